// Where the sample's scene puts its lights, sun, glass pane and sub-view camera, checked against
// the arena's content as the content tools lay it out (tools/scenegen): the rooms' and door's
// boxes, the crate stacks, the sub-view window and the glass mesh. Rays and boxes are tested here
// plainly; rotations are read with the engine's quaternion functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/core/math/Quaternion.h"
#include "game/GameCamera.h"
#include "game/SampleScene.h"
#include "game/SampleSceneLights.h"
#include "game/SampleSceneParams.h"
#include "tools/scenegen/ArenaLayout.h"

namespace game {
namespace {

using qv::Vec3;

struct Box {
  Vec3 min;
  Vec3 max;
};

Vec3 Add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Scale(float s, const Vec3& v) { return {s * v.x, s * v.y, s * v.z}; }
float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const Vec3& v) { return std::sqrt(Dot(v, v)); }

bool Inside(const Box& box, const Vec3& p) {
  return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y && p.z >= box.min.z &&
         p.z <= box.max.z;
}

bool Overlap(const Box& a, const Box& b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y &&
         a.min.z < b.max.z && b.min.z < a.max.z;
}

// Whether the segment from a to b passes through the inside of the box (slabs).
bool SegmentHits(const Vec3& a, const Vec3& b, const Box& box) {
  float t0 = 0.0f;
  float t1 = 1.0f;
  const float from[3] = {a.x, a.y, a.z};
  const float to[3] = {b.x, b.y, b.z};
  const float low[3] = {box.min.x, box.min.y, box.min.z};
  const float high[3] = {box.max.x, box.max.y, box.max.z};
  for (int i = 0; i < 3; ++i) {
    const float d = to[i] - from[i];
    if (std::fabs(d) < 1e-9f) {
      if (from[i] <= low[i] || from[i] >= high[i]) return false;
      continue;
    }
    float enter = (low[i] - from[i]) / d;
    float leave = (high[i] - from[i]) / d;
    if (enter > leave) std::swap(enter, leave);
    t0 = std::max(t0, enter);
    t1 = std::min(t1, leave);
    if (t0 >= t1) return false;
  }
  return true;
}

std::map<std::string, Box> ArenaBoxes() {
  std::map<std::string, Box> boxes;
  for (const qv::tools::ArenaBox& box : qv::tools::ArenaRoomBoxes())
    boxes[box.name] = Box{box.boundsMin, box.boundsMax};
  return boxes;
}

// Each room's inside: between the outer walls and the dividing wall, from the ground to the
// walls' top.
Box ArenaRoom(bool north) {
  std::map<std::string, Box> b = ArenaBoxes();
  const float zMin = north ? b["wall_middle_west"].max.z : b["wall_south"].max.z;
  const float zMax = north ? b["wall_north"].min.z : b["wall_middle_west"].min.z;
  return Box{{b["wall_west"].max.x, b["ground"].max.y, zMin},
             {b["wall_east"].min.x, b["wall_east"].max.y, zMax}};
}

Box AsBox(const SampleBox& box) { return Box{box.min, box.max}; }

void ExpectSameBox(const Box& a, const Box& b, const char* what) {
  EXPECT_EQ(a.min, b.min) << what;
  EXPECT_EQ(a.max, b.max) << what;
}

// The floor (y = 0) point of the ray from `from` along `way`.
Vec3 FloorPoint(const Vec3& from, const Vec3& way) { return Add(from, Scale(-from.y / way.y, way)); }

// Whether the point lies in the player's first view (the follow camera behind the start, looking
// north) on a 1280 x 720 screen.
bool InFirstView(const Vec3& p) {
  const qv::RigidTransform eye = FollowCamera(Vec3{}, Vec3{0.0f, 0.0f, 1.0f});
  const Vec3 local = eye.rotation.Conjugate().RotateVector(p - eye.position);
  return local.z > kCameraNear && std::fabs(local.x) < local.z * std::tan(kCameraFovX / 2) &&
         std::fabs(local.y) < local.z * std::tan(VerticalFieldOfView(kCameraFovX, 1280, 720) / 2);
}

// Nothing of the rooms lies between the point and the sky along the way back to the sun.
bool SunReaches(const Vec3& point, const Vec3& sun) {
  const Vec3 start = Add(point, Scale(-0.5f, sun));
  const Vec3 sky = Add(point, Scale(-800.0f, sun));
  for (const auto& [name, box] : ArenaBoxes()) {
    if (SegmentHits(start, sky, box)) return false;
  }
  return true;
}

TEST(SampleScenePlacement, TheRoomsAndTheDoorAreThoseOfTheArenaContent) {
  ExpectSameBox(AsBox(kSouthRoom), ArenaRoom(false), "south room");
  ExpectSameBox(AsBox(kNorthRoom), ArenaRoom(true), "north room");
  const qv::tools::ArenaBox door = qv::tools::ArenaDoorOpening();
  ExpectSameBox(AsBox(kDoorOpening), Box{door.boundsMin, door.boundsMax}, "door");
  EXPECT_STREQ(kGlassPaneMesh, qv::tools::kArenaGlassPane);
  EXPECT_EQ(kGlassPaneHalfSize, qv::tools::kArenaGlassHalfSize);
}

TEST(SampleScenePlacement, LightsStandInTheirRoomsAndTheSpotLightsTheFloorBeforeTheWindow) {
  const SampleSceneLights lights = PlaceSampleSceneLights();
  struct Case {
    const char* what;
    const qv::SceneLightDescription& light;
    bool north;
  };
  const Case cases[] = {
      {"warm point light", lights.points[0], false},
      {"cool point light", lights.points[1], true},
      {"spot light", lights.spot, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(Inside(ArenaRoom(c.north), c.light.transform.position));
    EXPECT_FALSE(Inside(ArenaRoom(!c.north), c.light.transform.position));
    EXPECT_TRUE(c.light.placed);
    EXPECT_NE(c.light.listSelector, 0) << "the first list: the one whose lights get shadow maps";
    EXPECT_GT(c.light.range, 100.0f);
    EXPECT_GT(c.light.intensity, 0.0f);
  }
  // The spot's axis reaches the south room's floor before the sub-view window, within its range.
  const Vec3 axis = lights.spot.transform.rotation.GetForward();
  EXPECT_NEAR(Length(axis), 1.0f, 1e-4f);
  ASSERT_LT(axis.y, 0.0f);
  const Vec3 lit = FloorPoint(lights.spot.transform.position, axis);
  EXPECT_TRUE(Inside(ArenaRoom(false), lit)) << lit.x << ", " << lit.z;
  const std::vector<Vec3> window = qv::tools::ArenaSubViewWindow();
  const auto [left, right] = std::minmax_element(window.begin(), window.end(),
                                                 [](const Vec3& a, const Vec3& b) { return a.x < b.x; });
  EXPECT_TRUE(lit.x > left->x && lit.x < right->x) << lit.x;
  EXPECT_LT(window[0].z - lit.z, 150.0f) << "close before the wall";
  EXPECT_LT(Length(lit - lights.spot.transform.position), lights.spot.range);
  EXPECT_NE(lights.spot.shadowReceiver, 0);
}

// The sun comes from the north-east over the dividing wall: the floor before the wall lies in its
// shadow, but where the sun's way through the door lands the light reaches; the sun's shaft runs
// the same way, holding the door and that patch.
TEST(SampleScenePlacement, TheSunShinesThroughTheDoorIntoTheSouthRoom) {
  const Vec3 sun = SampleSunDirection();
  EXPECT_NEAR(Length(sun), 1.0f, 1e-5f);
  ASSERT_LT(sun.y, 0.0f);
  const Vec3 door{(kDoorOpening.min.x + kDoorOpening.max.x) / 2,
                  (kDoorOpening.min.y + kDoorOpening.max.y) / 2,
                  (kDoorOpening.min.z + kDoorOpening.max.z) / 2};
  const Vec3 patch = FloorPoint(door, sun);
  EXPECT_TRUE(Inside(ArenaRoom(false), patch)) << patch.z;
  EXPECT_TRUE(SunReaches(patch, sun));
  struct Case {
    const char* what;
    Vec3 offset;
  };
  const Case shaded[] = {{"west of the door", {-400.0f, 0.0f, 0.0f}},
                         {"east of the door", {400.0f, 0.0f, 0.0f}}};
  for (const Case& c : shaded) EXPECT_FALSE(SunReaches(Add(patch, c.offset), sun)) << c.what;

  const qv::SceneDirectionalLightDescription& shaft = PlaceSampleSceneLights().sunShaft;
  const Vec3 forward = shaft.transform.rotation.GetForward();
  EXPECT_NEAR(Dot(forward, sun), 1.0f, 1e-4f);
  EXPECT_EQ(shaft.vector, sun);
  // Into the shaft's own frame: x and y across within the half sizes, z along within its length.
  const qv::Quaternion back = shaft.transform.rotation.Conjugate();
  for (const Vec3& p : {door, patch}) {
    const Vec3 local = back.RotateVector(p - shaft.transform.position);
    EXPECT_LE(std::fabs(local.x), shaft.boxSize.x);
    EXPECT_LE(std::fabs(local.y), shaft.boxSize.y);
    EXPECT_GE(local.z, 0.0f);
    EXPECT_LE(local.z, shaft.boxSize.z);
  }
  EXPECT_GE(shaft.boxSize.x, (kDoorOpening.max.x - kDoorOpening.min.x) / 2);
  EXPECT_GE(shaft.boxSize.y, (kDoorOpening.max.y - kDoorOpening.min.y) / 2);
  EXPECT_NE(shaft.shadowReceiver, 0);
}

TEST(SampleScenePlacement, TheSceneParametersSetTheSunFogAndBloomAndAreFinite) {
  const qv::RenderSceneParams params = SampleSceneParams();
  const qv::RenderSceneParams::OutdoorLight& sun = params.outdoorLight;
  EXPECT_EQ(sun.enable, 1);
  EXPECT_EQ(sun.cascadeCount, 3);
  EXPECT_EQ(sun.direction, SampleSunDirection());
  EXPECT_GT(sun.shadowDistance, kCameraNear);
  EXPECT_GE(sun.strength, 0.01f);
  EXPECT_EQ(params.fog.mode, 1);
  EXPECT_GT(params.fog.fogB, 0.0f);
  EXPECT_GT(params.fog.fogD, 0.0f);
  EXPECT_EQ(params.bloom.enable, 1);
  EXPECT_GT(params.bloom.exposure, 0.0f);
  EXPECT_GT(params.ambientColour.x + params.ambientColour.y + params.ambientColour.z, 0.0f);

  const qv::RenderSceneParams::Fog& fog = params.fog;
  const qv::RenderSceneParams::Bloom& bloom = params.bloom;
  const qv::RenderSceneParams::Entry& window = params.subViews[0];
  const std::vector<float> values = {params.ambientColour.x,
                                     params.ambientColour.y,
                                     params.ambientColour.z,
                                     sun.strength,
                                     sun.direction.x,
                                     sun.direction.y,
                                     sun.direction.z,
                                     sun.parameter,
                                     sun.shadowDistance,
                                     sun.splitBlend,
                                     sun.depthBias,
                                     fog.fogA,
                                     fog.fogB,
                                     fog.fogC,
                                     fog.fogD,
                                     fog.lightA,
                                     fog.lightB,
                                     fog.lightC,
                                     fog.lightD,
                                     fog.lightDirection.x,
                                     fog.lightDirection.y,
                                     fog.lightDirection.z,
                                     bloom.exposure,
                                     bloom.luminanceWeight,
                                     bloom.imageBlend,
                                     bloom.imageWeight,
                                     bloom.filterScale,
                                     window.transform.position.x,
                                     window.transform.position.y,
                                     window.transform.position.z,
                                     window.transform.rotation.x,
                                     window.transform.rotation.y,
                                     window.transform.rotation.z,
                                     window.transform.rotation.w,
                                     window.referencePoint.x,
                                     window.referencePoint.y,
                                     window.referencePoint.z,
                                     window.scale};
  for (size_t i = 0; i < values.size(); ++i) EXPECT_TRUE(std::isfinite(values[i])) << i;
}

// The window on the dividing wall is in the player's first view, and the fixed sub-view camera
// behind the wall then looks into the north room.
TEST(SampleScenePlacement, TheSubViewWindowShowsTheNorthRoom) {
  const qv::RenderSceneParams params = SampleSceneParams();
  ASSERT_EQ(params.subViews[0].enable, 1);
  EXPECT_EQ(params.subViews[1].enable, 0);
  EXPECT_EQ(params.subViews[2].enable, 0);
  const qv::RenderSceneParams::Entry& entry = params.subViews[0];

  const std::vector<Vec3> window = qv::tools::ArenaSubViewWindow();
  Vec3 centre;
  for (const Vec3& p : window) centre = Add(centre, Scale(1.0f / static_cast<float>(window.size()), p));
  EXPECT_TRUE(InFirstView(centre));

  const qv::RigidTransform eye = FollowCamera(Vec3{}, Vec3{0.0f, 0.0f, 1.0f});
  // Position: the entry's own plus the eye's offset from the reference point, scaled; rotation:
  // the entry's after the eye's.
  const Vec3 camera = Add(entry.transform.position, Scale(entry.scale, eye.position - entry.referencePoint));
  const Vec3 forward = qv::Quaternion::Multiply(entry.transform.rotation, eye.rotation).GetForward();
  const qv::tools::ArenaBox pillar = qv::tools::ArenaPillar();
  for (const float distance : {0.0f, 100.0f, 200.0f}) {
    const Vec3 p = Add(camera, Scale(distance, forward));
    EXPECT_TRUE(Inside(ArenaRoom(true), p)) << distance;
    EXPECT_FALSE(Inside(Box{pillar.boundsMin, pillar.boundsMax}, p)) << distance;
  }
}

TEST(SampleScenePlacement, TheGlassPaneStandsInTheSouthRoomInTheFirstViewClearOfTheDoorsWay) {
  const Box pane{kGlassPaneCentre - kGlassPaneHalfSize, Add(kGlassPaneCentre, kGlassPaneHalfSize)};
  EXPECT_TRUE(Inside(ArenaRoom(false), pane.min));
  EXPECT_TRUE(Inside(ArenaRoom(false), pane.max));
  for (const auto& [name, box] : ArenaBoxes()) EXPECT_FALSE(Overlap(pane, box)) << name;
  EXPECT_TRUE(pane.max.x < kDoorOpening.min.x || pane.min.x > kDoorOpening.max.x);
  EXPECT_TRUE(InFirstView(kGlassPaneCentre));
}

}  // namespace
}  // namespace game
