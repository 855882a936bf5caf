// Every record decoder of the replication batch fed arbitrary bits. Byte 0 picks the decoder
// (or a whole batch), byte 1 the object context of update records; the rest are the bits. A
// record the decoder accepts must encode back to exactly the bits it consumed.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/net/message/Message.h"
#include "engine/net/replication/format/ReplicationFormat.h"

namespace qv {
namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The bits of `source` in [start, end) equal what `writer` holds.
void CheckSameBits(const CMessageReader& source, uint32_t start, uint32_t end, CMessageWriter& writer) {
  CMessageReader encoded(writer);
  // Comparing lengths first catches an encoding that is longer or shorter but agrees on the common
  // bits.
  Check(encoded.GetLength() == end - start);
  // A separate reader over the range leaves the caller's position alone, so decoding can go on
  // after the check.
  CMessageReader original;
  original.InitRange(source, start, end - start);
  original.Seek(0);
  while (original.GetBitsLeft() > 0) {
    // The last step takes what remains: 70 bits are compared as 32, 32 and 6.
    const uint32_t n = original.GetBitsLeft() < 32 ? original.GetBitsLeft() : 32;
    Check(original.ReadBits(n) == encoded.ReadBits(n));
  }
}

// The kind comes from the whole byte and the flags from single bits: 13 gives kind 1, remote and
// yaw set, compression left on. The two lowest bits add 0 to 3, so every kind can occur with every
// set of flags.
ObjectUpdateDecodeContext ContextFrom(uint8_t byte) {
  ObjectUpdateDecodeContext context;
  context.objectKind = static_cast<uint8_t>(byte % 3);
  context.remote = (byte & 0x4) != 0;
  context.engineFlags = ((byte & 0x8) != 0 ? kReplEngineFlagYaw : 0u) |
                        ((byte & 0x10) != 0 ? kReplEngineFlagNoCompression : 0u);
  return context;
}

ObjectUpdateEncodeContext EncodeContextFrom(const ObjectUpdateDecodeContext& c) {
  // The initialiser is positional. The values must match those used for decoding, or the encoder
  // could lay out the same update differently and fail the comparison.
  return {c.objectKind, c.engineFlags, c.remote};
}

// Decodes one record, encodes it again and compares the bits. False means the decoder refused the
// input, which is a normal outcome, but the caller must then stop, since the reader may not be at
// a record boundary.
template <typename Record, typename Decode, typename Encode>
bool RoundTrip(CMessageReader& reader, Decode decode, Encode encode) {
  const uint32_t start = reader.GetPosition();
  // Zeroed first, so a field the decoder leaves unset has a fixed value when the encoder reads it.
  Record record{};
  if (!decode(reader, record)) return false;
  CMessageWriter writer;
  encode(writer, record);
  CheckSameBits(reader, start, reader.GetPosition(), writer);
  return true;
}

bool Number(CMessageReader& reader, bool (*decode)(CMessageReader&, uint32_t&),
            void (*encode)(CMessageWriter&, uint32_t)) {
  return RoundTrip<uint32_t>(reader, decode, encode);
}

bool ObjectUpdate(CMessageReader& reader, const ObjectUpdateDecodeContext& context) {
  // RoundTrip passes only a stream and a record, so the lambdas carry the context to both
  // directions.
  return RoundTrip<ReplObjectUpdate>(
      reader, [&](CMessageReader& r, ReplObjectUpdate& u) { return DecodeObjectUpdate(r, context, u); },
      [&](CMessageWriter& w, const ReplObjectUpdate& u) {
        EncodeObjectUpdate(w, EncodeContextFrom(context), u);
      });
}

// Reads the head, then the creation record, then a first update. The head is checked on its own
// because its kind decides what follows.
bool Creation(CMessageReader& reader, const ObjectUpdateDecodeContext& base) {
  const uint32_t headStart = reader.GetPosition();
  CreationHead head;
  if (!DecodeCreationHead(reader, head)) return false;
  CMessageWriter headBits;
  EncodeCreationHead(headBits, head);
  CheckSameBits(reader, headStart, reader.GetPosition(), headBits);
  if (head.kind == kReplHandleKindRigidBody) {
    // The body's state follows, in the body's own format (fuzzed with the body): the batch cannot
    // be followed past it here.
    RoundTrip<RigidBodyCreationRecord>(reader, DecodeRigidBodyCreation, EncodeRigidBodyCreation);
    return false;
  }
  const uint32_t start = reader.GetPosition();
  ObjectCreationRecord record;
  if (!DecodeObjectCreation(reader, record)) return false;
  CMessageWriter writer;
  EncodeObjectCreation(writer, record);  // game data (none here) are the game module's
  CheckSameBits(reader, start, reader.GetPosition(), writer);
  ObjectUpdateDecodeContext context = base;
  // The update after a creation is read with the kind the record just declared and with no engine
  // flags; only the remote setting still comes from the context byte.
  context.objectKind = record.objectKind;
  context.engineFlags = 0;
  return ObjectUpdate(reader, context);
}

// A whole batch, as a client walks it (updates use the context byte for every handle).
void Batch(CMessageReader& reader, const ObjectUpdateDecodeContext& context) {
  // Reads records until a marker says there are no more, so an empty section is a single marker.
  // Each record call must end exactly where the next marker starts, and any refusal ends the
  // section with false.
  auto section = [&](auto&& record) {
    for (;;) {
      bool more = false;
      if (!ReadRecordMarker(reader, more)) return false;
      if (!more) return true;
      if (!record()) return false;
    }
  };
  // The && chain fixes the order of the sections and stops at the first failure, after which the
  // reader's position means nothing to later sections. The result is dropped because a refused
  // batch is a valid end.
  static_cast<void>(
      section([&] { return Number(reader, DecodeObjectRemoval, EncodeObjectRemoval); }) &&
      section([&] { return Number(reader, DecodeWorldRemoval, EncodeWorldRemoval); }) &&
      section([&] { return Number(reader, DecodeBundleRemoval, EncodeBundleRemoval); }) && section([&] {
        return RoundTrip<BundleAdditionRecord>(reader, DecodeBundleAddition, EncodeBundleAddition);
      }) &&
      section(
          [&] { return RoundTrip<WorldAdditionRecord>(reader, DecodeWorldAddition, EncodeWorldAddition); }) &&
      section([&] { return Number(reader, DecodeWorldUpdate, EncodeWorldUpdate); }) &&
      section([&] { return Creation(reader, context); }) && section([&] {
        return Number(reader, DecodeUpdateHead, EncodeUpdateHead) && ObjectUpdate(reader, context);
      }));
}

}  // namespace
}  // namespace qv

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qv;
  if (size < 2) return 0;
  CMessageReader reader;
  reader.InitFromBytes(data + 2, static_cast<uint32_t>(size - 2));
  const ObjectUpdateDecodeContext context = ContextFrom(data[1]);
  // Values 9 and 11 have no case of their own and fall to the default, so whole batches get two of
  // the twelve choices. Return values are ignored: only an accepted record that encodes back
  // differently aborts.
  switch (data[0] % 12) {
    case 0:
      Number(reader, DecodeObjectRemoval, EncodeObjectRemoval);
      break;
    case 1:
      Number(reader, DecodeWorldRemoval, EncodeWorldRemoval);
      break;
    case 2:
      Number(reader, DecodeBundleRemoval, EncodeBundleRemoval);
      break;
    case 3:
      RoundTrip<BundleAdditionRecord>(reader, DecodeBundleAddition, EncodeBundleAddition);
      break;
    case 4:
      RoundTrip<WorldAdditionRecord>(reader, DecodeWorldAddition, EncodeWorldAddition);
      break;
    case 5:
      Number(reader, DecodeWorldUpdate, EncodeWorldUpdate);
      break;
    case 6:
      Creation(reader, context);
      break;
    case 7:
      ObjectUpdate(reader, context);
      break;
    case 8:
      RoundTrip<RigidBodyCreationRecord>(reader, DecodeRigidBodyCreation, EncodeRigidBodyCreation);
      break;
    case 10: {
      uint32_t value = 0;
      const uint32_t start = reader.GetPosition();
      // If a number can be spelled in several ways, only the spelling WritePackedUInt produces may
      // be accepted here, or the comparison fails.
      if (ReadCheckedPackedUInt(reader, value)) {
        CMessageWriter writer;
        WritePackedUInt(value, writer);
        CheckSameBits(reader, start, reader.GetPosition(), writer);
      }
      break;
    }
    default:
      Batch(reader, context);
      break;
  }
  return 0;
}
