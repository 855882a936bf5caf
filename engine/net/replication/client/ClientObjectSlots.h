// The client object slots: pairs {server object, client object} indexed by a 16-bit slot. When
// the server runs in this process, the server puts its replicated objects in the first half and
// marks their changes; the client's replication (ApplyPendingObjects) makes and updates the
// second half. Client message objects resolve slot references through it (IClientObjectSlots).
//
// Threads: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/net/netmessage/NetReferenceTables.h"

namespace qv {

class CEngineObject;

inline constexpr uint16_t kNoClientSlot = 0xFFFF;
// Flags a slot keeps (AddFlags masks with it). 0x20 is how a server tells a model instance's
// tracker or physics-state change: without it a mirror would never follow them.
inline constexpr uint32_t kClientSlotFlagMask = 0xFFF06E7F;

class ClientObjectSlots final : public IClientObjectSlots {
 public:
  struct Entry {
    CEngineObject* first = nullptr;   // the server's object
    CEngineObject* second = nullptr;  // the client's object
    uint32_t flags = 0;
  };

  // Uses the first entry whose objects are both empty, else appends; kNoClientSlot when the
  // table is full (index 0xFFFF is never used).
  uint16_t Add(CEngineObject* first);
  // ORs flags & kClientSlotFlagMask into the entry (ignored beyond the table).
  void AddFlags(uint16_t index, uint32_t flags);
  // Clears the first object, and the flags when the second is empty too.
  void ClearPrimary(uint16_t index);
  void ClearSecondary(uint16_t index);
  void SetSecondary(uint16_t index, CEngineObject* second);
  void ClearFlags(uint16_t index);
  CEngineObject* Get(uint16_t index, bool first) const;
  const Entry* GetEntry(uint16_t index) const { return index < entries_.size() ? &entries_[index] : nullptr; }
  void Reset();

  // IClientObjectSlots
  uint32_t GetSlotCount() const override { return static_cast<uint32_t>(entries_.size()); }
  CEngineObject* GetSlotObject(uint16_t index, bool first) const override { return Get(index, first); }
  uint16_t GetObjectSlot(const CEngineObject* object) const override;

 private:
  std::vector<Entry> entries_;
  std::unordered_map<const CEngineObject*, uint16_t> slotOf_;  // both halves
};

}  // namespace qv
