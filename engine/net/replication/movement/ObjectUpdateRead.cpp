// The client's reader of object update records: one parser for decoding and for skipping, so a
// record the client cannot use consumes exactly the bits a decoded one would.
#include "engine/net/netmessage/NetMessageFormats.h"
#include "engine/net/replication/movement/BitFields.h"
#include "engine/net/replication/movement/ObjectUpdates.h"

namespace qv {
namespace {

using movement_detail::CheckedBits;

// Truncation is tested before finiteness, so a record that is both cut short and holds a NaN
// reports Truncated. One call after a group of reads covers the whole group.
MovementReadStatus Finish(const CheckedBits& bits) {
  if (!bits.Ok()) return MovementReadStatus::Truncated;
  if (!bits.Finite()) return MovementReadStatus::NonFiniteFloat;
  return MovementReadStatus::Ok;
}

// Trackers go to `out` when given, else they are only consumed.
MovementReadStatus ParseTrackerList(CheckedBits& bits, std::vector<TrackerRecord>* out) {
  if (out) out->clear();
  bool first = true;
  uint32_t count = 0;
  while (bits.ReadFlag()) {
    // The limit is tested after the continuation bit, so 256 trackers followed by a 0 bit pass,
    // while the 1 bit that announces a 257th fails before any of its fields are read.
    if (count == kMaxTrackerRecords) return MovementReadStatus::TooManyTrackers;
    ++count;
    TrackerRecord t;
    t.restartBlend = bits.ReadFlag();
    t.explicitLooping = bits.ReadFlag();
    t.animation = bits.Read(32);
    // With the form bit clear there is no looping bit on the wire; reading one anyway would shift
    // every later field by one bit.
    t.looping = t.explicitLooping ? bits.ReadFlag() : true;
    t.playing = bits.ReadFlag();
    t.timeWidthCode = static_cast<uint8_t>(bits.Read(2));
    // The width code has to come first because it sets how many bits the time takes: with code 1 a
    // time of 500 ms occupies 10 bits.
    t.timeMs = bits.Read(TrackerTimeWidthBits(t.timeWidthCode));
    // The first tracker has neither id nor blend slot on the wire and keeps the defaults, id 255
    // and slot 0.
    if (!first) {
      t.id = static_cast<uint8_t>(bits.Read(8));
      t.blendSlotWide = bits.ReadFlag();
      t.blendSlot = static_cast<uint8_t>(bits.Read(t.blendSlotWide ? 8 : 3));
    }
    t.hasRate = bits.ReadFlag();
    if (t.hasRate) t.rate = bits.ReadFloat();
    t.hasWeight = bits.ReadFlag();
    if (t.hasWeight) t.weight = bits.ReadFloat();
    // Stop at the first fault: a truncated stream would otherwise read zeros to the end.
    const MovementReadStatus status = Finish(bits);
    if (status != MovementReadStatus::Ok) return status;
    if (out) out->push_back(t);
    first = false;
  }
  return Finish(bits);
}

// A reused `out` keeps the position, heading and rotation of an earlier record when this mask
// leaves them out, so callers must look at `fields` before using them. Trackers and user value are
// reset here, but not when an earlier group has already failed.
MovementReadStatus ParseBody(CMessageReader& reader, RotationEncoding encoding, ObjectUpdateRecord* out) {
  CheckedBits bits(reader);
  ObjectUpdateRecord scratch;  // holds the scalar fields while skipping; trackers are not kept
  ObjectUpdateRecord& record = out ? *out : scratch;
  record.fields = static_cast<uint8_t>(bits.Read(kUpdateFieldMaskBits));
  if (record.fields & kUpdateFieldPosition) {
    record.position.x = bits.ReadFloat();
    record.position.y = bits.ReadFloat();
    record.position.z = bits.ReadFloat();
  }
  // Heading wins when both rotation bits are set: a mask of 0x0A reads one 8-bit heading and no
  // quaternion. The yaw is also decoded into `rotation`, so users of the record find a full
  // rotation in either form.
  if (record.fields & kUpdateFieldHeading) {
    record.heading = static_cast<int8_t>(bits.Read(8));
    record.rotation = DecodeYaw(record.heading);
  } else if (record.fields & kUpdateFieldRotation) {
    if (encoding == RotationEncoding::Compressed) {
      record.compressedRotation = {};
      // The first byte is read alone because the size, 3 or 6 bytes, is worked out from it. The
      // array is cleared beforehand, so bytes beyond that size stay zero.
      record.compressedRotation[0] = static_cast<int8_t>(bits.Read(8));
      const size_t size = CompressedRotationSize(record.compressedRotation);
      for (size_t i = 1; i < size; ++i) record.compressedRotation[i] = static_cast<int8_t>(bits.Read(8));
      // Cut-off bytes are not decompressed; the Finish call below then reports the truncation.
      if (bits.Ok()) {
        CompressedRotation bytes = record.compressedRotation;  // decoding removes the marks in place
        GetNetCompress().DecompressRotation(bytes, record.rotation);
      }
    } else {
      record.rotation.x = bits.ReadFloat();
      record.rotation.y = bits.ReadFloat();
      record.rotation.z = bits.ReadFloat();
      record.rotation.w = bits.ReadFloat();
    }
  }
  MovementReadStatus status = Finish(bits);
  if (status != MovementReadStatus::Ok) return status;
  if (record.fields & kUpdateFieldAnimation) {
    // A null list makes the parser consume the trackers without storing them, which is how a
    // skipped record gets past them.
    status = ParseTrackerList(bits, out ? &out->trackers : nullptr);
    if (status != MovementReadStatus::Ok) return status;
  } else if (out) {
    out->trackers.clear();
  }
  record.userValue = 0;
  record.userValuePieces = 0;
  if (record.fields & kUpdateFieldExtra) {
    while (bits.ReadFlag()) {
      // A 32-bit value has four pieces; a fifth would shift past its width.
      if (record.userValuePieces == kMaxUserValuePieces) return MovementReadStatus::UserValueTooLong;
      // Pieces arrive least significant first: 0x34 then 0x12 gives 0x34 | 0x12 << 8 = 0x1234. The
      // count is kept beside the value because 0x34 followed by a zero piece has the same value as
      // 0x34 alone.
      record.userValue |= bits.Read(8) << (8u * record.userValuePieces);
      ++record.userValuePieces;
    }
  }
  return Finish(bits);
}

}  // namespace

MovementReadStatus ReadTrackerList(CMessageReader& reader, std::vector<TrackerRecord>& out) {
  CheckedBits bits(reader);
  return ParseTrackerList(bits, &out);
}

MovementReadStatus ReadObjectUpdateBody(CMessageReader& reader, RotationEncoding encoding, uint16_t index,
                                        ObjectUpdateRecord& out) {
  // Set before parsing, so a record that fails halfway still names its object.
  out.index = index;
  return ParseBody(reader, encoding, &out);
}

MovementReadStatus ReadObjectUpdateRecord(CMessageReader& reader, RotationEncoding encoding,
                                          ObjectUpdateRecord& out) {
  // The id is read from the plain reader, not through CheckedBits, so its length is checked by
  // hand. Seeking to the end leaves no stray bits to be taken for another entry.
  if (reader.GetBitsLeft() < 16) {
    reader.Seek(reader.GetLength());
    return MovementReadStatus::Truncated;
  }
  const uint16_t index = static_cast<uint16_t>(reader.ReadBits(16));
  return ReadObjectUpdateBody(reader, encoding, index, out);
}

MovementReadStatus SkipObjectUpdateBody(CMessageReader& reader, RotationEncoding encoding) {
  return ParseBody(reader, encoding, nullptr);
}

}  // namespace qv
