// One mesh connection on its own: datagram parsing rules, the connectionless-message finder, and
// the transports' connected state.
#include <gtest/gtest.h>

#include <vector>

#include "engine/net/environment/SimulatedNetwork.h"
#include "engine/net/environment/VirtualClock.h"
#include "engine/net/mesh/connection/NetConnectionMgr.h"
#include "tests/net/mesh/connection/MeshLink.h"
#include "tests/net/reliable/TestDatagrams.h"

namespace qv::testing_mesh {
namespace {

using testing_net::PatternMessage;
using testing_net::ReaderOver;
using testing_net::SameBits;

// Writes the presence bit, then a length code and the bits for each message. No count or end mark
// is written, so a reader has to stop at the end of the datagram or at a zero length.
void WriteUnreliable(CMessageWriter& w, const std::vector<CMessageReader>& messages) {
  w.WriteBits(1, 1);
  for (const CMessageReader& m : messages) {
    WriteLengthCode(m.GetLength(), w);
    w.WriteMessage(m);
  }
}

// Puts the word in the first 32 bits and extraBits of pattern behind it, so the message is 32 +
// extraBits long. With 0 extra bits it is the shortest message that can still hold the word.
CMessageReader WordMessage(uint32_t word, uint32_t extraBits) {
  CMessageWriter w;
  w.WriteBits(word, 32);
  CMessageReader extra = PatternMessage(word, extraBits);
  w.WriteMessage(extra);
  return CMessageReader(w);
}

TEST(MeshConnectionTest, ZeroLengthUnreliableMessageEndsTheSection) {
  CVirtualClock clock;
  CSimulatedNetwork network(clock, 1);
  MeshTransport transport;
  transport.net.clock = &clock;
  transport.net.sockets = &network;
  ConnectionRef connection = MakeConnection(0, 0, true, transport);
  CMessageWriter w;
  w.WriteBits(0, 4);  // no ack, ping, pong or reliable node
  // The empty message in the middle is written as a zero length. The reader takes that as the end
  // of the section, so message 2 is never delivered although its bits are present.
  WriteUnreliable(w, {PatternMessage(1, 16), CMessageReader(), PatternMessage(2, 16)});
  connection->HandleDatagram(ReaderOver(EncodeDatagram(w)));
  CMessageReader m;
  ASSERT_TRUE(connection->PopReceived(&m));
  EXPECT_TRUE(SameBits(m, PatternMessage(1, 16)));
  EXPECT_FALSE(connection->PopReceived(&m));
}

TEST(MeshConnectionTest, QueuedEmptyMessageDoesNotSwallowTheOnesBehindIt) {
  MeshLink link(LinkKind::kSocket, 2);
  link.a->QueueMessage(PatternMessage(1, 16), false);
  // If this were sent as a zero length, the receiver would stop there and lose message 2, as the
  // test above shows. The sender therefore has to leave it out, and two messages are expected, not
  // three.
  link.a->QueueMessage(CMessageReader(), false);
  link.a->QueueMessage(PatternMessage(2, 16), false);
  link.Tick();
  link.Tick();
  std::vector<CMessageReader> got = link.PopAll(1);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(SameBits(got[1], PatternMessage(2, 16)));
}

TEST(MeshConnectionTest, ExtractConnectionlessMessageFindsTheFirstCarriedMessage) {
  const uint32_t word = kMeshProtocolWord;
  // The writer is a plain function pointer, so the word is passed in as an argument and each entry
  // lays out its own header bits.
  struct Case {
    const char* name;
    void (*write)(CMessageWriter& w, uint32_t word);
    bool breakChecksum;
    bool found;
  };
  const Case cases[] = {
      {"ack kind 0 with mask, ping and pong, then unreliable",
       [](CMessageWriter& w, uint32_t word) {
         // A full ack: presence bit, kind 0, a 13-bit number near its maximum of 8191, the mask
         // flag and an 8-bit mask. The finder must step over all 24 bits, then over ping and pong
         // of 33 bits each, to reach the messages.
         w.WriteBits(1, 1), w.WriteBits(0, 1), w.WriteBits(8190, 13), w.WriteBits(1, 1), w.WriteBits(0xA5, 8);
         w.WriteBits(1, 1), w.WriteBits(123, 32), w.WriteBits(1, 1), w.WriteBits(456, 32);
         w.WriteBits(0, 1);
         WriteUnreliable(w, {WordMessage(word, 20), PatternMessage(9, 30)});
       },
       false, true},
      {"ack kind 0 without mask",
       [](CMessageWriter& w, uint32_t word) {
         w.WriteBits(1, 1), w.WriteBits(0, 1), w.WriteBits(5, 13), w.WriteBits(0, 1);
         w.WriteBits(0, 3);
         WriteUnreliable(w, {WordMessage(word, 1)});
       },
       false, true},
      {"ack kind 1 has no reason byte",
       [](CMessageWriter& w, uint32_t word) {
         // Kind 1 ends after two bits. A finder that expected another byte here would read
         // everything behind it eight bits off.
         w.WriteBits(1, 1), w.WriteBits(1, 1);
         w.WriteBits(0, 3);
         WriteUnreliable(w, {WordMessage(word, 0)});
       },
       false, true},
      {"empty reliable node is passed over",
       [](CMessageWriter& w, uint32_t word) {
         w.WriteBits(0, 3);
         w.WriteBits(1, 1), w.WriteBits(77, 13), w.WriteBits(0, 1);
         // Each reliable message is a length code, its bits, and a flag telling whether another
         // one follows. Both messages here are empty, so the finder has to carry on into the
         // unreliable section.
         WriteLengthCode(0, w), w.WriteBits(1, 1), WriteLengthCode(0, w), w.WriteBits(0, 1);
         WriteUnreliable(w, {WordMessage(word, 8)});
       },
       false, true},
      {"non-empty reliable message is the answer",
       [](CMessageWriter& w, uint32_t word) {
         w.WriteBits(0, 3);
         w.WriteBits(1, 1), w.WriteBits(77, 13), w.WriteBits(0, 1);
         WriteLengthCode(0, w), w.WriteBits(1, 1);
         CMessageReader m = WordMessage(word, 12);
         WriteLengthCode(m.GetLength(), w), w.WriteMessage(m), w.WriteBits(0, 1);
         // No unreliable section follows, so the answer can only come from the second reliable
         // message.
         w.WriteBits(0, 1);
       },
       false, true},
      {"bad checksum",
       [](CMessageWriter& w, uint32_t word) {
         w.WriteBits(0, 4);
         WriteUnreliable(w, {WordMessage(word, 8)});
       },
       true, false},
      {"no message at all",
       [](CMessageWriter& w, uint32_t) {
         w.WriteBits(1, 1), w.WriteBits(0, 1), w.WriteBits(5, 13), w.WriteBits(0, 1);
         // Clears ping, pong, reliable node and the unreliable section, which leaves only the ack.
         w.WriteBits(0, 4);
       },
       false, false},
      {"only a zero-length unreliable message",
       [](CMessageWriter& w, uint32_t) {
         w.WriteBits(0, 4);
         WriteUnreliable(w, {CMessageReader()});
       },
       false, false},
      {"unreliable length past the end",
       [](CMessageWriter& w, uint32_t) {
         w.WriteBits(0, 4), w.WriteBits(1, 1);
         // Claims 500 bits but supplies only 16, so the length has to be checked against what is
         // left before anything is read.
         WriteLengthCode(500, w), w.WriteBits(0xFFFF, 16);
       },
       false, false},
      {"ping cut short",
       [](CMessageWriter& w, uint32_t) { w.WriteBits(0, 1), w.WriteBits(1, 1), w.WriteBits(3, 10); }, false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMessageWriter w;
    c.write(w, word);
    std::vector<uint8_t> bytes = EncodeDatagram(w);
    // Flips one bit after encoding, so the layout stays valid and only the checksum can reject the
    // datagram.
    if (c.breakChecksum) bytes[0] ^= 0x40;
    CMessageReader found = ExtractConnectionlessMessage(ReaderOver(bytes));
    if (!c.found) {
      // An empty reader is how the finder reports that there is nothing to return.
      EXPECT_TRUE(found.IsEmpty());
      continue;
    }
    ASSERT_GE(found.GetLength(), 32u);
    // The reader must come back at the start of the message, so the caller can read the word
    // itself.
    EXPECT_EQ(found.GetPosition(), 0u);
    EXPECT_EQ(found.ReadBits(32), word);
  }
}

TEST(MeshConnectionTest, PeerToPeerConnectionWithoutOnlineServiceIsNeverConnected) {
  CVirtualClock clock;
  MeshTransport transport;
  transport.net.clock = &clock;
  ConnectionRef connection = MakeConnection(0, 3, false, transport);
  connection->SetRemoteAddress(MeshAddress::FromU64(0x0110000100000042ull));
  EXPECT_TRUE(connection->Open(0, nullptr));  // the id is valid
  // A successful Open is not the same as being connected, and the calls below have to cope with
  // that even though a message is waiting to be sent.
  EXPECT_FALSE(connection->IsConnected());
  connection->QueueMessage(PatternMessage(1, 10), true);
  EXPECT_FALSE(connection->SendPending());
  connection->Update();
  CMessageReader datagram;
  MeshAddress sender;
  EXPECT_FALSE(connection->ReadPacket(&datagram, &sender));
}

TEST(MeshConnectionTest, SocketClosesWithItsLastReference) {
  CVirtualClock clock;
  CSimulatedNetwork network(clock, 3);
  MeshTransport transport;
  transport.net.clock = &clock;
  transport.net.sockets = &network;
  ConnectionRef owner = MakeConnection(0, 0, true, transport);
  uint16_t port = 0;
  // Port 0 asks for any free port, and the one chosen comes back through the pointer. The rival
  // needs it later.
  ASSERT_TRUE(owner->Open(0, &port));
  EXPECT_NE(port, 0);
  ConnectionRef sharer = MakeConnection(0, 0, true, transport);
  EXPECT_FALSE(sharer->IsConnected());
  // Taking the holder is enough to become connected; sharer never calls Open.
  sharer->ShareSocket(owner->GetSocketHolder());
  EXPECT_TRUE(sharer->IsConnected());
  // Drops one of the two references. The socket has to stay open, because sharer still holds the
  // other.
  owner.reset();
  EXPECT_TRUE(sharer->IsConnected());
  // The port is still taken while the shared socket lives, and free once it is closed.
  ConnectionRef rival = MakeConnection(0, 0, true, transport);
  EXPECT_FALSE(rival->Open(port, nullptr));
  // Releases the last reference, which closes the socket and frees the port. The same rival object
  // that was refused can then bind it.
  sharer->Close();
  EXPECT_FALSE(sharer->IsConnected());
  EXPECT_FALSE(sharer->SendPending());
  EXPECT_TRUE(rival->Open(port, nullptr));
}

TEST(MeshConnectionTest, SocketKindAddressIgnoresPaddingBits) {
  CVirtualClock clock;
  MeshTransport transport;
  transport.net.clock = &clock;
  ConnectionRef connection = MakeConnection(0, 0, true, transport);
  // The port sits in the low 16 bits, and the high 16 are filled with junk on purpose. A
  // comparison of the full 32-bit values would fail against the address built by FromSocket.
  connection->SetRemoteAddress(MeshAddress{0x7f000001, 0xBEEF0000u | 4000});
  EXPECT_TRUE(connection->MatchesAddress(MeshAddress::FromSocket(0x7f000001, 4000)));
}

}  // namespace
}  // namespace qv::testing_mesh
