/*
 * Checks the engine's collision filter by asking it directly, with no physics world behind it. Two
 * kinds of input decide an answer: the table of layer masks held by a filter, which the setters
 * change, and the filter infos passed in, which pack layer, sub-system ids, a flag and a system
 * group into 32 bits. The tests build filters of their own, so a changed table or an advanced
 * group counter does not carry over from one test to another. The last tests write a filter to a
 * memory stream and read it back, comparing the saved bytes to compare whole states.
 */
#include "engine/physics/world/EngineCollisionFilter.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/stream/MemoryStreamOut.h"
#include "engine/core/stream/Stream.h"
#include "engine/physics/world/CollisionFilterInfo.h"

namespace qv {
namespace {

// Layer 1 refuses even itself yet meets 0 and 7, and layer 3 refuses 2 and itself but meets 4.
// Unequal layers such as 1-7 and 3-2 are asked in both orders, because each layer has its own mask
// and the two must agree.
TEST(CollisionFilter, StartUpLayerTable) {
  const struct {
    uint32_t a, b;
    bool collides;
  } cases[] = {
      {1, 7, true},  {7, 1, true},  {1, 0, true},  {0, 1, true},   {1, 1, false}, {1, 5, false},
      {5, 1, false}, {1, 31, false}, {3, 2, false}, {2, 3, false}, {3, 3, false}, {2, 2, true},
      {5, 5, true},  {3, 4, true},  {0, 0, true},  {31, 31, true},
  };
  CEngineCollisionFilter filter;
  for (const auto& c : cases) EXPECT_EQ(filter.IsLayerCollisionEnabled(c.a, c.b), c.collides) << c.a << "-" << c.b;
}

TEST(CollisionFilter, LayerSettersRefuseLayersOutsideOneToThirtyOne) {
  CEngineCollisionFilter filter;
  CEngineCollisionFilter untouched;
  // 0 and 32 lie just outside the accepted range. The bad layer is tried as first and as second
  // argument, so a setter that checked just one of them would fail here.
  EXPECT_FALSE(filter.SetLayerCollision(0, 5, false));
  EXPECT_FALSE(filter.SetLayerCollision(5, 32, false));
  EXPECT_FALSE(filter.SetLayerCollisionWithAll(0, false));
  EXPECT_FALSE(filter.SetLayerCollisionWithAll(32, false));
  // Reads the masks of all 32 layers, since a refused call must not leave half a change, such as
  // layer 5's bit cleared without its partner.
  for (uint32_t layer = 0; layer < 32; ++layer) EXPECT_EQ(filter.GetLayerMask(layer), untouched.GetLayerMask(layer));

  // One call has to clear the bit in both masks: 4 in layer 9's and 9 in layer 4's.
  ASSERT_TRUE(filter.SetLayerCollision(4, 9, false));
  EXPECT_FALSE(filter.IsLayerCollisionEnabled(4, 9));
  EXPECT_FALSE(filter.IsLayerCollisionEnabled(9, 4));
  ASSERT_TRUE(filter.SetLayerCollisionWithAll(6, false));
  EXPECT_TRUE(filter.IsLayerCollisionEnabled(6, 0)) << "layer 0 is never touched";
  EXPECT_FALSE(filter.IsLayerCollisionEnabled(6, 31));
}

// Numbering starts at 1 because group 0 in a filter info means the body belongs to no group.
TEST(CollisionFilter, SystemGroupsCountFromOne) {
  CEngineCollisionFilter filter;
  EXPECT_EQ(filter.GetNewSystemGroup(), 1);
  EXPECT_EQ(filter.GetNewSystemGroup(), 2);
}

// Adds the two sub-system fields that MakeFilterInfo does not take: the body's own id in bits 5 to
// 9 and the id it refuses in bits 10 to 14. Neither is masked, so ids must stay below 32; an id of
// 32 would spill into the next field.
uint32_t Info(uint32_t layer, uint32_t group, uint32_t subSystem, uint32_t dontCollide, bool flag) {
  return MakeFilterInfo(flag, layer, group) | subSystem << 5 | dontCollide << 10;
}

// Each face of the filter against the same pairs of filter infos: the group and sub-system rule,
// the layer table, and bit 15 (never for pairs and rays, ignored for shape-collection children).
TEST(CollisionFilter, PairRuleOnEveryFace) {
  // Two infos of the same nonzero group skip the layer table and collide unless one's refused id
  // equals the other's own id. With ids 1 and 2 both refusing 0 nothing matches, so even layer 3
  // meets itself; when the second refuses 1, the pair is dropped. Ids left at 0 match each other,
  // so such bodies of one group do not collide.
  const struct {
    const char* name;
    uint32_t a, b;
    bool pair, child;
  } cases[] = {
      {"layers that collide", Info(2, 0, 0, 0, false), Info(4, 0, 0, 0, false), true, true},
      {"layers that do not", Info(3, 0, 0, 0, false), Info(2, 0, 0, 0, false), false, false},
      {"same group overrides the table", Info(3, 7, 1, 0, false), Info(3, 7, 2, 0, false), true, true},
      {"same group, sub-system excluded", Info(2, 7, 1, 0, false), Info(2, 7, 2, 1, false), false, false},
      {"same group, excluded the other way", Info(2, 7, 1, 2, false), Info(2, 7, 2, 0, false), false, false},
      {"same group, zero ids exclude each other", Info(2, 7, 0, 0, false), Info(2, 7, 0, 0, false), false, false},
      {"different groups use the table", Info(3, 7, 0, 0, false), Info(3, 8, 0, 0, false), false, false},
      {"group 0 is no group", Info(3, 0, 0, 0, false), Info(3, 0, 0, 0, false), false, false},
      {"both keyframed-exclusive", Info(2, 0, 0, 0, true), Info(2, 0, 0, 0, true), false, true},
      {"both keyframed-exclusive, same group", Info(2, 7, 1, 0, true), Info(2, 7, 2, 0, true), false, true},
      {"one keyframed-exclusive", Info(2, 0, 0, 0, true), Info(2, 0, 0, 0, false), true, true},
      {"no-collision layer meets layer 7", Info(1, 0, 0, 0, false), Info(7, 0, 0, 0, false), true, true},
  };
  CEngineCollisionFilter filter;
  for (const auto& c : cases) {
    EXPECT_EQ(filter.IsCollisionEnabled(c.a, c.b), c.pair) << c.name;
    EXPECT_EQ(filter.IsCollisionEnabled(c.b, c.a), c.pair) << c.name << " (swapped)";
    EXPECT_EQ(filter.IsRayCollisionEnabled(c.a, c.b), c.pair) << c.name << " (ray)";
    EXPECT_EQ(filter.IsChildCollisionEnabled(c.a, c.b), c.child) << c.name << " (child)";
  }
}

TEST(CollisionFilter, FilterInfoFields) {
  const uint32_t info = MakeFilterInfo(true, 5, 0x1234);
  // Layer 5 sits in the low bits, the flag adds 0x8000 and group 0x1234 moves up 16 bits, giving
  // 0x12348005.
  EXPECT_EQ(info, 5u | 0x8000u | 0x12340000u);
  EXPECT_TRUE(FilterInfoFlag(info));
  EXPECT_EQ(FilterInfoGroup(info), 0x1234u);
  EXPECT_EQ(FilterInfoLayer(info), 5u);
  EXPECT_FALSE(FilterInfoFlag(MakeFilterInfo(false, 31, 0xFFFF)));
  // Excess bits must not leak into other fields: the layer argument loses 0x8000, which would read
  // as the flag, and 0x10000, which would read as group 1. Group 0x10007 keeps its low 16 bits, 7.
  EXPECT_EQ(MakeFilterInfo(false, 2 | 0x8000u | 0x10000u, 0x10007u), 2u | 0x70000u);
}

std::vector<uint8_t> Save(const CEngineCollisionFilter& filter) {
  // The 8 spare bytes leave room for a state longer than the constant says. The result is cut to
  // what was really written, so the size check in the caller sees the true length.
  std::vector<uint8_t> bytes(CEngineCollisionFilter::kSavedStateBytes + 8, 0xEE);
  StreamOutPtr out(CreateMemoryOutStream(bytes.data(), bytes.size()));
  EXPECT_TRUE(filter.SaveState(*out));
  bytes.resize(out->Tell());
  return bytes;
}

TEST(CollisionFilter, SavedStateReloadsByteForByte) {
  CEngineCollisionFilter filter;
  filter.SetLayerCollision(9, 12, false);
  filter.SetLayerCollisionWithAll(20, false);
  filter.GetNewSystemGroup();
  filter.GetNewSystemGroup();
  filter.GetNewSystemGroup();
  const std::vector<uint8_t> saved = Save(filter);
  // 32 masks of 4 bytes make 128, and the group counter adds 4.
  ASSERT_EQ(saved.size(), 132u);
  // Layer 0's mask first, little-endian; the next system group last.
  const uint32_t mask0 = filter.GetLayerMask(0);
  EXPECT_EQ(saved[0], mask0 & 0xFF);
  EXPECT_EQ(saved[3], mask0 >> 24);
  const uint32_t mask20 = filter.GetLayerMask(20);
  // Layer 20's mask starts at byte 20 × 4 = 80. The top byte is widened to unsigned before the
  // shift by 24, which could otherwise reach the sign bit of an int.
  EXPECT_EQ(saved[80] | saved[81] << 8 | saved[82] << 16 | uint32_t(saved[83]) << 24, mask20);
  EXPECT_EQ(std::vector<uint8_t>(saved.end() - 4, saved.end()), (std::vector<uint8_t>{3, 0, 0, 0}));

  CEngineCollisionFilter reloaded;
  StreamInPtr in(CreateMemoryStreamIn(saved.data(), static_cast<uint32_t>(saved.size())));
  ASSERT_TRUE(reloaded.LoadState(*in));
  EXPECT_EQ(Save(reloaded), saved);
  EXPECT_FALSE(reloaded.IsLayerCollisionEnabled(12, 9));
  // Three groups were handed out before saving, so the stored counter is 3 and the reloaded filter
  // continues with 4 instead of repeating a group in use.
  EXPECT_EQ(reloaded.GetNewSystemGroup(), 4);
}

TEST(CollisionFilter, ShortStateIsRefusedAndChangesNothing) {
  CEngineCollisionFilter changed;
  // Makes the saved state differ from a fresh filter. Layer 4's mask lies early in the data, so a
  // load that copied masks before noticing the missing last byte would show up in the comparison.
  changed.SetLayerCollisionWithAll(4, false);
  std::vector<uint8_t> saved = Save(changed);
  saved.pop_back();
  CEngineCollisionFilter filter;
  const std::vector<uint8_t> before = Save(filter);
  StreamInPtr in(CreateMemoryStreamIn(saved.data(), static_cast<uint32_t>(saved.size())));
  EXPECT_FALSE(filter.LoadState(*in));
  EXPECT_EQ(Save(filter), before);
}

}  // namespace
}  // namespace qv
