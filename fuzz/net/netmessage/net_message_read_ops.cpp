// Drives CNetMessageRead with a script of operations over arbitrary bits, for every kind, with
// stand-in reference tables.
//
// Input: byte 0 picks the kind (bits 0-1), the owner value (bits 2-3) and how many trailing bits
// to cut from the data (bits 4-6); byte 1 is the script length L; the next L bytes are the script
// (an operation byte, then its argument bytes); the rest is the message data.
//
// Properties checked after every operation: the position stays within the size; peeks leave it
// unchanged and agree with the read that follows; derived messages lie within their source;
// references resolve to nothing or to what the tables hold; vectors from the compressed form and
// rotations are finite; strings stay terminated inside their buffers; copying a message's bits
// into a write message of its kind gives the same bits back.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/net/netmessage/NetMessage.h"
#include "engine/world/object/EngineObject.h"

namespace {

using namespace qv;

// Aborts instead of using assert, so the checks also hold in builds that define NDEBUG.
void Check(bool condition) {
  if (!condition) std::abort();
}

struct StubHandles final : INetHandleTable {
  CEngineObject* object = nullptr;
  CEngineObject* FindObject(uint32_t handle, uint16_t serial) const override {
    // A handle resolves only together with its own serial: handle 7 needs serial 21, and handle
    // 300 fails whatever the serial.
    return handle < 300 && serial == static_cast<uint16_t>(handle * 3) ? object : nullptr;
  }
  bool GetSerial(uint32_t handle, uint16_t& serial) const override {
    // The serial is written even when the handle is out of range, so only the return value tells
    // whether it counts.
    serial = static_cast<uint16_t>(handle * 3);
    return handle < 300;
  }
};

struct StubSlots final : IClientObjectSlots {
  CEngineObject* first = nullptr;
  CEngineObject* second = nullptr;
  uint32_t GetSlotCount() const override { return 4; }
  CEngineObject* GetSlotObject(uint16_t index, bool wantFirst) const override {
    Check(index < 4);  // the message must never ask beyond the table
    // Even slots are empty, so a valid index can still yield null; slots 1 and 3 give one of two
    // distinct objects, chosen by wantFirst.
    return index % 2 == 0 ? nullptr : (wantFirst ? first : second);
  }
  uint16_t GetObjectSlot(const CEngineObject*) const override { return 1; }
};

struct StubClients final : INetClientTable {
  uint32_t storage[2] = {};
  // The storage holds no real client record. Its address serves only as an identity to compare,
  // and must not be dereferenced as a NetClientRecord.
  NetClientRecord* Record(int i) const {
    return reinterpret_cast<NetClientRecord*>(const_cast<uint32_t*>(&storage[i]));
  }
  NetClientRecord* FindClient(uint32_t id) const override {
    if (id == 5) return Record(0);
    // This id has only bit 31 set, so an id that lost its top bit on the way would not match.
    if (id == 0x80000000u) return Record(1);
    return nullptr;
  }
  uint32_t GetClientId(const NetClientRecord*) const override { return 5; }
};

struct StubWorld final : IServerWorldObjects {
  CEngineObject* object = nullptr;
  // Ids 0, 7, 14 and so on find the object; the others find nothing, so both outcomes are easy to
  // reach.
  CEngineObject* FindObjectById(uint16_t id) const override { return id % 7 == 0 ? object : nullptr; }
};

// Owns everything a reference read can resolve to. The constructor installs raw pointers to its
// members as the engine's tables, so a Fixture must neither move nor die while messages are being
// read.
struct Fixture {
  CEngineObject objects[3];
  StubHandles serverHandles;
  StubHandles clientHandles;
  StubSlots slots;
  StubClients serverClients;
  StubClients clientClients;
  StubWorld world;
  uint8_t records[4 * kNetRecordSize] = {};
  NetRecordTable recordTable;

  Fixture() {
    serverHandles.object = &objects[0];
    clientHandles.object = &objects[0];
    slots.first = &objects[1];
    slots.second = &objects[2];
    world.object = &objects[0];
    const uint32_t ids[4] = {1, 2, 0x7FFFFFFF, 0xFFFFFFFF};
    // Only the id field of each record is filled and the rest stays zero. memcpy avoids assuming
    // that the byte array is aligned for a 32-bit write.
    for (int i = 0; i < 4; ++i) std::memcpy(records + i * kNetRecordSize + kNetRecordIdOffset, &ids[i], 4);
    recordTable.count = 4;
    recordTable.records = records;
    SetServerHandleTable(&serverHandles);
    SetClientHandleTable(&clientHandles);
    SetClientObjectSlots(&slots);
    SetServerClientTable(&serverClients);
    SetClientClientTable(&clientClients);
    SetServerWorldObjects(&world);
  }

  bool IsKnownObject(const CEngineObject* o) const {
    return o == nullptr || o == &objects[0] || o == &objects[1] || o == &objects[2];
  }
  bool IsKnownClient(const NetClientRecord* c) const {
    // The server and client tables have separate storage, and a record from either is accepted
    // whatever the message kind.
    for (const StubClients* t : {&serverClients, &clientClients}) {
      if (c == t->Record(0) || c == t->Record(1)) return true;
    }
    return c == nullptr;
  }
  bool IsKnownRecord(const void* r) const {
    if (r == nullptr) return true;
    const auto* p = static_cast<const uint8_t*>(r);
    // The range test comes first, so the subtraction is done only for pointers inside the array.
    // The remainder then rejects a pointer into the middle of a record.
    return p >= records && p < records + sizeof(records) && (p - records) % kNetRecordSize == 0;
  }
};

Fixture& GetFixture() {
  // Built on the first input and deliberately not deleted, so the installed tables stay valid for
  // all later inputs and through process exit.
  static Fixture* fixture = new Fixture();
  return *fixture;
}

// Script arguments; bytes past the end read as 0.
struct Script {
  const uint8_t* bytes;
  size_t size;
  size_t at = 0;
  bool Done() const { return at >= size; }
  // At the end the position stays put, so Done remains true and an operation cut short runs with
  // zero arguments: a final byte 15 asks for a sub-message of offset 0 and 0 bits.
  uint32_t U8() { return at < size ? bytes[at++] : 0u; }
  uint32_t U16() { return U8() | U8() << 8; }
  uint32_t U32() { return U16() | U16() << 16; }
};

// The new message has no reference yet, so the caller must call AddRef before anything releases
// it.
CNetMessageRead* MakeKind(uint32_t kind, const CMessageReader& reader) {
  switch (kind) {
    case 0:
      return CreatePlainReadMessage(reader);
    case 1:
      return CreateServerReadMessage(reader);
    case 2:
      return CreateClientReadMessage(reader);
    default:
      return CreateSaveReadMessage(reader);
  }
}

// Uses the same numbering as MakeKind, which is what lets CheckCopy pair a read message with a
// write message of its kind.
CNetMessageWrite* MakeWriteKind(uint32_t kind) {
  switch (kind) {
    case 0:
      return CreatePlainWriteMessage();
    case 1:
      return CreateServerWriteMessage();
    case 2:
      return CreateClientWriteMessage();
    default:
      return CreateSaveWriteMessage();
  }
}

void CheckPosition(const CNetMessageRead* m) {
  // Must hold before the next line, whose unsigned subtraction would wrap if the position were
  // past the size.
  Check(m->Tell() <= m->GetSize());
  Check(m->BitsLeft() == m->GetSize() - m->Tell());
  Check(m->AtEnd() == (m->Tell() >= m->GetSize()));
}

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void CheckRotation(const Quaternion& q) {
  Check(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w));
  // This is the squared length, so the tolerance of 1e-3 lets the length itself be off by about
  // 0.0005.
  const float length = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  Check(std::fabs(length - 1.0f) < 1e-3f);
}

// Compares bytes rather than floats, so even 0 and -0 count as different.
void SameRotation(const Quaternion& a, const Quaternion& b) { Check(std::memcmp(&a, &b, sizeof(a)) == 0); }

// The bits of a message copied through a write message of `kind` read back the same.
void CheckCopy(uint32_t kind, CNetMessageRead* m) {
  CNetMessageWrite* out = MakeWriteKind(kind);
  Check(out != nullptr);
  out->AddRef();
  out->WriteMessageRaw(m);
  Check(out->GetSize() == m->GetSize());
  CNetMessageRead* copy = out->CreateReadMessage();
  Check(copy != nullptr && copy->GetSize() == m->GetSize());
  // The walk below moves the message's own position, so it is saved and put back; otherwise the
  // copy check would disturb the operations after it.
  const uint32_t saved = m->Tell();
  m->SeekTo(0);
  while (!m->AtEnd()) Check(m->ReadBits(32) == copy->ReadBits(32));
  m->SeekTo(saved);
  // Released without an AddRef here: CreateReadMessage hands over a reference, while the write
  // message above needed one added.
  copy->Release();
  out->Release();
}

// Bounds the live messages, the first included, since a script of up to 255 bytes could otherwise
// derive one per operation.
constexpr size_t kMaxMessages = 12;

// Keeps a message a derived operation made (one reference), or drops it when the set is full.
void Keep(std::vector<CNetMessageRead*>& messages, CNetMessageRead* made) {
  // Exactly one reference is required because it passes to the set, which gives it back in
  // operation 23 or at the end of the input.
  Check(made != nullptr && made->GetRefCount() == 1);
  CheckPosition(made);
  if (messages.size() < kMaxMessages) {
    messages.push_back(made);
  } else {
    made->Release();
  }
}

// Runs one script step on the current message. Values 0 to 24 have their own case and 25 to 33
// share the default, so 9 of 34 values run the mixed sequence of reads.
void RunOperation(Fixture& f, uint32_t kind, Script& s, std::vector<CNetMessageRead*>& messages,
                  size_t& current) {
  CNetMessageRead* m = messages[current];
  const uint32_t before = m->Tell();
  char text[64];
  char16_t wide[64];
  uint8_t data[260];

  switch (s.U8() % 34) {
    case 0: {
      const uint32_t n = s.U8() % 33;
      const uint32_t peeked = m->PeekBits(n);
      Check(m->Tell() == before);
      Check(m->ReadBits(n) == peeked);
      // A read past the end advances only by what is left: with 5 bits remaining, asking for 12
      // moves the position by 5.
      Check(m->Tell() - before == std::min(n, m->GetSize() - before));
      break;
    }
    case 1: {
      const uint32_t n = s.U8() % 65;
      const uint64_t peeked = m->PeekBits64(n);
      Check(m->Tell() == before);
      Check(m->ReadBits64(n) == peeked);
      break;
    }
    case 2: {
      // Ranges over 0 to 2080 bits, so both an empty read and one that exactly fills the buffer
      // occur.
      const uint32_t bits = s.U16() % (sizeof(data) * 8 + 1);
      uint8_t peeked[sizeof(data)];
      m->PeekData(peeked, bits);
      Check(m->Tell() == before);
      m->ReadData(data, bits);
      // Rounds up to whole bytes, so 13 bits compare 2 bytes. The buffers start uninitialised, so
      // both calls must fill the bytes completely, unused bits included, even when the message
      // runs short.
      Check(std::memcmp(peeked, data, (bits + 7) / 8) == 0);
      break;
    }
    case 3:
      Keep(messages, m->ReadMessage());
      break;
    case 4: {
      CNetMessageRead* peeked = m->PeekMessage();
      Check(m->Tell() == before);
      // The nested message can be no larger than what lies beyond the next 32 bits. In a message
      // of 100 bits at position 20 that is 48; at position 80 the sum is capped at 100 and the
      // bound is 0.
      Check(peeked != nullptr && peeked->GetSize() <= m->GetSize() - std::min(before + 32, m->GetSize()));
      peeked->Release();
      break;
    }
    case 5: {
      const uint32_t size = s.U8() % (sizeof(text) + 1);
      const uint32_t peekedCount = m->PeekString(text, size);
      Check(m->Tell() == before);
      Check(m->ReadString(text, size) == peekedCount);
      // With size 0 there is no room for a terminator, so nothing is required of the buffer.
      if (size > 0) Check(std::memchr(text, 0, size) != nullptr);
      break;
    }
    case 6: {
      const uint32_t size = s.U8() % 65;
      const uint32_t peekedCount = m->PeekWideString(wide, size);
      Check(m->Tell() == before);
      Check(m->ReadWideString(wide, size) == peekedCount);
      // The size counts characters, not bytes. With size 8, a count of 3 needs the terminator at
      // index 3, and a count of 12 needs it at index 7. The size test also keeps size - 1 from
      // wrapping.
      if (size > 0) Check(wide[std::min(peekedCount, size - 1)] == 0);
      break;
    }
    case 7: {
      const Vec3 peeked = m->PeekCompressedVector();
      Check(m->Tell() == before);
      const Vec3 v = m->ReadCompressedVector();
      Check(Finite(v) && Finite(peeked));
      break;
    }
    case 8: {
      const Vec3 peeked = m->PeekVector();
      Check(m->Tell() == before);
      const Vec3 v = m->ReadVector();  // raw floats: any value, compared bit for bit
      Check(std::memcmp(&peeked, &v, sizeof(v)) == 0);
      break;
    }
    case 9: {
      const Quaternion peeked = m->PeekCompressedRotation();
      Check(m->Tell() == before);
      const Quaternion q = m->ReadCompressedRotation();
      CheckRotation(q);
      SameRotation(peeked, q);
      break;
    }
    case 10: {
      CEngineObject* peeked = m->PeekObject();
      Check(m->Tell() == before);
      CEngineObject* object = m->ReadObject();
      Check(peeked == object && f.IsKnownObject(object));
      break;
    }
    case 11: {
      const Quaternion peeked = m->PeekYaw();
      Check(m->Tell() == before);
      const Quaternion q = m->ReadYaw();
      CheckRotation(q);
      SameRotation(peeked, q);
      break;
    }
    case 12: {
      // Half the argument values pass no table at all, which must resolve to null rather than
      // fail.
      const NetRecordTable* table = (s.U8() & 1) != 0 ? &f.recordTable : nullptr;
      Check(f.IsKnownRecord(m->ReadRecordRef(table)));
      break;
    }
    case 13: {
      float yaw = 0.0f;
      float pitch = 0.0f;
      m->ReadCompressedDirection(yaw, pitch);
      // The bounds are pi and pi/2 rounded slightly up, so a result of exactly -pi or -pi/2 passes
      // despite float rounding.
      Check(yaw >= -3.1416f && yaw < 3.1416f && pitch >= -1.5708f && pitch < 1.5708f);
      break;
    }
    case 14:
      Check(f.IsKnownClient(m->ReadClientRef()));
      break;
    case 15: {
      const uint32_t offset = s.U16();
      // The 32-bit form reaches lengths where offset plus length overflows: 10 + 0xFFFFFFFF wraps
      // to 9. The size check below catches a range that was not clamped properly.
      const uint32_t bits = (s.U8() & 1) != 0 ? s.U32() : s.U16();
      CNetMessageRead* sub = m->SubMessage(offset, bits);
      Check(sub != nullptr && sub->GetSize() <= bits && sub->GetSize() <= m->GetSize());
      Check(sub->GetOwner() == m->GetOwner());
      Keep(messages, sub);
      break;
    }
    case 16: {
      const uint32_t offset = s.U16();
      CNetMessageRead* tail = m->SubMessageFrom(offset);
      // The tail's size is exact: offset 30 of 100 bits leaves 70, and an offset at or past the
      // end gives an empty message, not null.
      Check(tail != nullptr && tail->GetSize() == (offset < m->GetSize() ? m->GetSize() - offset : 0));
      Keep(messages, tail);
      break;
    }
    case 17: {
      CNetMessageRead* clone = m->Clone();
      Check(clone != nullptr && clone->Tell() == before && clone->GetSize() == m->GetSize());
      Keep(messages, clone);
      break;
    }
    case 18: {
      CNetMessageRead* made = m->CreateFromReader(m->GetReader(), s.U8() % 3);
      // Unlike the other derived messages this one arrives with no reference, so one is added to
      // meet what Keep requires.
      Check(made != nullptr && made->GetRefCount() == 0);
      made->AddRef();
      Keep(messages, made);
      break;
    }
    case 19:
      // Targets go up to 63 bits past the end, where the position must be clamped. Adding 64 also
      // keeps the divisor from being zero for an empty message.
      m->SeekTo(s.U32() % (m->GetSize() + 64));
      break;
    case 20:
      // The signed cast gives skips from -32768 to 32767, so skipping back past the start is tried
      // too; a position that wrapped there would fail CheckPosition.
      m->Skip(static_cast<int16_t>(s.U16()));
      break;
    case 21:
      m->SetOwner(s.U8() % 3);
      Check(m->GetOwner() <= 2);
      break;
    case 22:
      // The divisor cannot be zero, because the first message is never removed.
      current = s.U8() % messages.size();
      break;
    case 23:
      // Drop the current message (the first one stays).
      if (current != 0) {
        // This gives back the set's only reference, so m must not be used again in this call.
        m->Release();
        messages.erase(messages.begin() + static_cast<ptrdiff_t>(current));
        // The erase shifts later messages down and may leave the old index past the end, so the
        // choice returns to the first message.
        current = 0;
      }
      break;
    case 24:
      CheckCopy(kind, m);
      break;
    default: {
      // Reads of every typed field in a row, as a game handler would.
      m->ReadObject();
      m->ReadCompressedVector();
      m->ReadCompressedRotation();
      m->ReadClientRef();
      m->ReadString(text, sizeof(text));
      CNetMessageRead* nested = m->ReadMessage();
      Check(nested != nullptr);
      CheckPosition(nested);
      // Released rather than kept, so this sequence does not use up places in the set.
      nested->Release();
      break;
    }
  }
  // Looks the message up again instead of using m, which operation 23 may have released. The loop
  // then covers the others, since an operation on one message must not upset those sharing its
  // bits.
  CheckPosition(messages[current]);
  for (CNetMessageRead* message : messages) CheckPosition(message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  Fixture& f = GetFixture();
  const uint32_t kind = data[0] & 3;
  const uint32_t owner = (data[0] >> 2) & 3;
  const uint32_t cut = (data[0] >> 4) & 7;
  // The stated length is capped by what is there: with 10 input bytes, a length of 3 leaves 5
  // bytes of message, and a length of 200 takes all 8 as script.
  const size_t scriptSize = std::min<size_t>(data[1], size - 2);
  Script script{data + 2, scriptSize};
  const uint8_t* bits = data + 2 + scriptSize;
  const size_t bitsSize = size - 2 - scriptSize;

  CMessageReader whole;
  whole.InitFromBytes(bits, static_cast<uint32_t>(bitsSize));
  CMessageReader reader;
  // Cutting 0 to 7 bits gives sizes that are not whole bytes, such as 37 bits from 5 bytes with a
  // cut of 3. The test keeps an empty message from wrapping to a huge length.
  reader.InitRange(whole, 0, whole.GetLength() >= cut ? whole.GetLength() - cut : 0);

  CNetMessageRead* first = MakeKind(kind, reader);
  Check(first != nullptr && first->GetRefCount() == 0 && first->GetOwner() == 2);
  first->AddRef();
  first->SetOwner(owner);
  std::vector<CNetMessageRead*> messages{first};
  size_t current = 0;
  while (!script.Done()) RunOperation(f, kind, script, messages, current);
  // Each message must be down to the set's single reference; a nonzero result means an operation
  // leaked one. The first message goes before those derived from it, so they cannot depend on it
  // staying alive.
  for (CNetMessageRead* m : messages) Check(m->Release() == 0);
  return 0;
}
