/*
 * Pairs an encoder and a decoder for the short records of sections 1 to 6 and for the heads of
 * sections 7 and 8. The encoders write what they are given without range checks, while the
 * decoders enforce the caps, so a value over a cap is only noticed on the receiving side. Nothing
 * here handles the marker bits around the records.
 */
#include "engine/net/replication/format/FormatBits.h"
#include "engine/net/replication/format/ReplicationFormat.h"

namespace qv {

using namespace repl_bits;

void EncodeObjectRemoval(CMessageWriter& writer, uint32_t handle) { WritePackedUInt(handle, writer); }

bool DecodeObjectRemoval(CMessageReader& reader, uint32_t& handle) {
  return ReadCheckedPackedUInt(reader, handle, kMaxReplHandles);
}

void EncodeWorldRemoval(CMessageWriter& writer, uint32_t worldIndex) { WritePackedUInt(worldIndex, writer); }

bool DecodeWorldRemoval(CMessageReader& reader, uint32_t& worldIndex) {
  // The limit is exclusive: index 4095 decodes, 4096 fails.
  return ReadCheckedPackedUInt(reader, worldIndex, kMaxReplWorlds);
}

void EncodeWorldUpdate(CMessageWriter& writer, uint32_t worldIndex) { WritePackedUInt(worldIndex, writer); }

bool DecodeWorldUpdate(CMessageReader& reader, uint32_t& worldIndex) {
  return ReadCheckedPackedUInt(reader, worldIndex, kMaxReplWorlds);
}

void EncodeBundleRemoval(CMessageWriter& writer, uint32_t bundleKey) { writer.WriteBits(bundleKey, 32); }

bool DecodeBundleRemoval(CMessageReader& reader, uint32_t& bundleKey) { return Read(reader, 32, bundleKey); }

void EncodeBundleAddition(CMessageWriter& writer, const BundleAdditionRecord& record) {
  // The name is not checked here, so the caller must supply one the decoder accepts: an empty or
  // absolute path would be refused there.
  writer.WriteString(record.name);
}

bool DecodeBundleAddition(CMessageReader& reader, BundleAdditionRecord& record) {
  return ReadBoundedString(reader, record.name, kReplBundleNameSize) && IsSafeResourceName(record.name);
}

void EncodeWorldAddition(CMessageWriter& writer, const WorldAdditionRecord& record) {
  WritePackedUInt(record.worldIndex, writer);
  writer.WriteBits(record.worldId, 32);
  writer.WriteBits(record.versionId, 32);
  WriteVec3(writer, record.placement.position);
  WriteQuat(writer, record.placement.rotation);
}

bool DecodeWorldAddition(CMessageReader& reader, WorldAdditionRecord& record) {
  // The && chain runs left to right, so operand order is wire order and must match the encoder. A
  // failure leaves later fields untouched.
  return ReadCheckedPackedUInt(reader, record.worldIndex, kMaxReplWorlds) &&
         Read(reader, 32, record.worldId) && Read(reader, 32, record.versionId) &&
         ReadVec3(reader, record.placement.position) && ReadQuat(reader, record.placement.rotation);
}

void EncodeCreationHead(CMessageWriter& writer, const CreationHead& head) {
  WritePackedUInt(head.handle, writer);
  writer.WriteBits(head.kind, 1);
  writer.WriteBits(head.serial, 16);
}

bool DecodeCreationHead(CMessageReader& reader, CreationHead& head) {
  return ReadCheckedPackedUInt(reader, head.handle, kMaxReplHandles) && ReadAs(reader, 1, head.kind) &&
         ReadAs(reader, 16, head.serial);
}

void EncodeUpdateHead(CMessageWriter& writer, uint32_t handle) { WritePackedUInt(handle, writer); }

bool DecodeUpdateHead(CMessageReader& reader, uint32_t& handle) {
  // Yields only the handle; the caller must find that handle's kind before it can choose the
  // decoder for what follows.
  return ReadCheckedPackedUInt(reader, handle, kMaxReplHandles);
}

}  // namespace qv
