// Distance keys and the bounded candidate sets, against plain oracles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "engine/world/bubble/BubbleCandidateSet.h"

namespace qv {
namespace {

// Checks the conversion from squared distance to integer key, the nearest-viewer search that
// yields such a squared distance, and the fixed-size set that keeps the largest keys offered to
// it. The set works on an array the caller supplies, so each test declares its places before the
// set built on them. The entries offered are addresses of unrelated locals, used for a null test
// or an identity check and never dereferenced here.
TEST(BubbleKey, TruncatesTheDistanceAndRefusesWhatAnIntCannotHold) {
  const float kMax = std::numeric_limits<float>::max();
  const struct {
    float squared;
    int32_t key;
  } cases[] = {
      {0.0f, 0},
      {0.99f, 0},
      {1.0f, 1},
      {120.9f, 10},
      {121.0f, 11},
      {1.0e18f, 1000000000},
      {0x1p62f - 0x1p39f, 2147483520},    // the last float below 2^31
      {0x1p62f, kBubbleOutOfRangeKey},    // exactly 2^31
      {4.7e18f, kBubbleOutOfRangeKey},
      {kMax, kBubbleOutOfRangeKey},  // no viewers
      {std::numeric_limits<float>::infinity(), kBubbleOutOfRangeKey},
      {std::numeric_limits<float>::quiet_NaN(), kBubbleOutOfRangeKey},
      {-1.0f, kBubbleOutOfRangeKey},
  };
  for (const auto& c : cases) EXPECT_EQ(BubbleKeyOf(c.squared), c.key) << c.squared;
}

// A viewer's radius plays no part: the second wins with 3 squared = 9 although the third, 4 away,
// has radius 0. The count limits the search, so with a count of 1 only the viewer 100 away is
// seen, giving 10000.
TEST(BubbleKey, NearestViewerWinsAndNoViewerMeansTheLargestFloat) {
  const Sphere viewers[] = {{{100, 0, 0}, 1}, {{0, 0, 3}, 50}, {{-4, 0, 0}, 0}};
  EXPECT_EQ(NearestViewerSquaredDistance({0, 0, 0}, viewers, 3), 9.0f);
  EXPECT_EQ(NearestViewerSquaredDistance({0, 0, 0}, viewers, 1), 10000.0f);
  EXPECT_EQ(NearestViewerSquaredDistance({0, 0, 0}, viewers, 0), std::numeric_limits<float>::max());
}

// Whatever the sizes and the offers, the set keeps exactly the multiset of keys a partial sort
// would keep (ties may pick different entries, never different keys).
TEST(BubbleCandidateSet, KeepsTheSameKeysAsAPartialSort) {
  std::mt19937 rng(7);
  for (const uint32_t size : {1u, 2u, 3u, 17u, 256u, 4096u}) {
    for (const int spread : {5, 1000, 1 << 30}) {
      std::vector<int32_t> offered(std::uniform_int_distribution<int>(0, 3 * size)(rng));
      // A spread of 5 leaves only six possible keys, so larger sets are full of ties.
      for (int32_t& key : offered) key = std::uniform_int_distribution<int32_t>(0, spread)(rng);
      std::vector<BubbleCandidate> places(size);
      BubbleCandidateSet set(places.data(), size);
      // Any non-null address will do, because a null entry is what marks an unused place when the
      // kept keys are collected below.
      auto* dummy = reinterpret_cast<BubbleEntry*>(&places);
      for (int32_t key : offered) set.Offer(key, dummy);

      std::vector<int32_t> kept;
      for (uint32_t i = 0; i < set.Size(); ++i)
        if (set[i].entry != nullptr) kept.push_back(set[i].key);
      std::sort(kept.begin(), kept.end(), std::greater<>());
      // With fewer offers than places everything is kept: 9 offers to a set of 17 give n = 9.
      const size_t n = std::min<size_t>(size, offered.size());
      std::partial_sort(offered.begin(), offered.begin() + n, offered.end(), std::greater<>());
      offered.resize(n);
      EXPECT_EQ(kept, offered) << "size " << size << " spread " << spread;
    }
  }
}

TEST(BubbleCandidateSet, AnEqualKeyDoesNotDisplaceAKeptOne) {
  BubbleCandidate places[2];
  BubbleCandidateSet set(places, 2);
  // These variables only lend three distinct addresses; the keys are equal, so the entry pointer
  // alone shows which offer was kept.
  int a, b, c;
  set.Offer(5, reinterpret_cast<BubbleEntry*>(&a));
  set.Offer(5, reinterpret_cast<BubbleEntry*>(&b));
  set.Offer(5, reinterpret_cast<BubbleEntry*>(&c));
  for (const BubbleCandidate& place : places) EXPECT_NE(place.entry, reinterpret_cast<BubbleEntry*>(&c));
}

}  // namespace
}  // namespace qv
