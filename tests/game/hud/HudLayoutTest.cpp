// The sample's frame parts that need no renderer, built from the game's sources: the HUD's layout
// (the bar's fill, quads that cover exactly their pixels, probes that lie in what they name and
// that the run report's parser takes), the outlines of object bounds, and the follow camera.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/render/device/FrameReport.h"
#include "game/GameCamera.h"
#include "game/HudLayout.h"
#include "game/ObjectBounds.h"

namespace game {
namespace {

bool Inside(const HudRect& rect, int32_t x, int32_t y) {
  return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

TEST(HudLayout, BarFillGrowsFromTheLeftWithinTheBar) {
  const int32_t left = hud::kBar.left + hud::kBarInset;
  const int32_t right = hud::kBar.right - hud::kBarInset;
  struct Case {
    float share;
    int32_t width;
  };
  const Case cases[] = {
      {0.0f, 0},
      {-1.0f, 0},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {0.5f, (right - left) / 2},
      {1.0f, right - left},
      {2.0f, right - left},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.share);
    const HudRect fill = BarFill(c.share);
    EXPECT_EQ(fill.left, left);
    EXPECT_EQ(fill.right - fill.left, c.width);
    EXPECT_EQ(fill.top, hud::kBar.top + hud::kBarInset);
    EXPECT_EQ(fill.bottom, hud::kBar.bottom - hud::kBarInset);
  }
}

// With pixel centres at whole coordinates, a pixel (x, y) is covered when its centre lies in
// [left edge, right edge) x [top edge, bottom edge): exactly the rectangle's pixels.
TEST(HudLayout, QuadsCoverExactlyTheirPixelsAndMapTexelCentresToPixelCentres) {
  const HudRect icon = hud::kIcons[0];
  const auto quad = HudQuad(icon, 0xff123456u);
  EXPECT_FLOAT_EQ(quad[0].x, icon.left - 0.5f);
  EXPECT_FLOAT_EQ(quad[0].y, icon.top - 0.5f);
  EXPECT_FLOAT_EQ(quad[2].x, icon.right - 0.5f);
  EXPECT_FLOAT_EQ(quad[2].y, icon.bottom - 0.5f);
  // Around the edge: top left, top right, bottom right, bottom left.
  EXPECT_EQ(std::tie(quad[1].x, quad[1].y), std::tie(quad[2].x, quad[0].y));
  EXPECT_EQ(std::tie(quad[3].x, quad[3].y), std::tie(quad[0].x, quad[2].y));
  for (const auto& vertex : quad) EXPECT_EQ(vertex.colour, 0xff123456u);
  // Pixel (left + i) samples u at its centre: (i + 0.5) / size, the centre of texel i.
  const float du = (quad[1].u - quad[0].u) / (quad[1].x - quad[0].x);
  for (uint32_t i : {0u, 15u, 31u}) {
    const float u = quad[0].u + (static_cast<float>(icon.left + static_cast<int32_t>(i)) - quad[0].x) * du;
    EXPECT_FLOAT_EQ(u, (static_cast<float>(i) + 0.5f) / static_cast<float>(hud::kIconSize));
  }
  const auto material = HudMaterialQuad(hud::kPanel, 0xffffffffu);
  EXPECT_FLOAT_EQ(material[0].x, hud::kPanel.left - 0.5f);
  EXPECT_FLOAT_EQ(material[2].v, 1.0f);
}

// Each probe shows what it is named after, whatever else is drawn: the report's colours mean
// what they say.
TEST(HudLayout, ProbesLieInWhatTheyNameAndParseAsTheReportTakesThem) {
  const HudRect fullBar = BarFill(1.0f);
  for (const HudProbe& probe : hud::kProbes) {
    SCOPED_TRACE(probe.name);
    bool inIcon = false;
    for (const HudRect& icon : hud::kIcons) inIcon = inIcon || Inside(icon, probe.x, probe.y);
    const std::string name = probe.name;
    EXPECT_TRUE(Inside(hud::kPanel, probe.x, probe.y));
    if (name == "panel") {
      EXPECT_FALSE(inIcon);
      EXPECT_FALSE(Inside(hud::kBar, probe.x, probe.y));
    } else if (name == "icon") {
      EXPECT_EQ(probe.x, hud::kIcons[0].left + static_cast<int32_t>(hud::kIconSize / 2));
      EXPECT_EQ(probe.y, hud::kIcons[0].top + static_cast<int32_t>(hud::kIconSize / 2));
    } else {
      EXPECT_FALSE(inIcon);
      EXPECT_TRUE(Inside(fullBar, probe.x, probe.y));
    }
  }
  // The first bar probe is filled from the smallest share on, the last only when full.
  EXPECT_TRUE(Inside(BarFill(0.01f), hud::kProbes[2].x, hud::kProbes[2].y));
  EXPECT_FALSE(Inside(BarFill(0.99f), hud::kProbes[3].x, hud::kProbes[3].y));

  std::vector<qv::ProbePoint> points;
  std::string error;
  ASSERT_TRUE(qv::ParseProbePoints(HudProbeText(), &points, &error)) << error;
  ASSERT_EQ(points.size(), hud::kProbes.size());
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(points[i].name, hud::kProbes[i].name);
    EXPECT_EQ(points[i].x, static_cast<uint32_t>(hud::kProbes[i].x));
    EXPECT_EQ(points[i].y, static_cast<uint32_t>(hud::kProbes[i].y));
  }
}

TEST(ObjectBounds, ABoxHasTwelveEdgesEachAlongOneAxis) {
  const ObjectBox box{qv::Vec3{10.0f, 20.0f, 30.0f}, qv::Vec3{1.0f, 2.0f, 3.0f}};
  std::vector<qv::DrawPrimVertex> lines;
  AppendBoxLines(box, 0xff00ff00u, &lines);
  ASSERT_EQ(lines.size(), 2u * kBoxEdgeCount);
  std::set<std::tuple<float, float, float, float, float, float>> edges;
  int along[3] = {};
  for (size_t i = 0; i < lines.size(); i += 2) {
    const qv::DrawPrimVertex& a = lines[i];
    const qv::DrawPrimVertex& b = lines[i + 1];
    EXPECT_EQ(a.colour, 0xff00ff00u);
    const float d[3] = {std::fabs(b.x - a.x), std::fabs(b.y - a.y), std::fabs(b.z - a.z)};
    const float full[3] = {2.0f, 4.0f, 6.0f};
    int axes = 0;
    for (int axis = 0; axis < 3; ++axis) {
      if (d[axis] == 0.0f) continue;
      ++axes;
      ++along[axis];
      EXPECT_FLOAT_EQ(d[axis], full[axis]);
    }
    EXPECT_EQ(axes, 1);
    for (const qv::DrawPrimVertex* v : {&a, &b}) {
      EXPECT_FLOAT_EQ(std::fabs(v->x - 10.0f), 1.0f);
      EXPECT_FLOAT_EQ(std::fabs(v->y - 20.0f), 2.0f);
      EXPECT_FLOAT_EQ(std::fabs(v->z - 30.0f), 3.0f);
    }
    edges.insert({a.x, a.y, a.z, b.x, b.y, b.z});
  }
  EXPECT_EQ(edges.size(), kBoxEdgeCount) << "no edge twice";
  EXPECT_EQ(along[0], 4);
  EXPECT_EQ(along[1], 4);
  EXPECT_EQ(along[2], 4);
}

// The rotated +z axis, written out for a unit quaternion: q (0, 0, 1) q*.
qv::Vec3 Forward(const qv::Quaternion& q) {
  return qv::Vec3{2.0f * (q.x * q.z + q.w * q.y), 2.0f * (q.y * q.z - q.w * q.x),
                  1.0f - 2.0f * (q.x * q.x + q.y * q.y)};
}
// The rotated +y axis.
qv::Vec3 Up(const qv::Quaternion& q) {
  return qv::Vec3{2.0f * (q.x * q.y - q.w * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z),
                  2.0f * (q.y * q.z + q.w * q.x)};
}

TEST(GameCamera, FollowsBehindAndLooksAtThePointAboveTheTarget) {
  const qv::Vec3 target{50.0f, 0.0f, -20.0f};
  const qv::Vec3 headings[] = {
      {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}, {-3.0f, 0.0f, -4.0f}, {0.0f, 0.0f, 0.0f}};
  for (const qv::Vec3& heading : headings) {
    SCOPED_TRACE(testing::Message() << heading.x << " " << heading.z);
    const qv::RigidTransform camera = FollowCamera(target, heading);
    const qv::Quaternion& q = camera.rotation;
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
    EXPECT_NEAR(camera.position.y, target.y + kCameraHeight, 1e-4f);
    const float dx = target.x - camera.position.x;
    const float dy = target.y + kCameraLookHeight - camera.position.y;
    const float dz = target.z - camera.position.z;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    const qv::Vec3 forward = Forward(q);
    EXPECT_NEAR(forward.x, dx / length, 1e-5f);
    EXPECT_NEAR(forward.y, dy / length, 1e-5f);
    EXPECT_NEAR(forward.z, dz / length, 1e-5f);
    EXPECT_GT(Up(q).y, 0.0f) << "upright";
    EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), kCameraDistance, 1e-3f);
  }
}

TEST(GameCamera, VerticalFieldFollowsTheScreensShape) {
  EXPECT_FLOAT_EQ(VerticalFieldOfView(1.2f, 100, 100), 1.2f);
  EXPECT_FLOAT_EQ(VerticalFieldOfView(1.2f, 0, 100), 1.2f);
  const float vertical = VerticalFieldOfView(1.2f, 1280, 720);
  EXPECT_NEAR(std::tan(vertical / 2.0f), std::tan(0.6f) * 720.0f / 1280.0f, 1e-6f);
}

}  // namespace
}  // namespace game
