// Object and client references that name nothing any more, or come from the wire out of range.
#include <gtest/gtest.h>

#include <functional>

#include "engine/net/netmessage/SaveObjectIndex.h"
#include "tests/net/netmessage/NetMessageTestKinds.h"

namespace qv::test {
namespace {

// Checks what a read message returns for a reference that cannot be resolved, and that it still
// consumes the reference's full width. Messages are either written through the normal calls or
// laid out bit by bit with ReadOver; a test may change the registered stub tables between writing
// and reading, so the lookup fails at read time. Most checks pair the returned pointer with the
// bit position or a following value, because a null result that left the reader misplaced would
// corrupt each later field. The fixture's world registers the tables for the length of one test.
class NetMessageReferences : public ::testing::Test {
 protected:
  // A server message holding a reference to `replicated` and then a marker byte.
  MessageRef<CNetMessageRead> ServerReferenceThenMarker() {
    MessageRef<CNetMessageWrite> out = Hold(CreateServerWriteMessage());
    out->WriteObject(&world.replicated);
    // The marker follows the reference directly, so reading 0x5A back shows that the failed lookup
    // stopped at the right bit.
    out->WriteBits(0x5A, 8);
    // CreateReadMessage hands over a reference the caller already owns, so it is wrapped directly;
    // going through Hold would add a second one that nothing releases.
    return MessageRef<CNetMessageRead>(out->CreateReadMessage());
  }

  ReferenceWorld world;
};

TEST_F(NetMessageReferences, ServerReferenceToAReleasedHandleIsConsumedAndNull) {
  MessageRef<CNetMessageRead> in = ServerReferenceThenMarker();
  // The entry stays in place and its serial still matches the written 0x1234, so only the cleared
  // live flag can make the lookup fail.
  world.tables.serverHandles.entries[300].live = false;
  EXPECT_EQ(in->ReadObject(), nullptr);
  EXPECT_EQ(in->Tell(), 2u + 14u + 16u);  // kind, packed handle, serial
  EXPECT_EQ(in->ReadBits(8), 0x5Au);
}

TEST_F(NetMessageReferences, ServerReferenceToAReusedHandleIsNull) {
  MessageRef<CNetMessageRead> in = ServerReferenceThenMarker();
  CEngineObject newcomer;
  // The handle is live again but belongs to another object. The message carries serial 0x1234 and
  // the table now holds 0x1235, so the reader must return null and not the newcomer.
  world.tables.serverHandles.entries[300] = {&newcomer, 0x1235, true};
  EXPECT_EQ(in->ReadObject(), nullptr);
  EXPECT_EQ(in->ReadBits(8), 0x5Au);
}

TEST_F(NetMessageReferences, ObjectReferenceCasesFromTheWire) {
  // Both entries are live and carry serial 0xFFFF, so a plain table lookup would find
  // `replicated`. The null expected below therefore has to come from the reader treating 0xFFFF as
  // no reference, once as handle and once as serial.
  world.tables.clientHandles.entries[0xFFFF] = {&world.replicated, 0xFFFF, true};
  world.tables.clientHandles.entries[9] = {&world.replicated, 0xFFFF, true};
  struct Case {
    const char* name;
    Kind kind;
    // Passed to SetOwner before the read. In the client slot cases 0 selects the slot's first
    // object and 1 its second.
    uint32_t owner;
    std::function<void(CMessageWriter&)> bits;
    CEngineObject* expected;
    // Bits the reader must have advanced by, whether or not an object was found.
    uint32_t consumed;
  };
  // A 2-bit kind comes first for server and client messages, while a save reference is a bare 16
  // bits. The slot table has two entries, so index 1 is the last valid one and 2 the first beyond
  // it. Kind 3 has no payload, hence 2 bits consumed.
  const Case cases[] = {
      {"server kind 2 is consumed", Kind::kServer, 2, [](auto& w) { w.WriteBits(2, 2), w.WriteBits(1, 16); },
       nullptr, 18},
      {"server kind 3", Kind::kServer, 2, [](auto& w) { w.WriteBits(3, 2); }, nullptr, 2},
      {"client slot, owner 0: first", Kind::kClient, 0,
       [](auto& w) { w.WriteBits(2, 2), w.WriteBits(1, 16); }, &world.serverTwin, 18},
      {"client slot, owner 1: second", Kind::kClient, 1,
       [](auto& w) { w.WriteBits(2, 2), w.WriteBits(1, 16); }, &world.clientOnly, 18},
      {"client slot 0xFFFF", Kind::kClient, 1, [](auto& w) { w.WriteBits(2, 2), w.WriteBits(0xFFFF, 16); },
       nullptr, 18},
      {"client slot beyond the table", Kind::kClient, 1,
       [](auto& w) { w.WriteBits(2, 2), w.WriteBits(2, 16); }, nullptr, 18},
      {"client slot far beyond the table", Kind::kClient, 0,
       [](auto& w) { w.WriteBits(2, 2), w.WriteBits(0xFFFE, 16); }, nullptr, 18},
      {"client kind 3", Kind::kClient, 1, [](auto& w) { w.WriteBits(3, 2); }, nullptr, 2},
      {"client handle 0xFFFF", Kind::kClient, 1,
       [](auto& w) {
         w.WriteBits(1, 2);
         WritePackedUInt(0xFFFF, w);
         w.WriteBits(0xFFFF, 16);
       },
       nullptr, 2 + 9 + 5 + 3 + 3 + 16},
      {"client serial 0xFFFF", Kind::kClient, 1,
       [](auto& w) {
         w.WriteBits(1, 2);
         WritePackedUInt(9, w);
         w.WriteBits(0xFFFF, 16);
       },
       nullptr, 2 + 9 + 16},
      {"client stale serial", Kind::kClient, 1,
       [](auto& w) {
         w.WriteBits(1, 2);
         WritePackedUInt(300, w);
         // The client's table holds serial 7 for handle 300, so 8 is a mismatch although the
         // handle itself is known.
         w.WriteBits(8, 16);
       },
       nullptr, 2 + 14 + 16},
      {"save id 0xFFFF", Kind::kSave, 2, [](auto& w) { w.WriteBits(0xFFFF, 16); }, nullptr, 16},
      {"save unknown id", Kind::kSave, 2, [](auto& w) { w.WriteBits(43, 16); }, nullptr, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageRef<CNetMessageRead> in = ReadOver(c.kind, c.bits);
    in->SetOwner(c.owner);
    EXPECT_EQ(in->ReadObject(), c.expected);
    EXPECT_EQ(in->Tell(), c.consumed);
  }
}

TEST_F(NetMessageReferences, WithoutRegisteredTablesReferencesAreNoneAndNull) {
  // Declared outside the block so that the read message outlives the writer it came from.
  MessageRef<CNetMessageRead> in;
  {
    // Writing with the tables, reading after they are gone.
    MessageRef<CNetMessageWrite> out = Hold(CreateServerWriteMessage());
    out->WriteObject(&world.replicated);
    out->WriteClientRef(AsRecord(&world.client));
    in = MessageRef<CNetMessageRead>(out->CreateReadMessage());
  }
  // The setters return the table that was registered, which is kept to be put back at the end of
  // the test.
  INetHandleTable* handles = SetServerHandleTable(nullptr);
  INetClientTable* clients = SetServerClientTable(nullptr);
  EXPECT_EQ(in->ReadObject(), nullptr);
  EXPECT_EQ(in->ReadClientRef(), nullptr);
  // Both fields were consumed in full even though neither could be looked up.
  EXPECT_TRUE(in->AtEnd());

  MessageRef<CNetMessageWrite> out = Hold(CreateServerWriteMessage());
  out->WriteObject(&world.replicated);
  out->WriteClientRef(AsRecord(&world.client));
  MessageRef<CNetMessageRead> none(out->CreateReadMessage());
  // With no handle table the writer cannot get a serial and writes kind 0 alone, so the client id
  // follows after just 2 bits.
  EXPECT_EQ(none->ReadBits(2), 0u);
  // The client reference becomes 32 set bits instead of id 77.
  EXPECT_EQ(none->ReadBits(32), 0xFFFFFFFFu);
  SetServerHandleTable(handles);
  SetServerClientTable(clients);
}

// A save's index: its objects in order.
class ListedIndex final : public ISaveObjectIndex {
 public:
  explicit ListedIndex(std::vector<CEngineObject*> objects) : objects_(std::move(objects)) {}
  // An object's position in the list is its index. Null and unlisted objects give
  // kNoSaveObjectIndex.
  uint16_t IndexOf(const CEngineObject* object) const override {
    for (size_t i = 0; i < objects_.size(); ++i) {
      if (objects_[i] == object) return static_cast<uint16_t>(i);
    }
    return kNoSaveObjectIndex;
  }
  CEngineObject* ObjectAt(uint16_t index) const override {
    return index < objects_.size() ? objects_[index] : nullptr;
  }

 private:
  // Not owned; the objects must outlive the index.
  std::vector<CEngineObject*> objects_;
};

TEST_F(NetMessageReferences, SaveReferencesAreIndicesOnlyWhileAScopeIsInstalled) {
  // The 16 bits a save message writes for `object`, and what reading them back gives.
  const auto roundTrip = [](CEngineObject* object, CEngineObject** readBack) {
    MessageRef<CNetMessageWrite> out = Hold(CreateSaveWriteMessage());
    out->WriteObject(object);
    MessageRef<CNetMessageRead> in(out->CreateReadMessage());
    // Peeking leaves the position alone, so ReadObject below starts on the same 16 bits.
    const uint32_t bits = in->PeekBits(16);
    *readBack = in->ReadObject();
    return bits;
  };
  CEngineObject unsaved;
  CEngineObject* back = nullptr;
  // `replicated` is 1 in the outer index and 0 in the inner one, so the written bits tell which
  // index was used.
  ListedIndex outer({&world.clientOnly, &world.replicated});
  ListedIndex inner({&world.replicated});
  {
    CSaveObjectIndexScope outerScope(&outer);
    EXPECT_EQ(roundTrip(&world.replicated, &back), 1u);
    EXPECT_EQ(back, &world.replicated);
    EXPECT_EQ(roundTrip(&unsaved, &back), 0xFFFFu);
    EXPECT_EQ(back, nullptr);
    EXPECT_EQ(roundTrip(nullptr, &back), 0xFFFFu);
    {
      // The inner scope replaces the outer index and does not add to it: `clientOnly` is missing
      // from the inner list and is written as 0xFFFF.
      CSaveObjectIndexScope innerScope(&inner);
      EXPECT_EQ(roundTrip(&world.replicated, &back), 0u);
      EXPECT_EQ(roundTrip(&world.clientOnly, &back), 0xFFFFu);
    }
    // Leaving the inner scope brings the outer index back, where `clientOnly` is 0.
    EXPECT_EQ(roundTrip(&world.clientOnly, &back), 0u);
    EXPECT_EQ(back, &world.clientOnly);
    // An index beyond the save's objects names nothing.
    MessageRef<CNetMessageRead> far = ReadOver(Kind::kSave, [](CMessageWriter& w) { w.WriteBits(2, 16); });
    EXPECT_EQ(far->ReadObject(), nullptr);
  }
  EXPECT_EQ(GetSaveObjectIndex(), nullptr);
  // With no index installed the object's own id, 42, is written and resolved through the world
  // object table.
  EXPECT_EQ(roundTrip(&world.replicated, &back), world.replicated.objectId);
  EXPECT_EQ(back, &world.replicated);
}

TEST_F(NetMessageReferences, UnknownClientIdIsNull) {
  // The only registered client has id 77.
  MessageRef<CNetMessageRead> in = ReadOver(Kind::kClient, [](CMessageWriter& w) { w.WriteBits(78, 32); });
  EXPECT_EQ(in->ReadClientRef(), nullptr);
  EXPECT_EQ(in->Tell(), 32u);
}

}  // namespace
}  // namespace qv::test
