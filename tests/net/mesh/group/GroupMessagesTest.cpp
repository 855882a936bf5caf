/*
 * Checks the wire form of group messages and the member list without any network. The message
 * tests build a message, step over the 4-bit mesh id and compare what comes back, first bit by
 * bit, then through ReadGroupMessage, and last with truncated or unknown input that must be
 * refused. The member tests drive CNetGroupMembers directly through adding, removing, lookup and
 * clearing during a walk. Messages are reference counted, so each test releases the ones it makes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/net/mesh/NetMeshFace.h"
#include "engine/net/mesh/group/GroupMembers.h"
#include "engine/net/mesh/group/GroupMessages.h"
#include "engine/net/netmessage/NetMessage.h"

namespace qv {
namespace {

// Gives the data bytes past the first eight differing values (byte 8 is 56, byte 9 is 63), so a
// shifted or swapped byte shows up in a comparison.
OnlinePlayerId SamplePlayer() {
  OnlinePlayerId player = OnlinePlayerId::ForPlatformUser(OnlineId::FromU64(0x1122334455667788ull));
  for (uint32_t i = 8; i < kOnlinePlayerIdDataBytes; ++i) player.data[i] = static_cast<uint8_t>(i * 7);
  player.trailing = 0xCAFEF00Du;
  // Whatever sits in the bytes nobody reads must not reach the wire.
  player.unread[0] = 0xAA;
  player.unread[1] = 0xBB;
  player.unread[2] = 0xCC;
  return player;
}

// A read message over the first `bits` bits of `whole`.
CNetMessageRead* Cut(CNetMessageRead* whole, uint32_t bits) { return whole->SubMessage(0, bits); }

TEST(GroupMessage, IdentityImageLayoutIsFieldByFieldWithZeroPadding) {
  const OnlinePlayerId player = SamplePlayer();
  CNetMessageRead* message = MakeGroupIdentityMessage(kGroupAnnounce, player);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->GetSize(), 4u + 32u + kPlayerIdImageBits);
  EXPECT_EQ(message->ReadBits(4), kMeshMessageGroup);
  EXPECT_EQ(message->ReadBits(32), uint32_t{kGroupAnnounce});
  // The valid flag takes one byte, and the 24 bits after it stand where the unread bytes are. They
  // must be zero although the sample holds AA BB CC there.
  EXPECT_EQ(message->ReadBits(8), 1u);
  EXPECT_EQ(message->ReadBits(24), 0u);
  EXPECT_EQ(message->ReadBits(32), OnlinePlayerId::kKindPlatform);
  for (uint32_t i = 0; i < kOnlinePlayerIdDataBytes; ++i) {
    ASSERT_EQ(message->ReadBits(8), player.data[i]) << i;
  }
  EXPECT_EQ(message->ReadBits(32), 0xCAFEF00Du);
  EXPECT_TRUE(message->AtEnd());
  message->Release();
}

TEST(GroupMessage, EveryKindReadsBackAfterItsId) {
  struct Case {
    GroupMessageKind kind;
    bool flag;
  };
  const Case cases[] = {{kGroupAnnounce, false}, {kGroupAnswer, false}, {kGroupLock, true},
                        {kGroupLock, false},     {kGroupOpen, true},    {kGroupOpen, false}};
  const OnlinePlayerId player = SamplePlayer();
  for (const Case& c : cases) {
    const bool identity = c.kind == kGroupAnnounce || c.kind == kGroupAnswer;
    CNetMessageRead* message =
        identity ? MakeGroupIdentityMessage(c.kind, player) : MakeGroupFlagMessage(c.kind, c.flag);
    ASSERT_NE(message, nullptr);
    // ReadGroupMessage expects the reader to stand at the 32-bit kind, just after the mesh id.
    message->Skip(4);
    GroupMessage read;
    ASSERT_TRUE(ReadGroupMessage(*message, &read)) << c.kind;
    EXPECT_EQ(read.kind, c.kind);
    if (identity) {
      EXPECT_EQ(read.player.valid, 1);
      EXPECT_EQ(read.player.kind, player.kind);
      EXPECT_EQ(read.player.GetPlatformUser().ToU64(), player.GetPlatformUser().ToU64());
      EXPECT_EQ(0, memcmp(read.player.data, player.data, sizeof(player.data)));
      EXPECT_EQ(read.player.trailing, player.trailing);
      // The OR is zero only if all three bytes are zero.
      EXPECT_EQ(read.player.unread[0] | read.player.unread[1] | read.player.unread[2], 0);
    } else {
      EXPECT_EQ(read.flag, c.flag) << c.kind;
    }
    message->Release();
  }
}

TEST(GroupMessage, ShortPayloadsAndUnknownKindsAreRefused) {
  CNetMessageRead* identity = MakeGroupIdentityMessage(kGroupAnswer, SamplePlayer());
  CNetMessageRead* flag = MakeGroupFlagMessage(kGroupLock, true);
  ASSERT_NE(identity, nullptr);
  ASSERT_NE(flag, nullptr);
  struct Case {
    CNetMessageRead* whole;
    uint32_t bits;  // kept from the start, id included
  };
  const uint32_t full = identity->GetSize();
  // The cuts end after the mesh id, one bit short of the kind, right after the kind, after the
  // valid byte, before the trailing word and one bit before the end. For the flag message, 36 bits
  // keep the whole kind but no flag, and 24 end inside the kind.
  const Case cases[] = {
      {identity, 4},         {identity, 4 + 31},   {identity, 4 + 32}, {identity, 4 + 32 + 8},
      {identity, full - 32}, {identity, full - 1}, {flag, 4 + 32},     {flag, 4 + 20},
  };
  for (const Case& c : cases) {
    CNetMessageRead* cut = Cut(c.whole, c.bits);
    cut->Skip(4);
    GroupMessage read;
    EXPECT_FALSE(ReadGroupMessage(*cut, &read)) << c.bits;
    cut->Release();
  }
  // These messages start at the kind with no mesh id in front, so nothing is skipped before
  // reading. The 1281 bits after it give the reader payload to consume, so the kind is what gets
  // refused.
  for (uint32_t kind : {4u, 255u, 0xFFFFFFFFu}) {
    CNetMessageWrite* write = CNetMessageWritePlain::Make();
    write->AddRef();
    write->WriteBits(kind, 32);
    write->WriteBits(1, 1);
    for (int i = 0; i < 40; ++i) write->WriteBits(0, 32);
    CNetMessageRead* message = write->CreateReadMessage();
    write->Release();
    GroupMessage read;
    EXPECT_FALSE(ReadGroupMessage(*message, &read)) << kind;
    message->Release();
  }
  // The cases only borrow these two messages, so they are released after the last cut.
  identity->Release();
  flag->Release();
}

TEST(GroupMembers, OneMemberPerNodeAndRemovalByNodeOrUserIndex) {
  const OnlinePlayerId a = OnlinePlayerId::ForPlatformUser(OnlineId::FromU64(1));
  const OnlinePlayerId b = OnlinePlayerId::ForPlatformUser(OnlineId::FromU64(2));
  CNetGroupMembers members;
  EXPECT_TRUE(members.Add(3, a, 0));
  EXPECT_FALSE(members.Add(3, b, kRemoteMemberUserIndex)) << "a node carries one player";
  EXPECT_TRUE(members.Add(kMeshNoNode, b, 7));
  EXPECT_TRUE(members.Add(kMeshNoNode, b, 8)) << "records without a node are not merged";
  EXPECT_TRUE(members.Add(5, b, kRemoteMemberUserIndex));
  EXPECT_EQ(members.Count(), 4u);

  // Both records without a node match on kMeshNoNode, so the user index picks the one to remove.
  EXPECT_TRUE(members.Remove(kMeshNoNode, 8));
  EXPECT_EQ(members.Count(), 3u);
  EXPECT_EQ(members.FindByNode(5)->node, 5);
  // User index 0 belongs to the record on node 3, but a real node id is matched by node alone, so
  // nothing is removed.
  EXPECT_FALSE(members.Remove(9, 0));
  EXPECT_TRUE(members.Remove(3, kRemoteMemberUserIndex));
  EXPECT_EQ(members.FindByNode(3), nullptr);
  EXPECT_TRUE(members.Add(3, b, 0)) << "a freed node id takes a player again";
}

TEST(GroupMembers, SnapshotKeepsRecordsAliveWhileTheListChanges) {
  CNetGroupMembers members;
  for (uint8_t node = 0; node < 4; ++node) members.Add(node, OnlinePlayerId{}, kRemoteMemberUserIndex);
  uint32_t seen = 0;
  // The snapshot holds its own references, so each member stays readable after Clear has emptied
  // the list on the first pass.
  for (const MemberRef& member : members.Snapshot()) {
    // Dropping everything from inside the walk, as a listener may make the group do.
    members.Clear();
    // Adding one makes node 0 count too, so a skipped record changes the sum of 10.
    seen += member->node + 1;
  }
  EXPECT_EQ(seen, 1u + 2u + 3u + 4u);
  EXPECT_TRUE(members.IsEmpty());
}

}  // namespace
}  // namespace qv
