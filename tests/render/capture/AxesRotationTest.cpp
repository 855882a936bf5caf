#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/capture/AxesRotation.h"

namespace qv {
namespace {

float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3 Unit(const Vec3& v) {
  const float l = std::sqrt(Dot(v, v));
  return {v.x / l, v.y / l, v.z / l};
}

// The rotated axes form a right-handed orthonormal frame whose +z is the direction.
void ExpectFrameAlong(const Quaternion& q, const Vec3& direction) {
  const Vec3 x = q.RotateVector({1, 0, 0});
  const Vec3 y = q.RotateVector({0, 1, 0});
  const Vec3 z = q.RotateVector({0, 0, 1});
  EXPECT_NEAR(Dot(x, x), 1.0f, 1e-5f);
  EXPECT_NEAR(Dot(y, y), 1.0f, 1e-5f);
  EXPECT_NEAR(Dot(z, z), 1.0f, 1e-5f);
  EXPECT_NEAR(Dot(x, y), 0.0f, 1e-5f);
  EXPECT_NEAR(Dot(y, z), 0.0f, 1e-5f);
  EXPECT_NEAR(Dot(z, x), 0.0f, 1e-5f);
  const Vec3 xy = Cross(x, y);
  EXPECT_NEAR(Dot(xy, z), 1.0f, 1e-5f) << "left-handed frame";
  const Vec3 d = Unit(direction);
  EXPECT_NEAR(Dot(z, d), 1.0f, 1e-5f);
}

// The cube faces as views see them: looking along the face's axis, the face's u runs to the
// view's right and v down (so up is -v).
TEST(MakeRotationFromAxes, CubeFacesLookAlongTheirAxisWithTheFacesRightAndUp) {
  struct Face {
    Vec3 direction, up, right;
  };
  const Face faces[] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{0, 1, 0}, {0, 0, -1}, {1, 0, 0}}, {{0, -1, 0}, {0, 0, 1}, {1, 0, 0}},
      {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}},  {{0, 0, -1}, {0, 1, 0}, {-1, 0, 0}},
  };
  for (const Face& face : faces) {
    SCOPED_TRACE(testing::Message() << face.direction.x << "," << face.direction.y << ","
                                    << face.direction.z);
    const Quaternion q = MakeRotationFromAxes(face.direction, face.up);
    ExpectFrameAlong(q, face.direction);
    const Vec3 x = q.RotateVector({1, 0, 0});
    const Vec3 y = q.RotateVector({0, 1, 0});
    EXPECT_NEAR(Dot(x, face.right), 1.0f, 1e-5f);
    EXPECT_NEAR(Dot(y, face.up), 1.0f, 1e-5f);
  }
}

TEST(MakeRotationFromAxes, AnyUpGivesAnOrthonormalFrameAlongTheDirection) {
  struct Case {
    Vec3 direction, up;
    bool upKept;  // the frame's up leans towards the given up
  };
  const Case cases[] = {
      {{0.3f, -0.4f, 2.0f}, {0, 1, 0}, true},
      {{5, 0, 0}, {0.2f, 3, 0.1f}, true},
      {{0, 1, 0.1f}, {0, 1, 0}, false},  // |d.up| > 0.99: the rotated components stand in
      {{0, -1, 0}, {0, 1, 0}, false},    // up straight against the direction
      {{1, 1, 1}, {2, 2, 2}, false},     // the rotated components are the direction itself
      {{-1, -1, -1}, {1, 1, 1.001f}, false},
      {{0, 0, 1}, {0, 0, 0}, false},                 // no up at all
      {{0.6f, 0.8f, 0}, {0.8f, -0.6f, 0.0f}, true},  // up square to the direction
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.direction.x << "," << c.direction.y << "," << c.direction.z << " up "
                                    << c.up.x << "," << c.up.y << "," << c.up.z);
    const Quaternion q = MakeRotationFromAxes(c.direction, c.up);
    ExpectFrameAlong(q, c.direction);
    if (c.upKept) {
      EXPECT_GT(Dot(q.RotateVector({0, 1, 0}), c.up), 0.0f);
    }
  }
}

TEST(MakeRotationFromAxes, ADegenerateUpTakesTheDirectionsComponentsRotated) {
  // d = (0, 0.1, 1)/|.|, up (0, 0, 1): |d.up| > 0.99, so up' = (d.y, d.z, d.x), which points
  // mostly along +y: the frame's up does too.
  const Quaternion q = MakeRotationFromAxes({0, 0.1f, 1}, {0, 0, 1});
  EXPECT_GT(q.RotateVector({0, 1, 0}).y, 0.9f);
}

// Finite directions whose squared length leaves the float range, up or down: the frame still
// looks along them (compared in double, where the squares fit).
TEST(MakeRotationFromAxes, DirectionsBeyondTheSquaredRangeStillGiveAFrame) {
  const Vec3 directions[] = {{1e30f, 1e30f, 0}, {-3e38f, 0, 1}, {2e-30f, 0, -1e-30f}, {0, 0, 1e-45f}};
  for (const Vec3& d : directions) {
    SCOPED_TRACE(testing::Message() << d.x << "," << d.y << "," << d.z);
    const Quaternion q = MakeRotationFromAxes(d, {0, 1, 0});
    const Vec3 x = q.RotateVector({1, 0, 0});
    const Vec3 y = q.RotateVector({0, 1, 0});
    const Vec3 z = q.RotateVector({0, 0, 1});
    EXPECT_NEAR(Dot(x, x), 1.0f, 1e-5f);
    EXPECT_NEAR(Dot(y, y), 1.0f, 1e-5f);
    EXPECT_NEAR(Dot(x, y), 0.0f, 1e-5f);
    const double length = std::sqrt(double{d.x} * d.x + double{d.y} * d.y + double{d.z} * d.z);
    EXPECT_NEAR((z.x * double{d.x} + z.y * double{d.y} + z.z * double{d.z}) / length, 1.0, 1e-5);
  }
}

TEST(MakeRotationFromAxes, NoDirectionGivesTheIdentity) {
  const float nan = std::nanf("");
  for (const Vec3& d : {Vec3{0, 0, 0}, Vec3{nan, 0, 1}, Vec3{INFINITY, 0, 0}}) {
    const Quaternion q = MakeRotationFromAxes(d, {0, 1, 0});
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.z, 0.0f);
    EXPECT_EQ(q.w, 1.0f);
  }
}

}  // namespace
}  // namespace qv
