/*
 * Keeps the client's tables of handles, worlds and bundles, and turns object references on the
 * wire into objects and back. The constructor registers this table and its slots for message
 * objects, and the destructor empties everything before it hands the registrations back. A
 * reference is a packed handle plus a 16-bit serial, and it resolves while the table entry is live
 * and carries that same serial.
 */
#include "engine/net/replication/client/ReplicationClient.h"

#include "engine/net/message/Message.h"
#include "engine/world/object/EngineObject.h"

namespace qv {

CObjectReplClient::CObjectReplClient(IReplClientWorld& world, IReplBundleManager* bundles)
    : world_(world), bundles_(bundles) {
  previousHandles_ = SetClientHandleTable(this);
  previousSlots_ = SetClientObjectSlots(&slots_);
}

CObjectReplClient::~CObjectReplClient() {
  Clear();
  // Only hand the registration back when it is still ours.
  if (GetClientHandleTable() == this) SetClientHandleTable(previousHandles_);
  if (GetClientObjectSlots() == &slots_) SetClientObjectSlots(previousSlots_);
}

void CObjectReplClient::Clear() {
  // Entries are released while the vector still has its full size, because ReleaseHandleEntry
  // needs a handle within the table.
  for (uint32_t handle = 0; handle < handles_.size(); ++handle) {
    if (handles_[handle].kind != kReplEntryFree) ReleaseHandleEntry(handle);
  }
  handles_.clear();
  // The movement stream finds objects through this map: no id may outlive its object.
  objectsById_.clear();
  for (CWorld*& world : worlds_) {
    if (world != nullptr) {
      // The slot is emptied before the world is freed, so a GetWorld call made during FreeWorld
      // gets null and not the dying world.
      CWorld* doomed = world;
      world = nullptr;
      world_.FreeWorld(doomed);
    }
  }
  worlds_.clear();
  if (bundles_ != nullptr) {
    for (uint32_t key : bundleKeys_) bundles_->ReleaseBundle(key);
  }
  bundleKeys_.clear();
}

const CObjectReplClient::HandleEntry* CObjectReplClient::GetHandleEntry(uint32_t handle) const {
  return handle < handles_.size() ? &handles_[handle] : nullptr;
}

CEngineObject* CObjectReplClient::FindObject(uint32_t handle, uint16_t serial) const {
  // Serial 0xFFFF is refused before the table is looked at, so the null reference that
  // WriteObjectRef writes reads back as null even if handle 0xFFFF is live.
  if (serial == kReplFreeSerial || handle >= handles_.size()) return nullptr;
  const HandleEntry& entry = handles_[handle];
  if (entry.kind == kReplEntryFree || entry.serial != serial) return nullptr;
  return entry.object;
}

bool CObjectReplClient::GetSerial(uint32_t handle, uint16_t& serial) const {
  if (handle >= handles_.size() || handles_[handle].kind == kReplEntryFree) return false;
  serial = handles_[handle].serial;
  return true;
}

CEngineObject* CObjectReplClient::ReadObjectRef(CMessageReader& reader) const {
  uint32_t handle = 0;
  if (!ReadPackedUInt(reader, &handle)) {
    reader.ReadBits(16);
    return nullptr;
  }
  const uint16_t serial = static_cast<uint16_t>(reader.ReadBits(16));
  return FindObject(handle, serial);
}

void CObjectReplClient::WriteObjectRef(CMessageWriter& writer, const CEngineObject* object) const {
  uint32_t handle = 0xFFFF;
  uint16_t serial = kReplFreeSerial;
  if (object != nullptr && object->stateHandle >= 0) {
    const uint32_t candidate = static_cast<uint32_t>(object->stateHandle);
    uint16_t live = 0;
    // The stored state handle is not proof enough: the entry may by now belong to another object,
    // so the pointer must match too.
    if (GetSerial(candidate, live) && handles_[candidate].object == object) {
      handle = candidate;
      serial = live;
    }
  }
  WritePackedUInt(handle, writer);
  writer.WriteBits(serial, 16);
}

}  // namespace qv
