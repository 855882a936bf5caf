// The view settings' frustum against the state machine's own projection: a point the view's
// world-to-clip matrix puts inside the depth range and the rectangle passes all six planes, a
// point outside fails one; corners lie on their planes; the near-corner radius.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/math/Quaternion.h"
#include "engine/render/sceneframe/SceneViewSettings.h"

namespace qv {
namespace {

struct ViewCase {
  const char* name;
  ViewMode mode;
  ViewPair size;
  ViewPair offset;
  float nearZ;
  float farZ;
};

Quaternion AxisAngle(Vec3 axis, float angle) {
  axis.Normalize();
  const float s = std::sin(0.5f * angle);
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(0.5f * angle)};
}

CViewState MakeView(const ViewCase& c) {
  CViewState view;
  const RigidTransform camera({3.0f, -2.0f, 5.0f}, AxisAngle({0.3f, 1.0f, -0.2f}, 0.7f));
  EXPECT_TRUE(view.Build(camera, c.size, c.offset, {0, 0, 640, 480}, c.mode, c.nearZ, c.farZ));
  return view;
}

// Inside by the projection: 0 <= z/w <= depth of far, |x/w| <= 1, |y/w| <= 1 (strictly, with a
// margin so that rounding cannot decide).
int ClassifyByProjection(const CViewState& view, const Vec3& p, float margin) {
  const Vec4 clip = Matrix4::TransformVector4(view.worldToClip, {p.x, p.y, p.z, 1.0f});
  if (clip.w <= 0.0f) return -1;
  const float x = clip.x / clip.w, y = clip.y / clip.w;
  const Vec3 local = view.worldToView.TransformPoint(p);
  const bool inside = std::fabs(x) < 1.0f - margin && std::fabs(y) < 1.0f - margin &&
                      local.z > view.nearZ + margin && local.z < view.farZ - margin;
  const bool outside = std::fabs(x) > 1.0f + margin || std::fabs(y) > 1.0f + margin ||
                       local.z < view.nearZ - margin || local.z > view.farZ + margin;
  return inside ? 1 : outside ? -1 : 0;
}

float Side(const Vec4& plane, const Vec3& p) {
  return plane.x * p.x + plane.y * p.y + plane.z * p.z - plane.w;
}

const ViewCase kCases[] = {
    {"perspective", ViewMode::kPerspective, {0.75f, 0.5f}, {0.0f, 0.0f}, 0.5f, 200.0f},
    {"perspective offset", ViewMode::kPerspective, {0.4f, 0.3f}, {0.25f, -0.1f}, 1.0f, 50.0f},
    {"orthographic", ViewMode::kOrthographic, {20.0f, 10.0f}, {0.0f, 0.0f}, 2.0f, 300.0f},
    {"orthographic offset", ViewMode::kOrthographic, {6.0f, 4.0f}, {0.1f, 0.05f}, 0.0f, 80.0f},
};

TEST(SceneViewSettingsTest, PlanesAgreeWithTheProjection) {
  for (const ViewCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const CViewState view = MakeView(c);
    SceneViewSettings settings;
    SceneViewSettings::Build(settings, 0, {}, {}, view, {});
    EXPECT_EQ(settings.orthographic, c.mode == ViewMode::kOrthographic ? 1 : 0);
    // Points on a lattice spanning well past the frustum's box.
    const Aabb& box = settings.cornerBox;
    const Vec3 extent = box.max - box.min;
    uint32_t inside = 0, outside = 0;
    for (int i = 0; i <= 12; ++i) {
      for (int j = 0; j <= 12; ++j) {
        for (int k = 0; k <= 12; ++k) {
          const Vec3 p = box.min + Vec3{extent.x * (i / 8.0f - 0.25f), extent.y * (j / 8.0f - 0.25f),
                                        extent.z * (k / 8.0f - 0.25f)};
          const int expected = ClassifyByProjection(view, p, 1e-3f);
          if (expected == 0) continue;
          bool passes = true;
          for (const Vec4& plane : settings.planes) passes = passes && Side(plane, p) >= 0.0f;
          EXPECT_EQ(passes, expected > 0) << p.x << ", " << p.y << ", " << p.z;
          (expected > 0 ? inside : outside) += 1;
        }
      }
    }
    EXPECT_GT(inside, 20u);
    EXPECT_GT(outside, 20u);
    // The test form carries the same plane.
    for (uint32_t i = 0; i < kFrustumPlaneCount; ++i) {
      EXPECT_EQ(settings.planeRecords[i].plane.w, settings.planes[i].w);
      EXPECT_EQ(settings.planeRecords[i].distance[3], settings.planes[i].w);
    }
  }
}

TEST(SceneViewSettingsTest, CornersLieOnTheirPlanes) {
  // Near corners on the near plane, far corners on the far plane; each corner on its two sides.
  static constexpr uint32_t kSidePlanes[4][2] = {{kFrustumLeft, kFrustumBottom},
                                                 {kFrustumRight, kFrustumBottom},
                                                 {kFrustumLeft, kFrustumTop},
                                                 {kFrustumRight, kFrustumTop}};
  for (const ViewCase& c : kCases) {
    SCOPED_TRACE(c.name);
    SceneViewSettings settings;
    SceneViewSettings::Build(settings, 0, {}, {}, MakeView(c), {});
    const float tolerance = 1e-4f * c.farZ * (1.0f + std::fabs(c.size.x));
    for (uint32_t i = 0; i < kFrustumCornerCount; ++i) {
      const Vec3& corner = settings.corners[i];
      EXPECT_NEAR(Side(settings.planes[i < 4 ? kFrustumNear : kFrustumFar], corner), 0.0f, tolerance) << i;
      EXPECT_NEAR(Side(settings.planes[kSidePlanes[i % 4][0]], corner), 0.0f, tolerance) << i;
      EXPECT_NEAR(Side(settings.planes[kSidePlanes[i % 4][1]], corner), 0.0f, tolerance) << i;
      EXPECT_TRUE(settings.cornerBox.Contains(corner));
    }
  }
}

TEST(SceneViewSettingsTest, NearCornerRadiusAndAxes) {
  const ViewCase perspective = kCases[0];
  SceneViewSettings settings;
  SceneViewSettings::Build(settings, 1, {}, {}, MakeView(perspective), {});
  // 0.5 x (0.75, 0.5, 1).
  EXPECT_NEAR(settings.nearCornerRadius, 0.5f * std::sqrt(0.75f * 0.75f + 0.25f + 1.0f), 1e-5f);
  EXPECT_EQ(settings.subView, 1);
  float largest = 0.0f;
  for (uint32_t i = 0; i < 4; ++i)
    largest = std::max(largest, settings.corners[i].Distance(settings.Eye().position));
  EXPECT_NEAR(settings.nearCornerRadius, largest, 1e-5f);
  // The forward axis is the near plane's normal.
  EXPECT_NEAR(settings.axisZ.x, settings.planes[kFrustumNear].x, 1e-6f);
  EXPECT_NEAR(settings.axisZ.y, settings.planes[kFrustumNear].y, 1e-6f);
  EXPECT_NEAR(settings.axisZ.z, settings.planes[kFrustumNear].z, 1e-6f);
  EXPECT_EQ(settings.rect[2], 640.0f);
  EXPECT_EQ(settings.rect[3], 480.0f);
}

}  // namespace
}  // namespace qv
