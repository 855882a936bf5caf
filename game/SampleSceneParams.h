// The scene parameters of the sample's view (what the frame hands the renderer's scene render,
// GameFrame.h): a dim blue ambient, the sun as the outdoor light with three shadow cascades
// (SampleSceneLights.h gives its way), a dusk-blue distance fog lit towards the sun, bloom, and
// one sub-view: a fixed camera high in the north room's north-west corner whose picture shows in
// the sub-view window of the south room (the window on the dividing wall, west of the door, in
// the arena's render data). The sub-view camera stays where it is (scale 0) and turns with the
// player's camera, looking into the north room while the player looks north.
//
// Threads: any; plain data and functions.
#pragma once

#include "engine/render/renderer/RenderSceneParams.h"

namespace game {

inline constexpr uint8_t kSampleCascades = 3;
inline constexpr float kSampleShadowDistance = 4000.0f;
// Where the sub-view camera stands and how far it is turned about y (radians) from the player's
// camera.
inline constexpr qv::Vec3 kSampleSubViewCamera{-700.0f, 170.0f, 1100.0f};
inline constexpr float kSampleSubViewTurn = 2.0f;

qv::RenderSceneParams SampleSceneParams();

}  // namespace game
