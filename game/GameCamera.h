// The sample's camera: it follows the player from behind and above, looking at a point just above
// the player along the player's heading, with a fixed horizontal field of view and the vertical
// one that the screen's shape gives.
//
// Threads: any; plain functions.
#pragma once

#include <cstdint>

#include "engine/core/math/Transform.h"

namespace game {

inline constexpr float kCameraDistance = 140.0f;
inline constexpr float kCameraHeight = 70.0f;
inline constexpr float kCameraLookHeight = 10.0f;
inline constexpr float kCameraFovX = 1.2f;  // radians
inline constexpr float kCameraNear = 1.0f;
inline constexpr float kCameraFar = 5000.0f;

// A rotation whose forward (+z) axis points along `direction` (any length but 0), turned about y
// and pitched about x, never rolled.
qv::Quaternion AimAlong(const qv::Vec3& direction);

// The camera (view to world: the view looks along its +z, y up) behind `target` on the horizontal
// `heading` (a zero heading counts as +z).
qv::RigidTransform FollowCamera(const qv::Vec3& target, const qv::Vec3& heading);

// The vertical field of view for the horizontal one on a width x height view (the horizontal one
// when either is 0).
float VerticalFieldOfView(float fovX, uint32_t width, uint32_t height);

}  // namespace game
