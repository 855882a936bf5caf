// The scene parameters of the sample's view (what the frame hands the renderer's scene render,
// GameFrame.h): a dim blue ambient, the sun as the outdoor light with three shadow cascades
// (SampleSceneLights.h gives its way), a dusk-blue distance fog lit towards the sun, bloom, and
// one sub-view: a fixed camera high in the north room's west half whose picture shows in the
// sub-view window of the south room (the window on the dividing wall, west of the door, in the
// arena's render data). The sub-view camera stays where it is (scale 0) and turns with the
// player's camera, turned further so that it looks down into the north room, at the floor before
// the pillar, while the player looks north.
//
// Threads: any; plain data and functions.
#pragma once

#include "engine/render/renderer/RenderSceneParams.h"

namespace game {

inline constexpr uint8_t kSampleCascades = 3;
inline constexpr float kSampleShadowDistance = 4000.0f;
// Where the sub-view camera stands, and its turn: the way the player's forward (+z) is turned to.
inline constexpr qv::Vec3 kSampleSubViewCamera{-300.0f, 180.0f, 900.0f};
inline constexpr qv::Vec3 kSampleSubViewTurn{0.83f, -0.42f, -0.36f};

qv::RenderSceneParams SampleSceneParams();

}  // namespace game
