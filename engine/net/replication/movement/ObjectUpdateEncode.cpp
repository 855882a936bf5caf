// Exact encoders of the wire structs, and the tracker time widths.
#include <cstddef>

#include "engine/net/replication/movement/BitFields.h"
#include "engine/net/replication/movement/ObjectUpdates.h"

namespace qv {

using movement_detail::WriteFloat;

// Picks the narrowest width that holds the time: 1023 fits 10 bits and gives code 1, while 1024
// needs 16 bits and gives code 2. The limits must stay in step with the table in
// TrackerTimeWidthBits.
uint8_t TrackerTimeWidthCode(uint32_t timeMs) {
  if (timeMs < 16) return 0;
  if (timeMs < 1024) return 1;
  if (timeMs < 65536) return 2;
  return 3;
}

uint32_t TrackerTimeWidthBits(uint8_t code) {
  static constexpr uint32_t kBits[4] = {4, 10, 16, 24};
  // The mask keeps the lookup inside the four entries, matching the two bits sent for the code.
  return kBits[code & 3];
}

void EncodeTrackerList(std::span<const TrackerRecord> trackers, CMessageWriter& writer) {
  bool first = true;
  for (const TrackerRecord& t : trackers) {
    writer.WriteBits(1, 1);
    writer.WriteBits(t.restartBlend ? 1 : 0, 1);
    writer.WriteBits(t.explicitLooping ? 1 : 0, 1);
    writer.WriteBits(t.animation, 32);
    if (t.explicitLooping) writer.WriteBits(t.looping ? 1 : 0, 1);
    writer.WriteBits(t.playing ? 1 : 0, 1);
    // The stored code is used rather than one derived from timeMs, so a decoded list keeps its
    // width; whoever fills the record must choose a code wide enough.
    writer.WriteBits(t.timeWidthCode & 3u, 2);
    writer.WriteBits(t.timeMs, TrackerTimeWidthBits(t.timeWidthCode));
    // The first tracker travels without id and blend slot, so list order matters and those two
    // values are lost for it.
    if (!first) {
      writer.WriteBits(t.id, 8);
      writer.WriteBits(t.blendSlotWide ? 1 : 0, 1);
      writer.WriteBits(t.blendSlot, t.blendSlotWide ? 8 : 3);
    }
    writer.WriteBits(t.hasRate ? 1 : 0, 1);
    if (t.hasRate) WriteFloat(writer, t.rate);
    writer.WriteBits(t.hasWeight ? 1 : 0, 1);
    if (t.hasWeight) WriteFloat(writer, t.weight);
    first = false;
  }
  // Ends the list; an empty list is just this one bit.
  writer.WriteBits(0, 1);
}

void EncodeObjectUpdateRecord(const ObjectUpdateRecord& record, RotationEncoding encoding,
                              CMessageWriter& writer) {
  writer.WriteBits(record.index, 16);
  writer.WriteBits(record.fields, kUpdateFieldMaskBits);
  if (record.fields & kUpdateFieldPosition) {
    WriteFloat(writer, record.position.x);
    WriteFloat(writer, record.position.y);
    WriteFloat(writer, record.position.z);
  }
  // Heading takes precedence: with both bits set, only the heading byte is written.
  if (record.fields & kUpdateFieldHeading) {
    // The cast stops sign extension, so a heading of -1 is passed as 0xFF.
    writer.WriteBits(static_cast<uint8_t>(record.heading), 8);
  } else if (record.fields & kUpdateFieldRotation) {
    if (encoding == RotationEncoding::Compressed) {
      // The byte count comes from the compressed data itself and is not sent separately.
      const size_t size = CompressedRotationSize(record.compressedRotation);
      for (size_t i = 0; i < size; ++i)
        writer.WriteBits(static_cast<uint8_t>(record.compressedRotation[i]), 8);
    } else {
      WriteFloat(writer, record.rotation.x);
      WriteFloat(writer, record.rotation.y);
      WriteFloat(writer, record.rotation.z);
      WriteFloat(writer, record.rotation.w);
    }
  }
  if (record.fields & kUpdateFieldAnimation) EncodeTrackerList(record.trackers, writer);
  if (record.fields & kUpdateFieldExtra) {
    // Sends the low byte first, each behind a 1 bit: 0x1234 in two pieces goes out as 1, 0x34, 1,
    // 0x12, then the closing 0. Zero pieces leave only that 0.
    for (uint8_t piece = 0; piece < record.userValuePieces && piece < kMaxUserValuePieces; ++piece) {
      writer.WriteBits(1, 1);
      writer.WriteBits(record.userValue >> (8u * piece), 8);
    }
    writer.WriteBits(0, 1);
  }
}

void WriteServerTimeRecord(uint32_t serverTimeMs, CMessageWriter& writer) {
  // The reserved id sits where an object index would, so no object may use it as its index.
  writer.WriteBits(kServerTimeRecordId, 16);
  writer.WriteBits(serverTimeMs, 32);
}

}  // namespace qv
