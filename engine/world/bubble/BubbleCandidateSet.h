// Distance keys and the fixed-size candidate sets the bubble update fills.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/core/math/Shapes.h"

namespace qv {

struct BubbleEntry;

constexpr int32_t kBubbleOutOfRangeKey = std::numeric_limits<int32_t>::min();
// Leave and refresh consider keys above this; enter considers keys above kBubbleEnterFloor, so an
// object within one unit of a viewer (key 0) can enter.
constexpr int32_t kBubbleLeaveFloor = 10;
constexpr int32_t kBubbleEnterFloor = -1;

// The smallest squared distance from `point` to the centre of a viewer; the largest float when
// there are none.
inline float NearestViewerSquaredDistance(const Vec3& point, const Sphere* viewers, uint32_t count) {
  float best = std::numeric_limits<float>::max();
  for (uint32_t i = 0; i < count; ++i) {
    const float dx = point.x - viewers[i].centre.x;
    const float dy = point.y - viewers[i].centre.y;
    const float dz = point.z - viewers[i].centre.z;
    const float d = dx * dx + dy * dy + dz * dz;
    if (d < best) best = d;
  }
  return best;
}

// The integer part of the distance. Converting a float beyond the int range is undefined in C++,
// so the out-of-range rule is written out: not a number, or not below 2^31, gives the most
// negative key (which no set admits). No viewers (the largest float) lands here too.
inline int32_t BubbleKeyOf(float squaredDistance) {
  const float distance = std::sqrt(squaredDistance);
  if (!(distance < 2147483648.0f)) return kBubbleOutOfRangeKey;
  return static_cast<int32_t>(distance);
}

struct BubbleCandidate {
  int32_t key;
  BubbleEntry* entry;  // null for a place no candidate took
};

// The one comparison that decides which candidates a full set keeps: the farther object wins.
// A set's empty places hold kBubbleSentinelKey, which every admissible key must outrank; change
// both together to change the order.
constexpr bool BubbleOutranks(int32_t key, int32_t other) { return key > other; }
constexpr int32_t kBubbleSentinelKey = kBubbleOutOfRangeKey;

// Keeps the `size` best candidates offered (by BubbleOutranks) in caller-owned places, as a heap
// whose root is the weakest kept. Filling every place with a sentinel first makes the set always
// "full", so an offer is one comparison against the root. Visit the places in array order and
// skip those whose entry is null. Never allocates.
class BubbleCandidateSet {
 public:
  BubbleCandidateSet(BubbleCandidate* places, uint32_t size) : places_(places), size_(size) {
    for (uint32_t i = 0; i < size; ++i) places_[i] = {kBubbleSentinelKey, nullptr};
  }

  // A candidate replaces the weakest kept one only when it outranks it.
  void Offer(int32_t key, BubbleEntry* entry) {
    if (size_ == 0 || !BubbleOutranks(key, places_[0].key)) return;
    SiftDownFromRoot({key, entry});
  }

  uint32_t Size() const { return size_; }
  const BubbleCandidate& operator[](uint32_t index) const { return places_[index]; }

 private:
  void SiftDownFromRoot(BubbleCandidate candidate) {
    uint32_t hole = 0;
    for (;;) {
      uint32_t child = 2 * hole + 1;
      if (child >= size_) break;
      // Follow the weaker child: the root must stay the weakest.
      if (child + 1 < size_ && BubbleOutranks(places_[child].key, places_[child + 1].key)) ++child;
      if (!BubbleOutranks(candidate.key, places_[child].key)) break;
      places_[hole] = places_[child];
      hole = child;
    }
    places_[hole] = candidate;
  }

  BubbleCandidate* places_;
  uint32_t size_;
};

}  // namespace qv
