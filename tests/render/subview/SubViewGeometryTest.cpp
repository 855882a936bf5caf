// The sub-view geometry: the screen rectangle of the visible sub-view surfaces (near-plane
// clipping, union over sections, rounding, the cut to the view), the projection fitted to a
// rectangle, and the sub-view camera.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/render/subview/SubViewGeometry.h"
#include "engine/render/world/RenderWorld.h"
#include "tests/render/worldclient/WorldClientTestSupport.h"
#include "tools/worldbuild/WorldWriter.h"

namespace qv::test {
namespace {

using Polygon = std::vector<Vec3>;

// A perspective view from the origin down +z (y up), 200 x 100 pixels, size pair (1, 1): a point
// (x, y, z) lands on pixel (100 + 100 x / z, 50 - 50 y / z).
CViewState ViewDownZ(float nearZ) {
  CViewState view;
  EXPECT_TRUE(
      view.Build(RigidTransform(), {1, 1}, {0, 0}, {0, 0, 200, 100}, ViewMode::kPerspective, nearZ, 1000));
  return view;
}

// An upright rectangle at depth z over x0..x1, y0..y1.
Polygon Upright(float x0, float x1, float y0, float y1, float z) {
  return {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
}

// One section per polygon list, each with its own content.
WorldClientPtr WorldWith(const std::vector<std::vector<Polygon>>& sections) {
  tools::WorldDescription world;
  for (const std::vector<Polygon>& polygons : sections) {
    tools::WorldContent content;
    content.polygons = polygons;
    world.contents.push_back(content);
    tools::WorldSection section;
    section.boundsMin = {-100, -100, -100};
    section.boundsMax = {100, 100, 100};
    section.content = static_cast<uint32_t>(world.contents.size() - 1);
    world.sections.push_back(section);
  }
  return LoadWorldClient(tools::WriteWorld(world));
}

TEST(SubViewRect, SurfacesSeenFromTheView) {
  struct Case {
    const char* what;
    float nearZ;
    std::vector<std::vector<Polygon>> sections;
    bool seen;
    PixelRect rect;
  };
  const Case cases[] = {
      {"in front", 1, {{Upright(-2, 2, -1, 1, 10)}}, true, {80, 45, 120, 55}},
      {"wholly behind the near plane", 1, {{Upright(-2, 2, -1, 1, 0.5f)}}, false, {}},
      {"behind the eye", 1, {{Upright(-2, 2, -1, 1, -10)}}, false, {}},
      // A floor strip from z 0.5 to 10 at y -1, cut at the near plane z 2: the near edge lands
      // on pixels 50..150 at row 75, the far edge 90..110 at row 55. Unclipped, the points
      // behind the plane would stretch it over the whole width.
      {"partly behind the near plane: clipped there",
       2,
       {{{{-1, -1, 0.5f}, {1, -1, 0.5f}, {1, -1, 10}, {-1, -1, 10}}}},
       true,
       {50, 55, 150, 75}},
      {"the union over sections and polygons",
       1,
       {{Upright(-2, 2, -1, 1, 10)}, {Upright(4, 6, -3, -2, 10), Upright(100, 101, 0, 1, 1)}},
       true,
       {80, 45, 160, 65}},
      {"rounded: +0.5 and truncated", 1, {{Upright(-2.025f, 2.025f, -1, 1, 10)}}, true, {80, 45, 120, 55}},
      {"cut to the view rectangle", 1, {{Upright(5, 20, -1, 1, 10)}}, true, {150, 45, 200, 55}},
      {"wholly off to the side", 1, {{Upright(30, 40, -1, 1, 10)}}, false, {}},
      {"no polygons", 1, {{}}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorldClientPtr data = WorldWith(c.sections);
    ASSERT_NE(data, nullptr);
    std::vector<SectionRef> sections;
    for (uint32_t i = 0; i < c.sections.size(); ++i) sections.push_back({data.get(), i});
    PixelRect rect{-1, -1, -1, -1};
    ASSERT_EQ(ComputeSubViewRect(ViewDownZ(c.nearZ), sections.data(), static_cast<uint32_t>(sections.size()),
                                 &rect),
              c.seen);
    if (!c.seen) continue;
    EXPECT_EQ(rect.left, c.rect.left);
    EXPECT_EQ(rect.top, c.rect.top);
    EXPECT_EQ(rect.right, c.rect.right);
    EXPECT_EQ(rect.bottom, c.rect.bottom);
  }
}

TEST(SubViewRect, SwitchesOfTheFeature) {
  WorldClientPtr data = WorldWith({{Upright(-2, 2, -1, 1, 10)}});
  const SectionRef section{data.get(), 0};
  PixelRect rect;
  SubViewSwitches off;
  off.subViews = false;
  EXPECT_FALSE(ComputeSubViewRect(ViewDownZ(1), &section, 1, &rect, off));
  SubViewSwitches whole;
  whole.wholeViewRect = true;
  ASSERT_TRUE(ComputeSubViewRect(ViewDownZ(1), &section, 1, &rect, whole));
  EXPECT_EQ(rect.right - rect.left, 200);
  EXPECT_EQ(rect.bottom - rect.top, 100);
}

// Pixel of a world point in a view (x and y over w).
std::pair<float, float> Pixel(const CViewState& view, const Vec3& p) {
  const Vec4 q = Matrix4::TransformVector4(view.worldToPixel, {p.x, p.y, p.z, 1});
  return {q.x / q.w, q.y / q.w};
}

TEST(SubViewProjection, TheFittedViewPutsEveryPointOnTheSamePixel) {
  struct Case {
    const char* what;
    ViewMode mode;
    ViewPair size;
    ViewPair offset;
    PixelRect view;
    PixelRect rect;
  };
  const Case cases[] = {
      {"centred perspective",
       ViewMode::kPerspective,
       {1.0f, 0.75f},
       {0, 0},
       {0, 0, 640, 480},
       {100, 60, 300, 420}},
      {"off-centre view in a moved rectangle",
       ViewMode::kPerspective,
       {0.8f, 0.5f},
       {0.2f, -0.1f},
       {40, 20, 680, 500},
       {400, 21, 679, 300}},
  };
  Quaternion turn;
  turn.FromEuler(0.3f, 1.1f, -0.2f);
  const RigidTransform camera({3, -2, 7}, turn);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CViewState main;
    ASSERT_TRUE(main.Build(camera, c.size, c.offset, c.view, c.mode, 0.5f, 500));
    ViewPair size, offset;
    FitSubViewProjection(c.view, c.size, c.offset, c.rect, &size, &offset);
    CViewState fitted;
    ASSERT_TRUE(fitted.Build(camera, size, offset, c.rect, c.mode, 0.5f, 500));
    for (const Vec3& local : {Vec3{0, 0, 10}, Vec3{3, -1, 20}, Vec3{-5, 4, 9}, Vec3{0.5f, 0.5f, 2}}) {
      const Vec3 p = camera.TransformPoint(local);
      const auto [mx, my] = Pixel(main, p);
      const auto [fx, fy] = Pixel(fitted, p);
      EXPECT_NEAR(fx, mx, 2e-3f);
      EXPECT_NEAR(fy, my, 2e-3f);
    }
  }
}

TEST(SubViewCameraTest, FollowsTheMainCameraScaledAndTurnsWithIt) {
  Quaternion entryTurn;
  entryTurn.FromEuler(0, 1.5f, 0);
  Quaternion eyeTurn;
  eyeTurn.FromEuler(0.2f, -0.4f, 0);
  const RigidTransform entry({100, 0, 0}, entryTurn);
  const Vec3 reference{10, 0, 0};
  const RigidTransform eye({14, 2, -6}, eyeTurn);
  struct Case {
    float scale;
    Vec3 position;
  };
  const Quaternion expectedTurn = Quaternion::Multiply(entryTurn, eyeTurn);
  for (const Case& c : {Case{1, {104, 2, -6}}, Case{0.5f, {102, 1, -3}}, Case{0, {100, 0, 0}}}) {
    SCOPED_TRACE(c.scale);
    const RigidTransform camera = SubViewCamera(entry, reference, c.scale, eye);
    EXPECT_EQ(camera.position, c.position);
    EXPECT_EQ(camera.rotation.x, expectedTurn.x);
    EXPECT_EQ(camera.rotation.y, expectedTurn.y);
    EXPECT_EQ(camera.rotation.z, expectedTurn.z);
    EXPECT_EQ(camera.rotation.w, expectedTurn.w);
  }
}

}  // namespace
}  // namespace qv::test
