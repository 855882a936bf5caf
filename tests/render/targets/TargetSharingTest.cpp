// Sharing pooled targets between render-target sets by slot bits: which targets two sets share,
// a set asking twice for one size and format, giving targets back, and the 65th set that finds
// every bit taken.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/render/targets/RenderTargetSetCreation.h"
#include "engine/render/targets/SharedTargetPools.h"
#include "tests/render/targets/NullRenderDevice.h"

namespace qv {
namespace {

using devicekit::Format;
using devicekit::null::CallKind;
using test::SetHolder;

// Keeps several render-target sets alive at once and compares their texture pointers to see which
// targets come from the shared pools. Each set normally owns one bit of a 64-bit mask, and a
// pooled target stays alive while some set's bit is on it. The tests follow that rule from
// sharing, through release and running out of bits, to a creation that fails halfway. Destruction
// is observed through the null device's log, which is emptied with TakeLog just before the step
// under test.
class TargetSharingTest : public test::NullRenderDeviceTest {};

// How the null device's log names a texture.
const void* Named(devicekit::ITexture* texture) { return static_cast<devicekit::IBaseTexture*>(texture); }

TEST_F(TargetSharingTest, PooledKindsAreSharedBetweenSetsOfOneSizeAndPrivateKindsNever) {
  struct Row {
    const char* label;
    uint32_t flags;
    uint32_t secondWidth;
    std::vector<uint32_t> kinds;
    bool shared;
  };
  // Each flag asks for a group of kinds: 0x2 gives the scene buffers, 0x40 kind 2, 0x800 kind 11
  // and 0x20 kind 1, while kind 0 is there even with no flags. A width of 32 against 64 is enough
  // to keep pooled kinds apart.
  const Row rows[] = {
      {"SceneBuffersOfOneSize", 0x2, 64, {4, 5, 6, 8, 10}, true},
      {"LinearDepthOfOneSize", 0x40, 64, {2}, true},
      {"ExtraTargetOfOneSize", 0x800, 64, {11}, true},
      {"SceneBuffersOfAnotherSize", 0x2, 32, {4, 5, 6, 8, 10}, false},
      {"ColourIsPrivate", 0x0, 64, {0}, false},
      {"LastFrameIsPrivate", 0x20, 64, {1}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    SetHolder first;
    SetHolder second;
    ASSERT_TRUE(CreateRenderTargetSet(64, 64, row.flags, Format::A8R8G8B8, first.Slot()));
    ASSERT_TRUE(CreateRenderTargetSet(row.secondWidth, 64, row.flags, Format::A8R8G8B8, second.Slot()));
    // The bits differ whether or not the two sets end up sharing a target.
    EXPECT_NE(first->GetSlotBit(), second->GetSlotBit());
    for (uint32_t kind : row.kinds) {
      SCOPED_TRACE(kind);
      // Both pointers must be non-null first, since two nulls would compare equal and pass as
      // sharing.
      ASSERT_NE(first->GetTexture(kind), nullptr);
      ASSERT_NE(second->GetTexture(kind), nullptr);
      EXPECT_EQ(first->GetTexture(kind) == second->GetTexture(kind), row.shared);
    }
  }
}

TEST_F(TargetSharingTest, TwoSetsWithDepthShareOneDepthSurface) {
  SetHolder first;
  SetHolder second;
  ASSERT_TRUE(CreateRenderTargetSet(64, 64, 0x1, Format::A8R8G8B8, first.Slot()));
  ASSERT_TRUE(CreateRenderTargetSet(64, 64, 0x1, Format::A8R8G8B8, second.Slot()));
  ASSERT_NE(first->GetDepthSurface(0), nullptr);
  EXPECT_EQ(first->GetDepthSurface(0), second->GetDepthSurface(0));
  // Two users, but a single pool entry.
  EXPECT_EQ(GetSharedTargetCount(SharedTargetPool::kDepthStencil), 1u);
}

TEST_F(TargetSharingTest, ASetAskingThriceForOneSizeAndFormatGetsThreeTargetsTheNthSharedWithTheNth) {
  // Kinds 4, 5 and 8 are three scene buffers of one size and format.
  SetHolder first;
  SetHolder second;
  ASSERT_TRUE(CreateRenderTargetSet(64, 64, 0x2, Format::A8R8G8B8, first.Slot()));
  ASSERT_TRUE(CreateRenderTargetSet(64, 64, 0x2, Format::A8R8G8B8, second.Slot()));
  devicekit::ITexture* four = first->GetTexture(4);
  devicekit::ITexture* five = first->GetTexture(5);
  devicekit::ITexture* eight = first->GetTexture(8);
  // A target this set already holds must not answer its next request for the same size and format,
  // or two of its scene buffers would be one texture.
  EXPECT_NE(four, five);
  EXPECT_NE(five, eight);
  EXPECT_NE(four, eight);
  // Requests pair up in order: the second set's first request lands on the first set's first
  // target, its second on the second, and so on.
  EXPECT_EQ(second->GetTexture(4), four);
  EXPECT_EQ(second->GetTexture(5), five);
  EXPECT_EQ(second->GetTexture(8), eight);
}

TEST_F(TargetSharingTest, ReleaseTakesTheBitOutAndTheLastUserDestroysTheTarget) {
  SetHolder first;
  SetHolder second;
  ASSERT_TRUE(CreateRenderTargetSet(64, 64, 0x2, Format::A8R8G8B8, first.Slot()));
  ASSERT_TRUE(CreateRenderTargetSet(64, 64, 0x2, Format::A8R8G8B8, second.Slot()));
  devicekit::ITexture* shared = first->GetTexture(4);
  // Read while both sets live, to show afterwards that the mask keeps this bit and loses the
  // other.
  const uint64_t secondBit = second->GetSlotBit();
  const size_t pooled = GetSharedTargetCount(SharedTargetPool::kRenderTarget);
  EXPECT_EQ(pooled, 5u) << "kinds 4, 5, 6/7, 8 and 10";

  TakeLog();
  first.Reset();
  EXPECT_TRUE(CallsOf(TakeLog(), CallKind::DestroyResource).size() == 1u)
      << "only the first set's private colour texture goes";
  // The pool does not shrink, because the second set's bit is still on all five entries.
  EXPECT_EQ(GetSharedTargetCount(SharedTargetPool::kRenderTarget), pooled);
  EXPECT_EQ(second->GetTexture(4), shared);
  EXPECT_EQ(GetTargetSetSlotMask(), secondBit);

  second.Reset();
  const auto destroyed = CallsOf(TakeLog(), CallKind::DestroyResource);
  EXPECT_EQ(destroyed.size(), 6u) << "the colour texture and every pooled target";
  // The log identifies textures by their base-class pointer, so the remembered one goes through
  // Named before the comparison.
  EXPECT_TRUE(std::any_of(destroyed.begin(), destroyed.end(),
                          [&](const auto& call) { return call.object == Named(shared); }));
  EXPECT_EQ(GetSharedTargetCount(SharedTargetPool::kRenderTarget), 0u);
}

TEST_F(TargetSharingTest, TheSixtyFifthSetGetsPrivateTargetsThatSurviveTheOwnersRelease) {
  // Holding all 64 sets keeps every bit taken until the vector is cleared.
  std::vector<std::unique_ptr<SetHolder>> owners;
  for (int i = 0; i < 64; ++i) {
    owners.push_back(std::make_unique<SetHolder>());
    ASSERT_TRUE(CreateRenderTargetSet(16, 16, 0x3, Format::A8R8G8B8, owners.back()->Slot()));
  }
  EXPECT_EQ(GetTargetSetSlotMask(), ~uint64_t{0});
  SetHolder bitless;
  ASSERT_TRUE(CreateRenderTargetSet(16, 16, 0x3, Format::A8R8G8B8, bitless.Slot()));
  // Zero means that no bit was free; creation succeeds all the same.
  EXPECT_EQ(bitless->GetSlotBit(), 0u);
  const uint32_t kinds[] = {4, 5, 6, 8, 10};
  for (uint32_t kind : kinds) {
    // Comparing with one owner is enough: the pool count of 5 below shows that all 64 owners use
    // the same five targets.
    EXPECT_NE(bitless->GetTexture(kind), owners.front()->Get()->GetTexture(kind)) << kind;
  }
  EXPECT_NE(bitless->GetDepthSurface(0), owners.front()->Get()->GetDepthSurface(0));
  EXPECT_EQ(GetSharedTargetCount(SharedTargetPool::kRenderTarget), 5u)
      << "the bit-less set's targets are not pooled";

  devicekit::ITexture* privateFour = bitless->GetTexture(4);
  TakeLog();
  owners.clear();
  const auto destroyed = CallsOf(TakeLog(), CallKind::DestroyResource);
  EXPECT_TRUE(std::none_of(destroyed.begin(), destroyed.end(),
                           [&](const auto& call) { return call.object == Named(privateFour); }));
  // The pool is empty although the bit-less set still lives, so its targets depend on that set
  // alone.
  EXPECT_EQ(GetSharedTargetCount(SharedTargetPool::kRenderTarget), 0u);
  EXPECT_EQ(bitless->GetTexture(4), privateFour);
  EXPECT_TRUE(bitless->Bind(0, IntPair{}, true, 3)) << "the bit-less set still binds its own targets";

  // Has to come before the reset: while the device still holds a bound target, releasing the set
  // would not destroy it and the log check below would find nothing.
  ASSERT_TRUE(bitless->Unbind(IntPair{}, 0)) << "the device lets go of the targets it had bound";
  bitless.Reset();
  const auto lastDestroyed = CallsOf(TakeLog(), CallKind::DestroyResource);
  EXPECT_TRUE(std::any_of(lastDestroyed.begin(), lastDestroyed.end(),
                          [&](const auto& call) { return call.object == Named(privateFour); }));

  SetHolder again;
  ASSERT_TRUE(CreateRenderTargetSet(16, 16, 0x2, Format::A8R8G8B8, again.Slot()));
  EXPECT_EQ(again->GetSlotBit(), 1u) << "freed bits are handed out again, lowest first";
}

TEST_F(TargetSharingTest, AFailedCreationGivesEverythingBackAndLeavesTheHolderEmpty) {
  // The set makes ten resources: colour, last frame, two readbacks, the depth surface, and the
  // scene buffers 6/7, 4, 5, 8 and 10. Each row lets the device make that many before it refuses.
  for (uint32_t allowed = 0; allowed < 10; ++allowed) {
    SCOPED_TRACE(allowed);
    SetHolder held;
    // Fills the holder with a bare set, so each row also covers the release of what the holder had
    // before.
    ASSERT_TRUE(CreateRenderTargetSet(16, 16, 0x0, Format::A8R8G8B8, held.Slot()));
    // Set after the held set is made, so that set uses none of the allowance. With 0 the first
    // resource is refused, with 9 the tenth.
    AllowMoreCreations(allowed);
    EXPECT_FALSE(CreateRenderTargetSet(64, 64, 0x1 | 0x2 | 0x8 | 0x20, Format::A8R8G8B8, held.Slot()));
    // Lifted again before the next row, whose held set must be creatable.
    AllowAllCreations();
    EXPECT_EQ(held.Get(), nullptr) << "the held set was released and no new one kept";
    EXPECT_EQ(FirstTargetTexture(), nullptr);
    // An empty mask shows that the held set's bit and the failed set's bit were both returned.
    EXPECT_EQ(GetTargetSetSlotMask(), 0u);
    EXPECT_EQ(GetSharedTargetCount(SharedTargetPool::kRenderTarget), 0u);
    EXPECT_EQ(GetSharedTargetCount(SharedTargetPool::kDepthStencil), 0u);
  }
  SetHolder made;
  // Exactly ten creations suffice, which confirms that the loop above covered a refusal at every
  // resource.
  AllowMoreCreations(10);
  EXPECT_TRUE(CreateRenderTargetSet(64, 64, 0x1 | 0x2 | 0x8 | 0x20, Format::A8R8G8B8, made.Slot()));
  AllowAllCreations();
}

}  // namespace
}  // namespace qv
