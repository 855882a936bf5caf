// Sub-messages, peeks, clones, owners, reference counts and pools.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/net/netmessage/NetMessageTestKinds.h"

namespace qv::test {
namespace {

// 40 bits: 0x12345678 then 0x9A.
void Forty(CMessageWriter& w) {
  // Lower bits come first in the stream, so bit offset 8 starts at the 0x56 of this value, and
  // 0x9A follows its top bits.
  w.WriteBits(0x12345678, 32);
  w.WriteBits(0x9A, 8);
}

TEST(NetMessageSub, RangesAreClampedToTheMessage) {
  struct Case {
    uint32_t offset;
    uint32_t bits;
    uint32_t size;
    uint32_t first32;  // what a 32-bit read gives
  };
  // Offset 30 leaves 40 - 30 = 10 bits: the two top bits of the first value, both 0, with 0x9A
  // above them, which is 0x268. Offset 4 with the largest count must not overflow when the two are
  // added; it gives the 36 bits that are left.
  const Case cases[] = {
      {8, 16, 16, 0x3456},
      {0, 40, 40, 0x12345678},
      {30, 100, 10, 0x9A << 2 | 0},
      {40, 5, 0, 0},
      {100, 5, 0, 0},
      {0, 0, 0, 0},
      {4, 0xFFFFFFFFu, 36, 0xA1234567},
  };
  MessageRef<CNetMessageRead> in = ReadOver(Kind::kPlain, Forty);
  // Any position other than 0 will do: offsets count from the start of the message and not from
  // here, and making sub-messages must leave it at 12.
  in->SeekTo(12);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << "+" << c.bits);
    MessageRef<CNetMessageRead> sub(in->SubMessage(c.offset, c.bits));
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->GetRefCount(), 1u);
    EXPECT_EQ(sub->GetSize(), c.size);
    sub->SeekTo(0);
    EXPECT_EQ(sub->ReadBits(32), c.first32);
    // A read that is longer than the rest stops at the end, and the bits that are not there count
    // as 0.
    EXPECT_EQ(sub->Tell(), c.size < 32 ? c.size : 32);
    sub->Skip(1000);
    EXPECT_TRUE(sub->AtEnd());
    EXPECT_EQ(sub->ReadBits(8), 0u);
  }
  EXPECT_EQ(in->Tell(), 12u);

  MessageRef<CNetMessageRead> tail(in->SubMessageFrom(8));
  EXPECT_EQ(tail->GetSize(), 32u);
  tail->SeekTo(0);
  // Bits 8 to 39: 0x123456 from the first value with 0x9A above it.
  EXPECT_EQ(tail->ReadBits(32), 0x9A123456u);
  // A start beyond the end gives an empty message and not null.
  MessageRef<CNetMessageRead> none(in->SubMessageFrom(41));
  EXPECT_EQ(none->GetSize(), 0u);
}

TEST(NetMessageSub, SubMessagesKeepKindAndOwner) {
  ReferenceWorld world;
  for (Kind kind : {Kind::kServer, Kind::kClient, Kind::kSave}) {
    SCOPED_TRACE(KindName(kind));
    MessageRef<CNetMessageWrite> out = Hold(MakeWriteMessage(kind));
    // The 4 bits in front make the reference start in the middle of a byte, both in the message
    // and in the part cut from it.
    out->WriteBits(3, 4);
    out->WriteObject(&world.replicated);
    MessageRef<CNetMessageRead> in(out->CreateReadMessage());
    in->SetOwner(7);
    MessageRef<CNetMessageRead> sub(in->SubMessageFrom(4));
    EXPECT_EQ(sub->GetOwner(), 7u);
    // Finding the object shows that the part kept its kind, since each kind writes references in
    // its own form.
    EXPECT_EQ(sub->ReadObject(), &world.replicated);
    MessageRef<CNetMessageRead> clone(sub->Clone());
    // The object has been read, so the clone starts at the same place behind it and has to go back
    // to 0 to read it again.
    EXPECT_EQ(clone->Tell(), sub->Tell());
    EXPECT_EQ(clone->GetOwner(), 7u);
    clone->SeekTo(0);
    EXPECT_EQ(clone->ReadObject(), &world.replicated);
  }
}

TEST(NetMessageSub, PlainMessagesHaveNoOwner) {
  MessageRef<CNetMessageRead> in = ReadOver(Kind::kPlain, Forty);
  in->SetOwner(0);
  // A plain message ignores SetOwner and keeps reporting 2, the value that a new read message of
  // the other kinds also starts with.
  EXPECT_EQ(in->GetOwner(), 2u);
  EXPECT_EQ(in->ReadObject(), nullptr);
  EXPECT_EQ(in->ReadClientRef(), nullptr);
  // The failed reference reads must not use up bits, just as a plain message writes none for them.
  EXPECT_EQ(in->Tell(), 0u);
}

TEST(NetMessageSub, CreateFromReaderMakesTheDocumentedKind) {
  ReferenceWorld world;
  MessageRef<CNetMessageWrite> out = Hold(CreateServerWriteMessage());
  out->WriteObject(&world.replicated);
  MessageRef<CNetMessageRead> serverBits(out->CreateReadMessage());

  // A save message hands bits on as a server message: it reads the server reference.
  MessageRef<CNetMessageRead> save = ReadOver(Kind::kSave, [](CMessageWriter&) {});
  MessageRef<CNetMessageRead> made = Hold(save->CreateFromReader(serverBits->GetReader(), 5));
  ASSERT_TRUE(made);
  // The count is 1 only because of Hold. CreateFromReader returns a message with a count of 0,
  // while SubMessage and CreateReadMessage return one that is already counted.
  EXPECT_EQ(made->GetRefCount(), 1u);
  EXPECT_EQ(made->GetOwner(), 5u);
  EXPECT_EQ(made->ReadObject(), &world.replicated);

  // The others make their own kind: a plain message reads no reference.
  MessageRef<CNetMessageRead> plain = ReadOver(Kind::kPlain, [](CMessageWriter&) {});
  MessageRef<CNetMessageRead> plainMade = Hold(plain->CreateFromReader(serverBits->GetReader(), 5));
  EXPECT_EQ(plainMade->ReadObject(), nullptr);
  EXPECT_EQ(plainMade->Tell(), 0u);
}

// Every peek gives what the read then gives, and leaves the position alone.
TEST(NetMessagePeek, PeeksMatchReadsWithoutMoving) {
  ReferenceWorld world;
  for (Kind kind : {Kind::kPlain, Kind::kServer, Kind::kClient, Kind::kSave}) {
    SCOPED_TRACE(KindName(kind));
    MessageRef<CNetMessageWrite> out = Hold(MakeWriteMessage(kind));
    out->WriteBits(0x1234, 16);  // a lead-in, so peeks start mid-word
    // The first argument holds the low 32 bits and the second the 16 bits above them.
    out->WriteBits64(0xDEADBEEF, 0xCAFE, 48);
    out->WriteData("xyz", 24);
    {
      // The inner messages may go at the end of this scope, because WriteMessage has put their
      // bits into the outer one.
      MessageRef<CNetMessageWrite> inner = Hold(MakeWriteMessage(kind));
      inner->WriteBits(0x77, 7);
      MessageRef<CNetMessageRead> innerRead(inner->CreateReadMessage());
      out->WriteMessage(innerRead.get());
    }
    out->WriteString("peek");
    out->WriteWideString(u"peek");
    out->WriteCompressedVector({1.0f, 2.0f, 3.0f});
    out->WriteVector({4.0f, 5.0f, 6.0f});
    out->WriteCompressedRotation({0.1f, 0.7f, 0.1f, 0.7f});
    out->WriteObject(&world.replicated);
    out->WriteYaw({0.0f, 0.38f, 0.0f, 0.92f});
    MessageRef<CNetMessageRead> in(out->CreateReadMessage());
    in->ReadBits(16);

    auto unchanged = [&](uint32_t at) { EXPECT_EQ(in->Tell(), at); };
    uint32_t at = in->Tell();
    // The low 20 bits of 0xDEADBEEF are 0xDBEEF.
    EXPECT_EQ(in->PeekBits(20), 0xDEADBEEF & 0xFFFFF);
    unchanged(at);
    const uint64_t peeked64 = in->PeekBits64(48);
    unchanged(at);
    EXPECT_EQ(in->ReadBits64(48), peeked64);

    at = in->Tell();
    char peekedData[3];
    char data[3];
    in->PeekData(peekedData, 24);
    unchanged(at);
    in->ReadData(data, 24);
    EXPECT_EQ(std::memcmp(peekedData, data, 3), 0);

    at = in->Tell();
    // A peeked nested message is an object of its own with its own count, and stays readable after
    // the outer position has moved on.
    MessageRef<CNetMessageRead> peekedNested(in->PeekMessage());
    unchanged(at);
    MessageRef<CNetMessageRead> nested(in->ReadMessage());
    EXPECT_EQ(peekedNested->GetSize(), 7u);
    EXPECT_EQ(peekedNested->ReadBits(7), nested->ReadBits(7));

    char text[8];
    at = in->Tell();
    // The returned length leaves out the end mark, so it is 4 for "peek" although five characters
    // are stored.
    EXPECT_EQ(in->PeekString(text, sizeof(text)), 4u);
    unchanged(at);
    EXPECT_EQ(in->ReadString(text, sizeof(text)), 4u);
    char16_t wide[8];
    at = in->Tell();
    // The capacity is given in characters and not in bytes.
    EXPECT_EQ(in->PeekWideString(wide, 8), 4u);
    unchanged(at);
    EXPECT_EQ(in->ReadWideString(wide, 8), 4u);

    at = in->Tell();
    const Vec3 pv = in->PeekCompressedVector();
    unchanged(at);
    const Vec3 rv = in->ReadCompressedVector();
    // Exact equality is right here, because both results are decoded from the same bits.
    EXPECT_EQ(pv.x, rv.x);
    EXPECT_EQ(pv.y, rv.y);
    EXPECT_EQ(pv.z, rv.z);
    at = in->Tell();
    const Vec3 pr = in->PeekVector();
    unchanged(at);
    EXPECT_EQ(pr.y, in->ReadVector().y);
    at = in->Tell();
    const Quaternion pq = in->PeekCompressedRotation();
    unchanged(at);
    EXPECT_EQ(pq.w, in->ReadCompressedRotation().w);
    at = in->Tell();
    CEngineObject* po = in->PeekObject();
    unchanged(at);
    EXPECT_EQ(po, in->ReadObject());
    // The plain message has no bits for the object, so both calls give null and the heading
    // follows at once.
    EXPECT_EQ(po, kind == Kind::kPlain ? nullptr : &world.replicated);
    at = in->Tell();
    const Quaternion py = in->PeekYaw();
    unchanged(at);
    EXPECT_EQ(py.y, in->ReadYaw().y);
    // Shows that the reads used exactly what was written; one wrong width above would shift
    // everything after it.
    EXPECT_TRUE(in->AtEnd());
  }
}

TEST(NetMessageLifetime, CountsStartAtZeroAndReleaseFreesAtZero) {
  for (Kind kind : {Kind::kPlain, Kind::kServer, Kind::kClient, Kind::kSave}) {
    SCOPED_TRACE(KindName(kind));
    CNetMessageWrite* out = MakeWriteMessage(kind);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetRefCount(), 0u);
    EXPECT_EQ(out->AddRef(), 1u);
    EXPECT_EQ(out->AddRef(), 2u);
    // DecRef only lowers the count, while Release also frees the message when the count reaches 0.
    EXPECT_EQ(out->DecRef(), 1u);
    out->WriteBits(9, 4);
    CNetMessageRead* in = out->CreateReadMessage();
    // The read message outlives the write message it was made from, so it must not depend on that
    // object for its bits.
    EXPECT_EQ(out->Release(), 0u);  // freed

    EXPECT_EQ(in->GetRefCount(), 1u);
    EXPECT_EQ(in->DecRef(), 0u);  // not freed: still usable
    EXPECT_EQ(in->ReadBits(4), 9u);
    // After DecRef has reached 0 nothing else will free the message, so it has to be done by hand.
    in->Free();

    CMessageReader empty;
    CNetMessageRead* made = MakeReadMessage(kind, empty);
    EXPECT_EQ(made->GetRefCount(), 0u);
    EXPECT_EQ(made->GetOwner(), 2u);
    made->AddRef();
    EXPECT_EQ(made->Release(), 0u);
  }
}

// More messages than a pool chunk holds, freed in a mixed order; ASan reports any leak or reuse
// of freed storage.
TEST(NetMessageLifetime, PooledKindsGrowAndRecycle) {
  // Later rounds take up storage that the earlier ones gave back.
  for (int round = 0; round < 3; ++round) {
    std::vector<CNetMessageRead*> reads;
    std::vector<CNetMessageWrite*> writes;
    for (int i = 0; i < 100; ++i) {
      CNetMessageWrite* out = (i % 2 == 0) ? CreateServerWriteMessage() : CreateClientWriteMessage();
      ASSERT_NE(out, nullptr);
      out->AddRef();
      out->WriteBits(static_cast<uint32_t>(i), 8);
      CMessageReader reader;
      // Even places hold empty messages with a count of 0, which the AddRef below raises to 1. Odd
      // places hold messages from CreateReadMessage, which come with a count of 1.
      reads.push_back(i % 2 == 0 ? CreateServerReadMessage(reader) : CreateClientReadMessage(reader));
      reads.back()->AddRef();
      reads.push_back(out->CreateReadMessage());
      writes.push_back(out);
    }
    // Frees the server messages first and the client messages after them, so each pool gets its
    // storage back separately from the order of creation.
    for (size_t i = 0; i < writes.size(); i += 2) writes[i]->Release();
    for (size_t i = 1; i < writes.size(); i += 2) writes[i]->Release();
    // Entry i belongs to write message i / 2: entry 7 must give 3. The writers are freed by now,
    // so this also shows that the bits survive them.
    for (size_t i = 1; i < reads.size(); i += 2) EXPECT_EQ(reads[i]->ReadBits(8), (i / 2) & 0xFF);
    // Each message has exactly one count left, so this frees them all.
    for (CNetMessageRead* m : reads) m->Release();
  }
}

}  // namespace
}  // namespace qv::test
