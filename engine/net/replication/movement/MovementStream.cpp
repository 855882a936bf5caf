// The movement stream: server time records and object update records until the message ends.
#include "engine/net/replication/movement/ObjectUpdates.h"

namespace qv {

const char* DescribeMovementReadStatus(MovementReadStatus status) {
  switch (status) {
    case MovementReadStatus::Ok:
      return "ok";
    case MovementReadStatus::Truncated:
      return "object update stream ends inside a record";
    case MovementReadStatus::NonFiniteFloat:
      return "object update carries a non-finite value";
    case MovementReadStatus::UserValueTooLong:
      return "object update user value has more than four pieces";
    case MovementReadStatus::TooManyTrackers:
      return "object update tracker list is longer than a model instance can hold";
    case MovementReadStatus::Rejected:
      return "object update refused by the receiver";
  }
  // Reached only by a value outside the listed statuses, such as one cast from an integer.
  return "unknown object update status";
}

// Reads a single entry for callers without a sink; isServerTime tells which half of the entry was
// filled.
MovementReadStatus ReadMovementEntry(CMessageReader& reader, RotationEncoding encoding, MovementEntry& out) {
  if (reader.GetBitsLeft() < 16) {
    // Moving to the end on a short read means a caller looping while bits remain will stop.
    reader.Seek(reader.GetLength());
    return MovementReadStatus::Truncated;
  }
  const uint16_t id = static_cast<uint16_t>(reader.ReadBits(16));
  out.isServerTime = id == kServerTimeRecordId;
  if (out.isServerTime) {
    if (reader.GetBitsLeft() < 32) {
      reader.Seek(reader.GetLength());
      return MovementReadStatus::Truncated;
    }
    out.serverTimeMs = reader.ReadBits(32);
    return MovementReadStatus::Ok;
  }
  return ReadObjectUpdateBody(reader, encoding, id, out.record);
}

// Runs until the last bit is consumed or the first failure; entries already handed to the sink
// before a failure are not undone.
MovementReadStatus ReadMovementStream(CMessageReader& reader, RotationEncoding encoding,
                                      IMovementStreamSink& sink) {
  // One record is reused for every update, so a sink must not keep a reference to it after
  // OnObjectUpdate returns.
  ObjectUpdateRecord record;
  while (reader.GetBitsLeft() > 0) {
    // There is no padding allowance: 1 to 15 leftover bits count as a truncated record.
    if (reader.GetBitsLeft() < 16) return MovementReadStatus::Truncated;
    const uint16_t id = static_cast<uint16_t>(reader.ReadBits(16));
    if (id == kServerTimeRecordId) {
      if (reader.GetBitsLeft() < 32) return MovementReadStatus::Truncated;
      sink.OnServerTime(reader.ReadBits(32));
      continue;
    }
    MovementReadStatus status;
    if (sink.IsKnownObject(id)) {
      status = ReadObjectUpdateBody(reader, encoding, id, record);
      if (status == MovementReadStatus::Ok && !sink.OnObjectUpdate(record))
        status = MovementReadStatus::Rejected;
    } else {
      // An unknown object's body must still be parsed to find the next entry, and its width
      // depends on the encoding.
      status = SkipObjectUpdateBody(reader, encoding);
    }
    if (status != MovementReadStatus::Ok) return status;
  }
  return MovementReadStatus::Ok;
}

}  // namespace qv
