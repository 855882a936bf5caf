// The update's shortcuts against the plain computations they replace: the nearest-viewer distance
// of all viewers at once, and the squared-distance offer that skips the key of objects the set
// cannot take.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/world/bubble/BubbleCandidateSet.h"
#include "engine/world/bubble/BubbleViewerLanes.h"

namespace qv {
namespace {

// Feeds the same random and hand-picked inputs to a fast path and to its plain counterpart and
// requires equal results. Distances are compared by bit pattern through Bits, which tells 0.0 from
// -0.0 where == would not. Candidate sets are compared by their sorted keys, because the two may
// place them differently. The generators start from fixed seeds, so a failing round can be
// repeated.
uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

TEST(BubbleViewerLanes, GiveTheNearestDistanceOfThePlainLoopToTheBit) {
  const float kInf = std::numeric_limits<float>::infinity();
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> coordinate(-1.0e6f, 1.0e6f);
  const float specials[] = {0.0f, -0.0f, kInf, -kInf, kNaN, 3.0e38f, -3.0e38f, 1.0e-40f};
  for (int round = 0; round < 20000; ++round) {
    Sphere viewers[kMaxBubbleViewers + 1];
    // The count cycles from no viewers to one more than the limit, which is why the array has an
    // extra element.
    const uint32_t count = static_cast<uint32_t>(round % (kMaxBubbleViewers + 2));
    // The choice depends on the round and the component, not on the viewer, so a special value
    // lands in that component of every viewer at once. In round 6, pick(1) gives 7 % 7 == 0 and
    // takes specials[7], 1.0e-40f, as each viewer's x.
    auto pick = [&](int i) { return (round + i) % 7 == 0 ? specials[(round + i) % 8] : coordinate(rng); };
    for (uint32_t v = 0; v < count; ++v) viewers[v] = {{pick(1), pick(2), pick(3)}, 1.0f};
    const Vec3 point{pick(4), pick(5), pick(6)};
    BubbleViewerLanes lanes;
    const uint32_t used = std::min(count, kMaxBubbleViewers);
    // Set receives the unclamped count and has to drop the surplus viewer itself, while the plain
    // loop is given the clamped one.
    lanes.Set(viewers, count);
    const float plain = NearestViewerSquaredDistance(point, viewers, used);
    const float fast = lanes.NearestSquaredDistance(point);
    // Two NaNs count as equal whatever their bits, since the two computations may produce
    // different NaN patterns.
    ASSERT_TRUE(Bits(plain) == Bits(fast) || (std::isnan(plain) && std::isnan(fast)))
        << "round " << round << ": " << plain << " against " << fast;
  }
}

// Offering by squared distance keeps exactly the keys that working out each key and offering it
// (when it outranks the floor) keeps, near every key boundary and across the whole range.
TEST(BubbleCandidateSet, SquaredDistanceOffersKeepWhatKeyOffersKeep) {
  std::mt19937 rng(5);
  std::vector<float> distances;
  for (int32_t key : {0, 1, 10, 11, 12, 1000, 46340, 46341, 1 << 20, 2147483520}) {
    // The square is taken in float because 46341 squared is 2147488281, too large for an int32_t.
    const float exact = static_cast<float>(key) * static_cast<float>(key);
    for (float d = exact; distances.size() % 64 != 63; d = std::nextafter(d, 0.0f)) distances.push_back(d);
    for (float d = exact; distances.size() % 64 != 0; d = std::nextafter(d, 1.0e30f)) distances.push_back(d);
  }
  // The upper end lies above 2^62, about 4.61e18, so some of these distances have no key that fits
  // an int.
  std::uniform_real_distribution<float> anywhere(0.0f, 5.0e18f);
  for (int i = 0; i < 5000; ++i) distances.push_back(anywhere(rng));
  distances.push_back(std::numeric_limits<float>::max());
  distances.push_back(std::numeric_limits<float>::quiet_NaN());

  for (const int32_t floor : {kBubbleSentinelKey, int32_t{-1}, int32_t{10}}) {
    for (const uint32_t size : {1u, 7u, 300u, 4096u}) {
      // What the fast set may skip depends on what it already holds, so each floor and size gets a
      // new order of arrival.
      std::shuffle(distances.begin(), distances.end(), rng);
      std::vector<BubbleCandidate> fastPlaces(size), plainPlaces(size);
      BubbleCandidateSet fast(fastPlaces.data(), size, floor);
      BubbleCandidateSet plain(plainPlaces.data(), size);
      auto* entry = reinterpret_cast<BubbleEntry*>(&fastPlaces);
      for (const float d : distances) {
        fast.OfferSquaredDistance(d, entry);
        const int32_t key = BubbleKeyOf(d);
        // The plain set is built without the floor, so the test applies it here before offering.
        if (BubbleOutranks(key, floor)) plain.Offer(key, entry);
      }
      std::vector<int32_t> fastKeys, plainKeys;
      for (uint32_t i = 0; i < size; ++i) {
        if (fast[i].entry != nullptr) fastKeys.push_back(fast[i].key);
        if (plain[i].entry != nullptr) plainKeys.push_back(plain[i].key);
      }
      std::sort(fastKeys.begin(), fastKeys.end());
      std::sort(plainKeys.begin(), plainKeys.end());
      EXPECT_EQ(fastKeys, plainKeys) << "floor " << floor << ", size " << size;
    }
  }
}

}  // namespace
}  // namespace qv
