// The client's request object on its own: publication as the process's object (and slot 13),
// the status answer's broadcast, ids, the content-scan bit, and submission on this platform.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/online/requestobject/ClientRequestObject.h"
#include "engine/world/common/CommonOps.h"

namespace qv {
namespace {

class RecordingListener final : public CListener {
 public:
  void OnEvent(uintptr_t a, uintptr_t b) override { calls.emplace_back(a, b); }
  std::vector<std::pair<uintptr_t, uintptr_t>> calls;
};

struct Rings {
  RecordingListener first, second, status;
  explicit Rings(IOnlineRequestObject& object) {
    object.GetRing(RequestObjectRing::kFirst).Add(&first);
    object.GetRing(RequestObjectRing::kSecond).Add(&second);
    object.GetRing(RequestObjectRing::kStatus).Add(&status);
  }
};

uintptr_t Address(IOnlineRequestObject& object) { return reinterpret_cast<uintptr_t>(&object); }

CPairArray Ids(std::initializer_list<U32Pair> pairs) {
  CPairArray ids;
  EXPECT_TRUE(ids.Resize(pairs.size()));
  size_t i = 0;
  for (const U32Pair& pair : pairs) ids[i++] = pair;
  return ids;
}

TEST(ClientRequestObject, IsTheProcessObjectAndSlot13AnswerWhileItLives) {
  ASSERT_EQ(common::GetRequestObject(), nullptr);
  auto object = std::make_unique<CClientRequestObject>();
  EXPECT_EQ(GetProcessRequestObject(), object.get());
  EXPECT_EQ(common::GetRequestObject(), object.get());
  EXPECT_EQ(object->GetState(), kRequestStateNone);
  EXPECT_TRUE(object->IsInactive());
  object.reset();
  EXPECT_EQ(GetProcessRequestObject(), nullptr);
  EXPECT_EQ(common::GetRequestObject(), nullptr);

  // An older object going away leaves the newer one published.
  auto older = std::make_unique<CClientRequestObject>();
  auto newer = std::make_unique<CClientRequestObject>();
  older.reset();
  EXPECT_EQ(common::GetRequestObject(), newer.get());
  newer.reset();
  EXPECT_EQ(common::GetRequestObject(), nullptr);
}

TEST(ClientRequestObject, DestructionLeavesNoListenerLinkedToItsRings) {
  auto object = std::make_unique<CClientRequestObject>();
  Rings rings(*object);
  object.reset();
  // Listeners outlive the object: they must not point into its freed rings.
  EXPECT_FALSE(rings.first.IsLinked());
  EXPECT_FALSE(rings.second.IsLinked());
  EXPECT_FALSE(rings.status.IsLinked());
}

// The answer arrives through the status listener, of side 0 (Update(0) delivers it), and
// broadcasts (object, 1) on the status ring only when it ends an active request.
TEST(ClientRequestObject, StatusAnswerBroadcastsOnlyWhenItEndsAnActiveRequest) {
  EXPECT_EQ(CClientRequestObject().GetStatusListener()->GetSide(), 0u);
  struct Case {
    uint32_t from;
    uint32_t value;
    size_t broadcasts;
  };
  const Case cases[] = {
      {0, 2, 0}, {0, 1, 0}, {0, 0, 0},  // not active before
      {1, 2, 1}, {1, 0, 1}, {1, 7, 1},  // active before, not after
      {1, 1, 0},                        // still active
      {2, 1, 0}, {2, 2, 0},
  };
  for (const Case& c : cases) {
    CClientRequestObject object;
    object.OnStatus(c.from);
    Rings rings(object);
    object.GetStatusListener()->OnStatus(c.value);
    EXPECT_EQ(object.GetState(), c.value) << c.from << " -> " << c.value;
    EXPECT_EQ(object.IsActive(), c.value == kRequestStateActive);
    ASSERT_EQ(rings.status.calls.size(), c.broadcasts) << c.from << " -> " << c.value;
    if (c.broadcasts != 0) {
      EXPECT_EQ(rings.status.calls[0].first, Address(object));
      EXPECT_EQ(rings.status.calls[0].second, kRequestRingAnswered);
    }
    EXPECT_TRUE(rings.first.calls.empty());
    EXPECT_TRUE(rings.second.calls.empty());
  }
}

TEST(ClientRequestObject, ClearRequestTellsTheStatusRingAndResetEndsTheRequestSilently) {
  CClientRequestObject object;
  object.OnStatus(kRequestStateActive);
  Rings rings(object);
  object.ClearRequest();
  ASSERT_EQ(rings.status.calls.size(), 1u);
  EXPECT_EQ(rings.status.calls[0], std::make_pair(Address(object), kRequestRingCleared));
  EXPECT_TRUE(object.IsActive());  // clearing is a notice, not a state change

  object.Reset();
  EXPECT_EQ(object.GetState(), kRequestStateNone);
  EXPECT_EQ(rings.status.calls.size(), 1u);
  EXPECT_TRUE(rings.first.calls.empty());
  EXPECT_TRUE(rings.second.calls.empty());
}

TEST(ClientRequestObject, SetIdsCopiesOnlyWhenTheIdsDiffer) {
  CClientRequestObject object;
  object.SetIds(Ids({{1, 2}, {3, 4}}));
  const U32Pair* held = object.GetIds().Data();
  ASSERT_NE(held, nullptr);

  // Equal ids (another array of the same values, or the held array itself) change nothing: the
  // block is not even replaced.
  object.SetIds(Ids({{1, 2}, {3, 4}}));
  EXPECT_EQ(object.GetIds().Data(), held);
  object.SetIds(object.GetIds());
  EXPECT_EQ(object.GetIds().Data(), held);
  ASSERT_EQ(object.GetIds().Count(), 2u);
  EXPECT_EQ(object.GetIds()[1], (U32Pair{3, 4}));

  // Different ids, even of the same count, are copied; the caller's array stays its own.
  CPairArray other = Ids({{1, 2}, {3, 5}});
  object.SetIds(other);
  ASSERT_EQ(object.GetIds().Count(), 2u);
  EXPECT_EQ(object.GetIds()[1], (U32Pair{3, 5}));
  EXPECT_NE(object.GetIds().Data(), other.Data());

  object.SetIds(CPairArray());
  EXPECT_TRUE(object.GetIds().IsEmpty());
}

TEST(ClientRequestObject, ContentScanIsBlockedByBitThreeOfTheClientStateFlags) {
  struct Flags final : IClientStateFlags {
    uint32_t word = 0;
    uint32_t GetClientStateFlags() const override { return word; }
  };
  const std::pair<uint32_t, bool> cases[] = {
      {0, false}, {8, true}, {0x7, false}, {0x10, false}, {0xFFFFFFF7u, false}, {0xFFFFFFFFu, true}};
  Flags flags;
  CClientRequestObject object(&flags);
  for (const auto& [word, blocked] : cases) {
    flags.word = word;
    EXPECT_EQ(object.IsContentScanBlocked(), blocked) << std::hex << word;
  }
  // Without the client's flags nothing blocks.
  CClientRequestObject alone;
  EXPECT_FALSE(alone.IsContentScanBlocked());
}

TEST(ClientRequestObject, SubmissionIsRefusedOnThisPlatform) {
  CClientRequestObject object;
  object.SetIds(Ids({{9, 9}}));
  Rings rings(object);
  EXPECT_FALSE(object.Submit());
  EXPECT_FALSE(object.Submit2());
  EXPECT_EQ(object.GetState(), kRequestStateNone);
  EXPECT_TRUE(rings.status.calls.empty());
}

}  // namespace
}  // namespace qv
