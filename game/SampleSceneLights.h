// Where the sample's scene lights stand in the arena, as descriptions the renderer's light
// factories take (SampleScene.h makes them): a warm point light in the south room's east half and
// a cool one in the north room, a spot light in the south room's west half on the floor before
// the window on the dividing wall, and the sun; the player's first view (from the start, looking
// north at the door) takes in every one of them. The sun is the scene's outdoor light (SampleSceneParams.h:
// three shadow cascades) shining from the north-east, low enough that the dividing wall shades the south
// room's floor before it except where the door lets the light through; a directional box light follows the
// same way through the door, so that shaft has its own light and its own shadow map.
//
// The arena's rooms and door are those of its content (game/worlds/arena.worldgeo; the render
// data of tools/scenegen lays out the same boxes). World units, y up.
//
// Threads: any; plain data and functions.
#pragma once

#include <cstdint>

#include "engine/core/math/Quaternion.h"
#include "engine/core/math/Vec.h"
#include "engine/render/scene/SceneDescriptions.h"

namespace game {

struct SampleBox {
  qv::Vec3 min;
  qv::Vec3 max;
};

// The rooms' insides (between the outer walls, the ground and the walls' top) and the door's
// opening through the dividing wall.
inline constexpr SampleBox kSouthRoom{{-1160.0f, 0.0f, -1160.0f}, {1160.0f, 200.0f, 330.0f}};
inline constexpr SampleBox kNorthRoom{{-1160.0f, 0.0f, 370.0f}, {1160.0f, 200.0f, 1160.0f}};
inline constexpr SampleBox kDoorOpening{{0.0f, 0.0f, 330.0f}, {200.0f, 160.0f, 370.0f}};

// The deferred passes the lights draw with (the engine materials of game/materials/engine).
inline constexpr char kPointLightMaterial[] = "materials\\0dev\\engine\\deferred_pointlight.mat";
inline constexpr char kSpotLightMaterial[] = "materials\\0dev\\engine\\deferred_spotprojector.mat";
inline constexpr char kDirectionalLightMaterial[] = "materials\\0dev\\engine\\deferred_directionallight.mat";

inline constexpr uint32_t kSamplePointLights = 2;

struct SampleSceneLights {
  qv::ScenePointLightDescription points[kSamplePointLights];
  qv::SceneSpotProjectorDescription spot;
  // The sun's shaft through the door: a box from above the north room down through the door.
  qv::SceneDirectionalLightDescription sunShaft;
};

// The way the sun's light travels (unit length): from the north-east, down at about 25 degrees.
qv::Vec3 SampleSunDirection();

// The sun colour as a colour word (bytes blue, green, red, alpha from low to high).
inline constexpr uint32_t kSampleSunColour = 0xFFFFE6C8u;

SampleSceneLights PlaceSampleSceneLights();

}  // namespace game
