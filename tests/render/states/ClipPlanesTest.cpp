// User clip planes: a world plane reaches the device in clip space through the inverse transpose
// of the view-projection matrix, checked against a plain cofactor inverse in double precision and
// against points on and off the plane; indices above 5 and matrices the elimination cannot invert
// are refused with nothing set.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/render/states/ClipPlanes.h"
#include "tests/render/targets/NullRenderDevice.h"

namespace qv {
namespace {

using devicekit::RenderState;
using devicekit::null::CallKind;

// The inverse by cofactors (adjugate over determinant), in double.
bool ReferenceInverse(const Matrix4& matrix, double inverse[4][4]) {
  double a[4][4];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) a[r][c] = matrix.m[r][c];
  }
  auto minor3 = [&](int skipRow, int skipColumn) {
    double m[3][3];
    for (int r = 0, rr = 0; r < 4; ++r) {
      if (r == skipRow) continue;
      for (int c = 0, cc = 0; c < 4; ++c) {
        if (c == skipColumn) continue;
        m[rr][cc++] = a[r][c];
      }
      ++rr;
    }
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  };
  double determinant = 0.0;
  for (int c = 0; c < 4; ++c) determinant += ((c % 2) == 0 ? 1.0 : -1.0) * a[0][c] * minor3(0, c);
  if (std::fabs(determinant) < 1e-12) return false;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      // inverse = adjugate / det; adjugate[r][c] = cofactor[c][r].
      inverse[r][c] = (((r + c) % 2) == 0 ? 1.0 : -1.0) * minor3(c, r) / determinant;
    }
  }
  return true;
}

class ClipPlanesTest : public test::NullRenderDeviceTest {
 protected:
  uint32_t Enabled() {
    uint32_t value = 0;
    device->GetRenderState(RenderState::ClipPlaneEnable, &value);
    return value;
  }
  void Plane(uint32_t index, float plane[4]) {
    ASSERT_EQ(device->GetClipPlane(index, plane), devicekit::kOk);
  }
};

TEST_F(ClipPlanesTest, ThePlaneIsTheInverseTransposeOfTheMatrixTimesTheWorldPlane) {
  std::mt19937 random(20240541);
  std::uniform_real_distribution<float> entry(-1.0f, 1.0f);
  std::uniform_real_distribution<float> diagonal(2.0f, 4.0f);
  for (int trial = 0; trial < 60; ++trial) {
    SCOPED_TRACE(trial);
    // Diagonally dominant, so well conditioned; a random permutation of its rows makes the
    // elimination pivot.
    Matrix4 matrix;
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c)
        matrix.m[r][c] = r == c ? diagonal(random) * (entry(random) < 0 ? -1.0f : 1.0f) : entry(random);
    }
    for (int r = 3; r > 0; --r)
      std::swap(matrix.m[r], matrix.m[std::uniform_int_distribution<int>(0, r)(random)]);
    WorldPlane plane;
    plane.normal = Vec3{entry(random), entry(random), entry(random) + 2.0f};
    plane.normal.Normalize();
    plane.distance = entry(random) * 10.0f;
    const uint32_t index = static_cast<uint32_t>(trial % 6);

    ASSERT_TRUE(EnableClipPlane(matrix, index, plane));
    float set[4];
    Plane(index, set);
    double inverse[4][4];
    ASSERT_TRUE(ReferenceInverse(matrix, inverse));
    const double world[4] = {plane.normal.x, plane.normal.y, plane.normal.z, -plane.distance};
    for (int i = 0; i < 4; ++i) {
      // (inverse transposed) x world: column i of the inverse dotted with the world plane.
      double expected = 0.0;
      for (int k = 0; k < 4; ++k) expected += inverse[k][i] * world[k];
      EXPECT_NEAR(set[i], expected, 1e-4 * (1.0 + std::fabs(expected))) << i;
    }
    EXPECT_NE(Enabled() & (1u << index), 0u);

    // A world point on the plane lands on the clip plane; one along the normal on its positive side.
    const Vec4 on{plane.normal.x * plane.distance, plane.normal.y * plane.distance,
                  plane.normal.z * plane.distance, 1.0f};
    const Vec4 above{on.x + plane.normal.x, on.y + plane.normal.y, on.z + plane.normal.z, 1.0f};
    const Vec4 clipOn = Matrix4::TransformVector4(matrix, on);
    const Vec4 clipAbove = Matrix4::TransformVector4(matrix, above);
    const auto dot = [&](const Vec4& v) { return set[0] * v.x + set[1] * v.y + set[2] * v.z + set[3] * v.w; };
    EXPECT_NEAR(dot(clipOn), 0.0, 1e-3);
    EXPECT_NEAR(dot(clipAbove), 1.0, 1e-3);
  }
}

TEST_F(ClipPlanesTest, IndicesAboveFiveAreRefused) {
  WorldPlane plane;
  plane.normal = Vec3{0.0f, 1.0f, 0.0f};
  for (uint32_t index : {6u, 7u, 31u, 32u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(index);
    TakeLog();
    EXPECT_FALSE(EnableClipPlane(Matrix4(), index, plane));
    EXPECT_FALSE(DisableClipPlane(index));
    EXPECT_TRUE(TakeLog().empty());
  }
}

TEST_F(ClipPlanesTest, AMatrixTheEliminationCannotInvertSetsNoPlane) {
  Matrix4 scaledDown;  // every pivot 0.0005
  for (int i = 0; i < 4; ++i) scaledDown.m[i][i] = 0.0005f;
  Matrix4 repeatedRow;
  repeatedRow.m[1][0] = 1.0f;
  repeatedRow.m[1][1] = 0.0f;  // row 1 equals row 0
  Matrix4 withNan;
  withNan.m[2][2] = std::nanf("");
  struct Row {
    const char* label;
    Matrix4 matrix;
  };
  const Row rows[] = {
      {"PivotsAtOrBelowTheLimit", scaledDown}, {"Singular", repeatedRow}, {"NotANumber", withNan}};
  WorldPlane plane;
  plane.normal = Vec3{0.0f, 0.0f, 1.0f};
  plane.distance = 2.0f;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    device->SetRenderState(RenderState::ClipPlaneEnable, 0x2);
    TakeLog();
    EXPECT_FALSE(EnableClipPlane(row.matrix, 3, plane));
    EXPECT_TRUE(TakeLog().empty()) << "no plane and no enable bit";
    EXPECT_EQ(Enabled(), 0x2u);
  }
  Matrix4 justAbove;  // pivots of 0.0011 still invert
  for (int i = 0; i < 4; ++i) justAbove.m[i][i] = 0.0011f;
  EXPECT_TRUE(EnableClipPlane(justAbove, 3, plane));
}

TEST_F(ClipPlanesTest, DisablingClearsOnlyThatPlanesBit) {
  WorldPlane plane;
  plane.normal = Vec3{1.0f, 0.0f, 0.0f};
  for (uint32_t index = 0; index <= 5; ++index) ASSERT_TRUE(EnableClipPlane(Matrix4(), index, plane));
  EXPECT_EQ(Enabled(), 0x3Fu);
  ASSERT_TRUE(DisableClipPlane(2));
  EXPECT_EQ(Enabled(), 0x3Bu);
  ASSERT_TRUE(DisableClipPlane(2));
  EXPECT_EQ(Enabled(), 0x3Bu);
  ASSERT_TRUE(DisableClipPlane(0));
  EXPECT_EQ(Enabled(), 0x3Au);
}

}  // namespace
}  // namespace qv
