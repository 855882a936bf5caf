/*
 * Walks a container stream record by record and hands each one to a visitor through a bounded
 * stream, without interpreting the contents. WalkObjRes validates the header, lets OnHeader accept
 * or refuse it, then loops over the records. Two counters move together in the loop: remaining
 * checks each record's size against the stream's end, and offset gives the visitor the record's
 * position.
 */
#include "engine/resource/objres/ObjResContainer.h"

#include "engine/core/stream/Stream.h"
#include "engine/core/stream/BoundedStreamIn.h"

namespace qv::objres {

namespace {

uint32_t LoadU32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

bool Refuse(const char** error, const char* reason) {
  if (error != nullptr) *error = reason;
  return false;
}

}  // namespace

bool WalkObjRes(IStreamIn& stream, IObjResVisitor& visitor, const char** error) {
  const uint64_t size = stream.Size();
  const uint64_t start = stream.Tell();
  if (stream.HasError() || start > size) return Refuse(error, "the stream cannot be read");
  uint64_t remaining = size - start;

  uint8_t header[kObjResHeaderSize];
  if (remaining < kObjResHeaderSize || stream.Read(header, sizeof(header)) != 0) {
    return Refuse(error, "the file is shorter than an object-resource header");
  }
  if (LoadU32(header) != kObjResMagic) return Refuse(error, "not an object resource (wrong magic)");
  const ObjResHeader fields{LoadU32(header + 4), LoadU32(header + 8), LoadU32(header + 12)};
  if (fields.version != kObjResVersion) return Refuse(error, "unsupported object-resource version");
  remaining -= kObjResHeaderSize;
  // Every record takes at least its head: this bounds the loop by the stream's size.
  if (uint64_t{fields.recordCount} * kObjResRecordHeadSize > remaining) {
    return Refuse(error, "the record count is larger than the file can hold");
  }
  if (!visitor.OnHeader(fields)) return Refuse(error, "the object resource was refused by its reader");

  // Counts from the container's start, not the stream's. A first record of 10 bytes has offset 16
  // + 8 = 24, and the next one 24 + 10 + 8 = 42.
  uint64_t offset = kObjResHeaderSize;
  for (uint32_t i = 0; i < fields.recordCount; ++i) {
    uint8_t head[kObjResRecordHeadSize];
    if (stream.Read(head, sizeof(head)) != 0) return Refuse(error, "a record head cannot be read");
    // Cannot wrap: a head that was read in full lay within the remaining bytes.
    remaining -= kObjResRecordHeadSize;
    offset += kObjResRecordHeadSize;
    const ObjResRecord record{i, LoadU32(head), LoadU32(head + 4), offset};
    if (record.size > remaining) return Refuse(error, "a record runs past the end of the file");
    CBoundedStreamIn bytes(stream, record.size);
    visitor.OnRecord(record, bytes);
    // Finish has to run before the next head is read, since the visitor may have left part of the
    // record unread.
    if (bytes.Finish() != 0 || stream.HasError()) return Refuse(error, "the file cannot be read");
    remaining -= record.size;
    offset += record.size;
  }
  return true;
}

}  // namespace qv::objres
