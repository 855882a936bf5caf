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
// A set's empty places hold kBubbleSentinelKey, which every admissible key must outrank; and
// BubbleSquaredDistanceBelowWhichNoKeyOutranks answers in squared distances, to spare the sqrt.
// Change the three together to change the order.
constexpr bool BubbleOutranks(int32_t key, int32_t other) { return key > other; }
constexpr int32_t kBubbleSentinelKey = kBubbleOutOfRangeKey;

// Every squared distance below the answer has a key that does not outrank `key` (the answer may
// be a little lower than the first one whose key does: it only has to be safe to skip below it).
// The margin covers the float rounding of the product here and of the sqrt in BubbleKeyOf: a
// relative 2^-20 below m^2 stays below m after both.
inline float BubbleSquaredDistanceBelowWhichNoKeyOutranks(int32_t key) {
  if (key < 0) return 0.0f;  // negative squares, and NaN, have the out-of-range key anyway
  const double m = static_cast<double>(key) + 1.0;
  return static_cast<float>(m * m * (1.0 - 0x1p-20));
}

// Keeps the `size` best candidates offered (by BubbleOutranks) in caller-owned places, as a heap
// whose root is the weakest kept. Every place starts as a sentinel, which any admissible key
// outranks; until the places run out, a candidate takes the next one and rises to its level
// (cheap: most stay near the leaves), after that it replaces the root and sinks. Visit the places
// in array order and skip those whose entry is null. Never allocates.
class BubbleCandidateSet {
 public:
  // `floor`: OfferSquaredDistance refuses keys that do not outrank it (Offer does not look at it).
  BubbleCandidateSet(BubbleCandidate* places, uint32_t size, int32_t floor = kBubbleSentinelKey)
      : places_(places), size_(size), floor_(floor) {
    for (uint32_t i = 0; i < size; ++i) places_[i] = {kBubbleSentinelKey, nullptr};
    UpdateThreshold();
  }

  // A candidate replaces the weakest kept one only when it outranks it.
  void Offer(int32_t key, BubbleEntry* entry) {
    if (filled_ < size_) {
      if (!BubbleOutranks(key, kBubbleSentinelKey)) return;
      SiftUp(filled_++, {key, entry});
      if (filled_ == size_) UpdateThreshold();
      return;
    }
    if (size_ == 0 || !BubbleOutranks(key, places_[0].key)) return;
    SiftDownFromRoot({key, entry});
    UpdateThreshold();
  }

  // Offers the key of `squaredDistance` when it outranks the floor. Most offers to a full set
  // are turned away by one comparison, before the key (and its sqrt) is worked out.
  void OfferSquaredDistance(float squaredDistance, BubbleEntry* entry) {
    if (!(squaredDistance >= threshold_)) return;
    const int32_t key = BubbleKeyOf(squaredDistance);
    if (BubbleOutranks(key, floor_)) Offer(key, entry);
  }

  uint32_t Size() const { return size_; }
  const BubbleCandidate& operator[](uint32_t index) const { return places_[index]; }

 private:
  void SiftUp(uint32_t hole, BubbleCandidate candidate) {
    while (hole > 0) {
      const uint32_t parent = (hole - 1) / 2;
      if (!BubbleOutranks(places_[parent].key, candidate.key)) break;
      places_[hole] = places_[parent];
      hole = parent;
    }
    places_[hole] = candidate;
  }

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

  // What a squared distance must reach to stand a chance: outrank the floor and, once every place
  // is taken, the root.
  void UpdateThreshold() {
    if (size_ == 0) {
      threshold_ = std::numeric_limits<float>::infinity();
      return;
    }
    const int32_t weakest = filled_ < size_ ? kBubbleSentinelKey : places_[0].key;
    threshold_ = BubbleSquaredDistanceBelowWhichNoKeyOutranks(
        BubbleOutranks(weakest, floor_) ? weakest : floor_);
  }

  BubbleCandidate* places_;
  uint32_t size_;
  uint32_t filled_ = 0;  // places taken; the rest still hold the sentinel
  int32_t floor_;
  float threshold_ = 0.0f;
};

}  // namespace qv
