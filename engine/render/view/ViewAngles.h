// The small rules shared by the view record and the state machine: how field-of-view angles
// become the size pair, and how near and far are stored.
#pragma once

#include <cmath>

#include "engine/render/view/RenderStateMachine.h"

namespace qv {

// The widest field-of-view angle: its half stays short of a right angle, so its tangent is finite.
inline constexpr float kMaxFieldOfView = 3.1241393f;

// Clamped to 0..kMaxFieldOfView; NaN stays NaN (the view is then refused).
inline float ClampFieldOfView(float angle) {
  if (angle < 0.0f) return 0.0f;
  if (angle > kMaxFieldOfView) return kMaxFieldOfView;
  return angle;
}

// The tangents of the half angles.
inline ViewPair SizeFromFieldOfView(float fovX, float fovY) {
  return {std::tan(ClampFieldOfView(fovX) * 0.5f), std::tan(ClampFieldOfView(fovY) * 0.5f)};
}

// near = max(near, 0); far = max(near as stored, far), so far is never below the stored near (a
// NaN far becomes near).
inline float ClampedNear(float nearZ) { return nearZ > 0.0f ? nearZ : 0.0f; }
inline float ClampedFar(float nearZ, float farZ) {
  const float n = ClampedNear(nearZ);
  return farZ > n ? farZ : n;
}

}  // namespace qv
