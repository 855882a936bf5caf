/*
 * Translates the creation part of a rigid-body record between struct and bits, leaving the body's
 * own update to follow it. Encoder and decoder walk the same branches in the same order, so a
 * change to one must be mirrored in the other.
 */
#include "engine/net/replication/format/FormatBits.h"
#include "engine/net/replication/format/ReplicationFormat.h"

namespace qv {

using namespace repl_bits;

void EncodeRigidBodyCreation(CMessageWriter& writer, const RigidBodyCreationRecord& record) {
  writer.WriteBits(record.owner.kind, 2);
  if (record.owner.kind == kReplObjectRefHandle) {
    WritePackedUInt(record.owner.handle, writer);
    writer.WriteBits(record.owner.serial, 16);
  } else if (record.owner.kind == kReplObjectRefSlot) {
    writer.WriteBits(record.owner.serial, 16);
  }
  writer.WriteBits(record.hasBodyIndex ? 1 : 0, 1);
  if (record.hasBodyIndex) writer.WriteBits(record.bodyIndex, 16);
}

bool DecodeRigidBodyCreation(CMessageReader& reader, RigidBodyCreationRecord& record) {
  // Clears what the owner kind or index bit may leave off the wire, so a reused record keeps no
  // stale values.
  record = RigidBodyCreationRecord{};
  if (!ReadAs(reader, 2, record.owner.kind)) return false;
  if (record.owner.kind == kReplObjectRefHandle) {
    if (!ReadCheckedPackedUInt(reader, record.owner.handle) || !ReadAs(reader, 16, record.owner.serial))
      return false;
  } else if (record.owner.kind == kReplObjectRefSlot) {
    if (!ReadAs(reader, 16, record.owner.serial)) return false;
  }
  if (!ReadFlag(reader, record.hasBodyIndex)) return false;
  // An absent index is a success, with bodyIndex left at 0.
  return !record.hasBodyIndex || ReadAs(reader, 16, record.bodyIndex);
}

}  // namespace qv
