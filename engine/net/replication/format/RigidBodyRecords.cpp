#include "engine/net/replication/format/FormatBits.h"
#include "engine/net/replication/format/ReplicationFormat.h"

namespace qv {

using namespace repl_bits;

namespace {

constexpr uint32_t kRefHandle = 1;
constexpr uint32_t kRefSlot = 2;

}  // namespace

void EncodeRigidBodyCreation(CMessageWriter& writer, const RigidBodyCreationRecord& record) {
  writer.WriteBits(record.owner.kind, 2);
  if (record.owner.kind == kRefHandle) {
    WritePackedUInt(record.owner.handle, writer);
    writer.WriteBits(record.owner.serial, 16);
  } else if (record.owner.kind == kRefSlot) {
    writer.WriteBits(record.owner.serial, 16);
  }
  writer.WriteBits(record.hasBodyIndex ? 1 : 0, 1);
  if (record.hasBodyIndex) writer.WriteBits(record.bodyIndex, 16);
}

bool DecodeRigidBodyCreation(CMessageReader& reader, RigidBodyCreationRecord& record) {
  record = RigidBodyCreationRecord{};
  if (!ReadAs(reader, 2, record.owner.kind)) return false;
  if (record.owner.kind == kRefHandle) {
    if (!ReadCheckedPackedUInt(reader, record.owner.handle) || !ReadAs(reader, 16, record.owner.serial))
      return false;
  } else if (record.owner.kind == kRefSlot) {
    if (!ReadAs(reader, 16, record.owner.serial)) return false;
  }
  if (!ReadFlag(reader, record.hasBodyIndex)) return false;
  return !record.hasBodyIndex || ReadAs(reader, 16, record.bodyIndex);
}

void EncodeRigidBodyUpdate(CMessageWriter& writer, const RigidBodyUpdateRecord& record) {
  writer.WriteBits(record.hasProperties ? 1 : 0, 1);
  if (record.hasProperties) {
    writer.WriteBits(record.hasLayer ? 1 : 0, 1);
    if (record.hasLayer) writer.WriteBits(record.layer, 5);
    writer.WriteBits(record.hasSystemGroup ? 1 : 0, 1);
    if (record.hasSystemGroup) writer.WriteBits(record.systemGroup, 16);
    writer.WriteBits(record.hasCollision ? 1 : 0, 1);
    if (record.hasCollision) writer.WriteBits(record.collisionEnabled ? 1 : 0, 1);
    writer.WriteBits(record.hasInWorld ? 1 : 0, 1);
    if (record.hasInWorld) writer.WriteBits(record.inWorld ? 1 : 0, 1);
    writer.WriteBits(record.hasFriction ? 1 : 0, 1);
    if (record.hasFriction) WriteFloat(writer, record.friction);
    writer.WriteBits(record.hasRestitution ? 1 : 0, 1);
    if (record.hasRestitution) writer.WriteBits(record.restitution, 8);
  }
  writer.WriteBits(record.hasTransform ? 1 : 0, 1);
  if (record.hasTransform) {
    WriteVec3(writer, record.transform.position);
    WriteQuat(writer, record.transform.rotation);
  }
}

bool DecodeRigidBodyUpdate(CMessageReader& reader, RigidBodyUpdateRecord& record) {
  record = RigidBodyUpdateRecord{};
  if (!ReadFlag(reader, record.hasProperties)) return false;
  if (record.hasProperties) {
    if (!ReadFlag(reader, record.hasLayer) || (record.hasLayer && !ReadAs(reader, 5, record.layer)))
      return false;
    if (!ReadFlag(reader, record.hasSystemGroup) ||
        (record.hasSystemGroup && !ReadAs(reader, 16, record.systemGroup))) {
      return false;
    }
    if (!ReadFlag(reader, record.hasCollision) ||
        (record.hasCollision && !ReadFlag(reader, record.collisionEnabled))) {
      return false;
    }
    if (!ReadFlag(reader, record.hasInWorld) || (record.hasInWorld && !ReadFlag(reader, record.inWorld))) {
      return false;
    }
    if (!ReadFlag(reader, record.hasFriction) ||
        (record.hasFriction && !ReadFloat(reader, record.friction))) {
      return false;
    }
    if (!ReadFlag(reader, record.hasRestitution) ||
        (record.hasRestitution && !ReadAs(reader, 8, record.restitution))) {
      return false;
    }
  }
  if (!ReadFlag(reader, record.hasTransform)) return false;
  return !record.hasTransform ||
         (ReadVec3(reader, record.transform.position) && ReadQuat(reader, record.transform.rotation));
}

}  // namespace qv
