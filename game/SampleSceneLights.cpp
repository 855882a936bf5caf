#include "game/SampleSceneLights.h"

#include <cmath>

#include "game/GameCamera.h"

namespace game {

namespace {

// Bytes blue, green, red, alpha from low to high.
constexpr uint32_t Colour(uint32_t red, uint32_t green, uint32_t blue) {
  return 0xFF000000u | red << 16 | green << 8 | blue;
}

qv::Vec3 Unit(const qv::Vec3& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return length > 0.0f ? qv::Vec3{v.x / length, v.y / length, v.z / length} : v;
}

qv::Vec3 Centre(const SampleBox& box) {
  return qv::Vec3{(box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f,
                  (box.min.z + box.max.z) * 0.5f};
}

// Every light is in the first list: the outdoor light and the shadow maps serve that list only.
void Common(qv::SceneLightDescription& light, const qv::Vec3& at, uint32_t colour, float range) {
  light.transform.position = at;
  light.colour = colour;
  light.placed = true;
  light.listSelector = 1;
  light.range = range;
  light.intensity = 1.0f;
}

// Where the spot light's axis meets the floor: before the window on the dividing wall, west of
// the door.
constexpr qv::Vec3 kSpotTarget{-190.0f, 0.0f, 250.0f};
// How far before the door the sun's shaft starts, along the sun's way, and how long it is.
constexpr float kShaftLead = 300.0f;
constexpr float kShaftLength = 700.0f;

}  // namespace

// Across as well as down, so that the light through the door passes beside the pillar that stands
// north of it.
qv::Vec3 SampleSunDirection() { return Unit(qv::Vec3{-0.8f, -0.6f, -1.0f}); }

SampleSceneLights PlaceSampleSceneLights() {
  SampleSceneLights lights;
  Common(lights.points[0], qv::Vec3{450.0f, 150.0f, 50.0f}, Colour(255, 200, 150), 550.0f);
  Common(lights.points[1], qv::Vec3{450.0f, 160.0f, 850.0f}, Colour(150, 190, 255), 650.0f);

  qv::SceneSpotProjectorDescription& spot = lights.spot;
  const qv::Vec3 spotAt{-450.0f, 190.0f, 0.0f};
  Common(spot, spotAt, Colour(255, 250, 235), 700.0f);
  spot.transform.rotation = AimAlong(kSpotTarget - spotAt);
  spot.coneAngles[0] = 0.45f;
  spot.coneAngles[1] = 0.45f;
  spot.nearDistance = 5.0f;
  spot.shadowReceiver = 1;

  // The shaft starts above the north room and runs along the sun's way through the middle of the
  // door down to the south room's floor; its box is a little wider than the opening.
  qv::SceneDirectionalLightDescription& shaft = lights.sunShaft;
  const qv::Vec3 sun = SampleSunDirection();
  const qv::Vec3 door = Centre(kDoorOpening);
  Common(shaft, door - kShaftLead * sun, kSampleSunColour, kShaftLength);
  shaft.transform.rotation = AimAlong(sun);
  const float halfWidth = (kDoorOpening.max.x - kDoorOpening.min.x) * 0.5f + 10.0f;
  const float halfHeight = (kDoorOpening.max.y - kDoorOpening.min.y) * 0.5f + 10.0f;
  shaft.boxSize = qv::Vec3{halfWidth, halfHeight, kShaftLength};
  shaft.vector = sun;
  shaft.shadowReceiver = 1;
  return lights;
}

}  // namespace game
