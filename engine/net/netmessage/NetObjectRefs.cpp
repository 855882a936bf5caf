/*
 * Turns object pointers into bits and back for server, client and save messages. Server and client
 * references start with a 2-bit kind that decides what follows, and they share one helper for
 * writing replicated handles. Save references are a bare 16-bit number whose meaning depends on
 * whether a save index is installed, so writer and reader must run under the same condition.
 */
#include "engine/net/netmessage/NetObjectRefs.h"

#include "engine/net/netmessage/NetReferenceTables.h"
#include "engine/net/netmessage/SaveObjectIndex.h"
#include "engine/world/object/EngineObject.h"

namespace qv {
namespace {

constexpr uint32_t kRefNone = 0;
constexpr uint32_t kRefReplicated = 1;
constexpr uint32_t kRefClientSlot = 2;
constexpr uint32_t kRefKindBits = 2;
constexpr uint16_t kNoId = 0xFFFF;

// Kind 1 body: packed handle, then the handle's serial. False (nothing written) when the table
// does not hold the object under that handle.
bool WriteHandleRef(CMessageWriter& writer, const INetHandleTable* table, const CEngineObject* object) {
  // The sign test must come before the cast: a stateHandle of -1 would otherwise become
  // 4294967295. Both failure returns come before the first WriteBits, so the caller can still
  // write another kind.
  if (table == nullptr || object->stateHandle < 0) return false;
  const auto handle = static_cast<uint32_t>(object->stateHandle);
  uint16_t serial = 0;
  // Looking the handle up again catches a stale stateHandle that now belongs to another object.
  if (!table->GetSerial(handle, serial) || table->FindObject(handle, serial) != object) return false;
  writer.WriteBits(kRefReplicated, kRefKindBits);
  WritePackedUInt(handle, writer);
  writer.WriteBits(serial, 16);
  return true;
}

}  // namespace

void WriteServerObjectRef(CMessageWriter& writer, const CEngineObject* object) {
  if (object != nullptr && WriteHandleRef(writer, GetServerHandleTable(), object)) return;
  writer.WriteBits(kRefNone, kRefKindBits);
}

CEngineObject* ReadServerObjectRef(CMessageReader& reader) {
  const uint32_t kind = reader.ReadBits(kRefKindBits);
  if (kind == kRefReplicated) {
    uint32_t handle = 0;
    const bool wellFormed = ReadPackedUInt(reader, &handle);
    // Read even when the handle was malformed; the result is decided only afterwards.
    const auto serial = static_cast<uint16_t>(reader.ReadBits(16));
    const INetHandleTable* table = GetServerHandleTable();
    return wellFormed && table != nullptr ? table->FindObject(handle, serial) : nullptr;
  }
  // The slot is discarded, but its 16 bits must be consumed or the next field would start inside
  // them.
  if (kind == kRefClientSlot) reader.ReadBits(16);
  return nullptr;
}

void WriteClientObjectRef(CMessageWriter& writer, const CEngineObject* object) {
  if (object == nullptr) {
    writer.WriteBits(kRefNone, kRefKindBits);
    return;
  }
  // A replicated object: the server's state handle, as the client's replication recorded it.
  if (WriteHandleRef(writer, GetClientHandleTable(), object)) return;
  const IClientObjectSlots* slots = GetClientObjectSlots();
  writer.WriteBits(kRefClientSlot, kRefKindBits);
  // An object without a slot still takes 2 + 16 = 18 bits, with 0xFFFF as the slot, which the
  // reader turns into null; a null object takes only the 2 kind bits.
  writer.WriteBits(slots != nullptr ? slots->GetObjectSlot(object) : kNoId, 16);
}

CEngineObject* ReadClientObjectRef(CMessageReader& reader, uint32_t owner) {
  const uint32_t kind = reader.ReadBits(kRefKindBits);
  if (kind == kRefReplicated) {
    uint32_t handle = 0;
    const bool wellFormed = ReadPackedUInt(reader, &handle);
    const auto serial = static_cast<uint16_t>(reader.ReadBits(16));
    const INetHandleTable* table = GetClientHandleTable();
    if (!wellFormed || table == nullptr || handle == kNoId || serial == kNoId) return nullptr;
    return table->FindObject(handle, serial);
  }
  if (kind == kRefClientSlot) {
    const auto index = static_cast<uint16_t>(reader.ReadBits(16));
    const IClientObjectSlots* slots = GetClientObjectSlots();
    // The index comes from the wire: beyond the table it names nothing.
    if (index == kNoId || slots == nullptr || index >= slots->GetSlotCount()) return nullptr;
    // Owner 0 passes true and gets the slot's first object; any other value, such as 2, gets the
    // second.
    return slots->GetSlotObject(index, owner == 0);
  }
  return nullptr;
}

void WriteSaveObjectRef(CMessageWriter& writer, const CEngineObject* object) {
  if (const ISaveObjectIndex* index = GetSaveObjectIndex()) {
    // Null never reaches IndexOf; it is written as 0xFFFF here and in the object id form below.
    writer.WriteBits(object != nullptr ? index->IndexOf(object) : kNoSaveObjectIndex, 16);
    return;
  }
  writer.WriteBits(object != nullptr ? object->objectId : kNoId, 16);
}

CEngineObject* ReadSaveObjectRef(CMessageReader& reader) {
  const auto id = static_cast<uint16_t>(reader.ReadBits(16));
  if (const ISaveObjectIndex* index = GetSaveObjectIndex()) {
    return id != kNoSaveObjectIndex ? index->ObjectAt(id) : nullptr;
  }
  const IServerWorldObjects* objects = GetServerWorldObjects();
  if (id == kNoId || objects == nullptr) return nullptr;
  return objects->FindObjectById(id);
}

}  // namespace qv
