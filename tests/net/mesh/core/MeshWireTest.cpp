/*
 * Checks the bit layout of the mesh's join, reply, control, end-reason and node-record messages
 * without a mesh or a network. The round-trip tests write a message, wrap the writer in a reader
 * and compare the fields that come back; two of them also pin the exact size in bits. The refusal
 * tests feed the same readers cut or contradictory input and expect false. The join readers start
 * after a 33-bit head and the control reader after a 4-bit one, so a test has to consume that head
 * before it calls them.
 */
#include "engine/net/mesh/core/MeshWire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engine/net/mesh/connection/NetConnectionMgr.h"

namespace qv {
namespace {

// A reader over the first `bits` bits of what `write` produces.
CMessageReader Prefix(const std::function<void(CMessageWriter&)>& write, uint32_t bits) {
  // The writer and the whole reader are locals, so the returned range must keep its bits alive
  // after both are gone.
  CMessageWriter writer;
  write(writer);
  CMessageReader whole(writer);
  CMessageReader part;
  part.InitRange(whole, 0, bits);
  part.Seek(0);
  return part;
}

uint32_t BitLength(const std::function<void(CMessageWriter&)>& write) {
  CMessageWriter writer;
  write(writer);
  return writer.GetBitCount();
}

// Skips the protocol word and the kind bit as the mesh does.
void SkipHead(CMessageReader& reader) {
  // A fatal assertion leaves this helper alone: on a wrong word the calling test still runs on,
  // with the reader one bit short of the body. The kind bit is dropped unchecked.
  ASSERT_EQ(reader.ReadBits(32), kMeshProtocolWord);
  reader.ReadBits(1);
}

CMessageReader JoinData() {
  CMessageWriter writer;
  // 19 bits is not a whole number of bytes, so a reader that rounded the data length up to bytes
  // would fail the length check of the round trip.
  writer.WriteBits(0x5A5A5, 19);
  return CMessageReader(writer);
}

TEST(MeshWireTest, JoinRequestRoundTripsWithAndWithoutData) {
  const CMessageReader data = JoinData();
  // The cast gives both list elements the same pointer type, which the range-for needs to deduce
  // its list.
  for (const CMessageReader* withData : {static_cast<const CMessageReader*>(nullptr), &data}) {
    CMessageWriter writer;
    WriteJoinRequest(writer, 123456, 0x1122334455667788ull, withData);
    CMessageReader reader(writer);
    SkipHead(reader);
    JoinRequest request;
    ASSERT_TRUE(ReadJoinRequest(reader, &request));
    EXPECT_EQ(request.joinTime, 123456u);
    EXPECT_EQ(request.meshId, 0x1122334455667788ull);
    // The writer is given no texts, so this value comes from the writer itself.
    EXPECT_STREQ(request.text1, "UNKNOWN");
    EXPECT_STREQ(request.text2, "UNKNOWN");
    EXPECT_EQ(request.hasData, withData != nullptr);
    if (withData != nullptr) {
      ASSERT_EQ(request.data.GetLength(), 19u);
      EXPECT_EQ(request.data.ReadBits(19), 0x5A5A5u);
    }
  }
}

TEST(MeshWireTest, RepliesRoundTrip) {
  {
    CMessageWriter writer;
    WriteJoinReplyAccepted(writer, 4, 9, 777, 16);
    CMessageReader reader(writer);
    SkipHead(reader);
    JoinReply reply;
    ASSERT_TRUE(ReadJoinReply(reader, &reply));
    EXPECT_TRUE(reply.accepted);
    EXPECT_EQ(reply.hostId, 4);
    EXPECT_EQ(reply.newId, 9);
    EXPECT_EQ(reply.hostTime, 777u);
    EXPECT_EQ(reply.maxNodes, 16u);
  }
  {
    CMessageWriter writer;
    WriteJoinReplyRefused(writer, MeshEndReason{kMeshEndJoinRefused, 42}, kMeshAnyId);
    CMessageReader reader(writer);
    SkipHead(reader);
    JoinReply reply;
    ASSERT_TRUE(ReadJoinReply(reader, &reply));
    EXPECT_FALSE(reply.accepted);
    EXPECT_EQ(reply.reason.type, kMeshEndJoinRefused);
    EXPECT_EQ(reply.reason.detail, 42);
    EXPECT_EQ(reply.meshId, kMeshAnyId);
  }
}

TEST(MeshWireTest, EndReasonCarriesADetailOnlyForRemovalAndRefusal) {
  for (uint8_t type : {kMeshEndJoinFailed, kMeshEndRemoved, kMeshEndTimedOut, kMeshEndHostLost, kMeshEndLeft,
                       kMeshEndHostClosed, kMeshEndJoinRefused}) {
    CMessageWriter writer;
    // A detail of 7 goes in for every type. A timed-out reason takes 8 bits and reads back 0,
    // while a removal takes 8 + 8 = 16 bits and reads back 7.
    WriteEndReason(writer, MeshEndReason{type, 7});
    const bool detailed = type == kMeshEndRemoved || type == kMeshEndJoinRefused;
    EXPECT_EQ(writer.GetBitCount(), detailed ? 16u : 8u) << int(type);
    CMessageReader reader(writer);
    MeshEndReason back;
    ASSERT_TRUE(ReadEndReason(reader, &back));
    EXPECT_EQ(back.type, type);
    EXPECT_EQ(back.detail, detailed ? 7 : 0);
  }
}

TEST(MeshWireTest, NodeRecordsUse48BitSocketAnd64BitPeerAddresses) {
  NodeInfo info;
  info.id = 3;
  info.joinTime = 99;
  std::strcpy(info.text1, "UNKNOWN");
  std::strcpy(info.text2, "UNKNOWN");
  struct Case {
    bool socket;
    MeshAddress address;
    uint32_t addressBits;
  };
  for (const Case& c : {Case{true, MeshAddress::FromSocket(0x7f000001, 50001), 48},
                        Case{false, MeshAddress::FromU64(0x0110000100ABCDEFull), 64}}) {
    info.address = c.address;
    CMessageWriter writer;
    WriteNodeInfo(writer, info, c.socket);
    // Id, address, join time, then two texts of 8 bytes each, since "UNKNOWN" is 7 characters and
    // a terminator. That makes 8 + 48 + 32 + 128 = 216 bits for a socket address and 232 for a
    // peer address.
    EXPECT_EQ(writer.GetBitCount(), 8 + c.addressBits + 32 + 2 * 8 * 8);
    CMessageReader reader(writer);
    NodeInfo back;
    ASSERT_TRUE(ReadNodeInfo(reader, &back, c.socket));
    EXPECT_EQ(back.id, 3);
    EXPECT_TRUE(back.address == c.address);
    EXPECT_EQ(back.joinTime, 99u);
    EXPECT_STREQ(back.text2, "UNKNOWN");
  }
}

// Every proper prefix of a valid message is refused, never half-read as valid.
TEST(MeshWireTest, EveryTruncationIsRefused) {
  // The write lambdas below capture the data and the node info by reference, so both must outlive
  // the case table.
  const CMessageReader data = JoinData();
  NodeInfo info;
  info.id = 1;
  info.address = MeshAddress::FromSocket(0x7f000001, 5);
  struct Case {
    const char* name;
    std::function<void(CMessageWriter&)> write;
    std::function<bool(CMessageReader&)> read;
  };
  const Case cases[] = {
      {"join request",
       [&](CMessageWriter& w) { WriteJoinRequest(w, 1, 2, &data); },
       [](CMessageReader& r) {
         // 33 is the 32-bit protocol word plus the kind bit.
         r.Skip(33);
         JoinRequest q;
         return ReadJoinRequest(r, &q);
       }},
      {"accepted reply", [](CMessageWriter& w) { WriteJoinReplyAccepted(w, 0, 1, 2, 3); },
       [](CMessageReader& r) {
         r.Skip(33);
         JoinReply p;
         return ReadJoinReply(r, &p);
       }},
      {"refused reply", [](CMessageWriter& w) { WriteJoinReplyRefused(w, {kMeshEndJoinRefused, 1}, 5); },
       [](CMessageReader& r) {
         r.Skip(33);
         JoinReply p;
         return ReadJoinReply(r, &p);
       }},
      {"node removed", [](CMessageWriter& w) { WriteControlMessage(w, kMeshNodeRemoved, 4, {kMeshEndRemoved, 2}); },
       [](CMessageReader& r) {
         // Control messages carry a 4-bit message type in front, which their reader does not
         // expect to see.
         r.Skip(4);
         ControlMessage m;
         return ReadControlMessage(r, &m);
       }},
      {"node record", [&](CMessageWriter& w) { WriteNodeInfo(w, info, true); },
       [](CMessageReader& r) {
         NodeInfo n;
         return ReadNodeInfo(r, &n, true);
       }},
  };
  for (const Case& c : cases) {
    const uint32_t length = BitLength(c.write);
    CMessageReader whole = Prefix(c.write, length);
    // The full message has to pass first; otherwise a reader that refuses everything would satisfy
    // the loop below.
    EXPECT_TRUE(c.read(whole)) << c.name;
    // The shortest prefix must cover what the case's read lambda skips, or the skip would run past
    // the end. The choice goes by case name, so a new case with a head needs a name matched here;
    // any other name starts at 0 bits, an empty reader.
    const uint32_t head = std::string(c.name).find("reply") != std::string::npos ||
                                  std::string(c.name) == "join request"
                              ? 33
                              : (std::string(c.name) == "node removed" ? 4 : 0);
    for (uint32_t bits = head; bits < length; ++bits) {
      CMessageReader part = Prefix(c.write, bits);
      EXPECT_FALSE(c.read(part)) << c.name << " cut at " << bits << " of " << length;
    }
  }
}

TEST(MeshWireTest, HostileLengthsAndTextsAreRefused) {
  // A data length beyond the bits that follow.
  CMessageReader lying = Prefix(
      [](CMessageWriter& w) {
        // Written by hand in the field order the join request reader expects, because the normal
        // writer derives the length from real data.
        w.WriteBits(kMeshProtocolWord, 32);
        w.WriteBits(0, 1);
        w.WriteBits(5, 32);
        w.WriteBits64(kMeshAnyId, 64);
        w.WriteString("A");
        w.WriteString("B");
        w.WriteBits(1, 1);
        // Only 8 bits follow this length. The 194 bits up to here plus 0xFFFFFFFF would wrap to
        // 193 in 32-bit arithmetic and seem to fit, so the bound must not rest on such a sum.
        w.WriteBits(0xFFFFFFFF, 32);
        w.WriteBits(1, 8);
      },
      32 + 1 + 32 + 64 + 16 + 16 + 1 + 32 + 8);
  lying.Skip(33);
  JoinRequest request;
  EXPECT_FALSE(ReadJoinRequest(lying, &request));

  // An over-long text is cut to 63 characters and a terminator.
  std::string longText(200, 'x');
  CMessageWriter writer;
  writer.WriteString(longText.c_str());
  CMessageReader reader(writer);
  char text[kMeshTextBytes];
  // Over-long text is no error: the read succeeds and 200 characters come back as 63.
  EXPECT_TRUE(ReadMeshText(reader, text));
  EXPECT_EQ(std::strlen(text), kMeshTextBytes - 1);

  // Unknown control codes are refused.
  CMessageWriter control;
  // No 4-bit message type goes in front, as the control reader starts at the 32-bit code.
  control.WriteBits(290, 32);
  CMessageReader controlReader(control);
  ControlMessage message;
  EXPECT_FALSE(ReadControlMessage(controlReader, &message));
}

}  // namespace
}  // namespace qv
