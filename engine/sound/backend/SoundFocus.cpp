#include "engine/sound/backend/SoundFocus.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

float Length(const Vec3& v) { return std::sqrt(v.LengthSquared()); }

// `from` + `direction` scaled to `length`; a zero direction points along +x.
Vec3 AtDistance(const Vec3& from, const Vec3& direction, float length) {
  const float current = Length(direction);
  if (current == 0.0f) return {from.x + length, from.y, from.z};
  return from + (length / current) * direction;
}

}  // namespace

Vec3 FocusedSoundPosition(const Vec3& position, const Vec3& listener, const Vec3& focus) {
  Vec3 placed = position;
  // Listener (0, 0, 0), emitter (1000, 0, 0), focus (900, 0, 0): reach is 100, the pull gives
  // (100, 0, 0), and the horizontal minimum then pushes it out to (250, 0, 0).
  const float reach = std::max(Length(position - focus), kMinSoundFocusReach);
  if (Length(position - listener) > reach) {
    placed = AtDistance(listener, position - listener, reach);
  }
  const Vec3 horizontal{placed.x, listener.y, placed.z};
  if (Length(horizontal - listener) < kMinSoundFocusHorizontal) {
    placed = AtDistance(listener, horizontal - listener, kMinSoundFocusHorizontal);
  }
  return placed;
}

}  // namespace qv
