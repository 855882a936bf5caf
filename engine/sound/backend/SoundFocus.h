// The listener focus: where an emitter is placed for the kit when the game narrows what the player
// hears to a point of interest (a spectator camera, a kill cam). Pure functions; any thread.
//
// With focus on (L the listener, C the focus point, P the emitter):
// - r = max(|P - C|, kMinSoundFocusReach). An emitter farther than r from the listener is pulled
//   onto the line from L toward P, r away from L.
// - The emitter is then kept at least kMinSoundFocusHorizontal away horizontally: when
//   H = (P.x, L.y, P.z) is closer to L than that, P = L + (H - L) scaled to that length, at the
//   listener's height (H equal to L gives L + (kMinSoundFocusHorizontal, 0, 0)).
#pragma once

#include "engine/core/math/Vec.h"

namespace qv {

inline constexpr float kMinSoundFocusReach = 5.0f;
inline constexpr float kMinSoundFocusHorizontal = 250.0f;

// The position the kit gets for an emitter at `position` with the listener at `listener` and the
// focus point `focus` (focus on).
Vec3 FocusedSoundPosition(const Vec3& position, const Vec3& listener, const Vec3& focus);

}  // namespace qv
