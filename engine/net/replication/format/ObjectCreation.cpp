/*
 * Writes and reads the record that announces a new object. Its first byte carries the object kind
 * and two bits about class data, which together with later flags tell the reader what fields
 * follow. The two functions must keep the same field order, as nothing on the wire names a field.
 * Decoding stops right after the game data flag, and the game data itself is left in the reader
 * for the caller.
 */
#include "engine/net/replication/format/FormatBits.h"
#include "engine/net/replication/format/ReplicationFormat.h"

namespace qv {

using namespace repl_bits;

namespace {

constexpr uint32_t kKindMask = 0x3F;
constexpr uint32_t kHasClassData = 0x40;
constexpr uint32_t kWideClassLength = 0x80;
// An 8-bit length reaches 255 bits of class data; from 256 on the 16-bit length is needed.
constexpr uint32_t kWideClassThreshold = 256;

}  // namespace

void EncodeObjectCreation(CMessageWriter& writer, const ObjectCreationRecord& record) {
  const uint32_t classBits = record.hasClassData ? record.classData.GetLength() : 0;
  // A decoded record keeps its wide length when written again, even if the data would fit the
  // short one. The class data must stay below 65536 bits, the most the wide length can express.
  const bool wide = record.classDataWideLength || classBits >= kWideClassThreshold;
  // Kind 1 with 300 bits of class data gives 1 | 0x40 | 0x80 = 0xC1.
  uint32_t kindByte = record.objectKind & kKindMask;
  if (record.hasClassData) kindByte |= kHasClassData;
  if (wide) kindByte |= kWideClassLength;
  writer.WriteBits(kindByte, 8);
  writer.WriteBits(record.objectId, 16);
  WritePackedUInt(record.worldIndex, writer);
  writer.WriteBits(record.nameHash, 32);
  writer.WriteBits(record.worldId, 32);
  writer.WriteBits(record.explicitName ? 1 : 0, 1);
  if (record.explicitName) {
    writer.WriteString(record.name);
    writer.WriteBits(record.listEntry, 16);
    writer.WriteBits(record.secondValue, 16);
  }
  if (record.hasClassData) {
    writer.WriteBits(classBits, wide ? 16 : 8);
    writer.WriteMessage(record.classData);
  }
  if (record.objectKind == kReplKindWorldModel) {
    writer.WriteBits(record.worldModelIndex, 16);
  } else if (record.objectKind == kReplKindModelInstance) {
    writer.WriteString(record.modelFile);
  }
  writer.WriteBits(record.hasGameData ? 1 : 0, 1);
  // No length is written before the game data, so the receiver has to know from the data itself
  // where it ends.
  if (record.hasGameData) writer.WriteMessage(record.gameData);
}

bool DecodeObjectCreation(CMessageReader& reader, ObjectCreationRecord& record) {
  uint32_t kindByte = 0;
  if (!Read(reader, 8, kindByte)) return false;
  record.objectKind = static_cast<uint8_t>(kindByte & kKindMask);
  // Six bits can carry values up to 63; a kind past the last known one is refused before any
  // further field is read.
  if (record.objectKind > kReplKindWorldModel) return false;
  record.hasClassData = (kindByte & kHasClassData) != 0;
  record.classDataWideLength = (kindByte & kWideClassLength) != 0;
  if (!ReadAs(reader, 16, record.objectId) ||
      !ReadCheckedPackedUInt(reader, record.worldIndex, kMaxReplWorlds) ||
      !Read(reader, 32, record.nameHash) || !Read(reader, 32, record.worldId) ||
      !ReadFlag(reader, record.explicitName)) {
    return false;
  }
  // Cleared so that a reused record does not show an earlier object's name. The two 16-bit values
  // beside it are not reset and mean something only when explicitName is set.
  record.name[0] = '\0';
  if (record.explicitName) {
    if (!ReadBoundedString(reader, record.name, kReplObjectNameSize) ||
        !ReadAs(reader, 16, record.listEntry) || !ReadAs(reader, 16, record.secondValue)) {
      return false;
    }
  }
  record.classData.InitEmpty();
  if (record.hasClassData) {
    uint32_t classBits = 0;
    if (!Read(reader, record.classDataWideLength ? 16 : 8, classBits)) return false;
    // The window shares the message's bits, so the class data must be used while that message is
    // still there.
    if (!ReadWindow(reader, classBits, record.classData)) return false;
  }
  record.modelFile[0] = '\0';
  if (record.objectKind == kReplKindWorldModel) {
    if (!ReadAs(reader, 16, record.worldModelIndex)) return false;
  } else if (record.objectKind == kReplKindModelInstance) {
    if (!ReadBoundedString(reader, record.modelFile, kReplModelFileSize) ||
        !IsSafeResourceName(record.modelFile)) {
      return false;
    }
  }
  record.gameData.InitEmpty();
  // On success with hasGameData set, the reader stands at the first bit of the game data, while
  // record.gameData stays empty.
  return ReadFlag(reader, record.hasGameData);
}

}  // namespace qv
