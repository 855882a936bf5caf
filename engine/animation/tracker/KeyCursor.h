// KeyCursor: where a tracker stands between two keys. The pose it names is the blend, by the
// fraction, from the previous key of the previous animation to the next key of the current
// animation. Within one animation the two ids are equal and the keys neighbours; during a
// cross-fade the previous pair names a key of the animation played before.
//
// Used only by AnimationTracker (main thread); pose jobs copy it into their layers.
#pragma once

#include <cmath>
#include <cstdint>

namespace qv {

struct KeyCursor {
  // Fractions this close count as equal: a cursor that only drifted by rounding has not moved.
  static constexpr float kFractionTolerance = 1.1920929e-7f;

  uint32_t previousAnimationId = 0;
  uint32_t previousKey = 0;
  uint32_t animationId = 0;
  uint32_t nextKey = 0;
  float fraction = 0.0f;

  // Both ids become id and both keys 0; the fraction is left as it is.
  void InitTo(uint32_t id) {
    previousAnimationId = animationId = id;
    previousKey = nextKey = 0;
  }
  // The current pair becomes the previous pair; the new animation starts at key 0.
  void BeginAnimation(uint32_t id) {
    previousAnimationId = animationId;
    previousKey = nextKey;
    animationId = id;
    nextKey = 0;
    fraction = 0.0f;
  }
  void SetKey(uint32_t key) {
    previousKey = key;
    nextKey = key + 1;
    fraction = 0.0f;
  }
  void Step() {
    previousKey = nextKey;
    ++nextKey;
  }
  // Steps without leaving an animation of keyCount keys (keyCount >= 1).
  void StepBackWithin(uint32_t keyCount) {
    previousKey = nextKey;
    nextKey = nextKey + 1 < keyCount - 1 ? nextKey + 1 : keyCount - 1;
  }
  // (t - a) / (b - a) for a < b, else 0; kept inside [0, 1] when t lies outside [a, b].
  void SetFraction(uint32_t t, uint32_t a, uint32_t b) {
    if (a >= b || t <= a) {
      fraction = 0.0f;
    } else if (t >= b) {
      fraction = 1.0f;
    } else {
      fraction = static_cast<float>(t - a) / static_cast<float>(b - a);
    }
  }

  bool operator==(const KeyCursor& other) const {
    return previousAnimationId == other.previousAnimationId && previousKey == other.previousKey &&
           animationId == other.animationId && nextKey == other.nextKey &&
           std::fabs(fraction - other.fraction) <= kFractionTolerance;
  }
};

}  // namespace qv
