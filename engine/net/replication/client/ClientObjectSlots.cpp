/*
 * Stores paired objects in a growing table and keeps a reverse map from object to slot in step
 * with it. Add fills the first half and SetSecondary the second; the clears unlink one half and
 * drop the flags once the pair is empty, which lets a later Add reuse the slot. An index beyond
 * the table is ignored or yields null.
 */
#include "engine/net/replication/client/ClientObjectSlots.h"

namespace qv {

uint16_t ClientObjectSlots::Add(CEngineObject* first) {
  uint16_t index = kNoClientSlot;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].first == nullptr && entries_[i].second == nullptr) {
      index = static_cast<uint16_t>(i);
      break;
    }
  }
  if (index == kNoClientSlot) {
    // At 65535 entries the highest index is 0xFFFE; one more would hand out the no-slot value
    // itself.
    if (entries_.size() >= kNoClientSlot) return kNoClientSlot;
    index = static_cast<uint16_t>(entries_.size());
    entries_.emplace_back();
  }
  entries_[index] = Entry{first, nullptr, 0};
  if (first != nullptr) slotOf_[first] = index;
  return index;
}

void ClientObjectSlots::AddFlags(uint16_t index, uint32_t flags) {
  if (index < entries_.size()) entries_[index].flags |= flags & kClientSlotFlagMask;
}

void ClientObjectSlots::ClearPrimary(uint16_t index) {
  if (index >= entries_.size()) return;
  Entry& entry = entries_[index];
  if (entry.first != nullptr) slotOf_.erase(entry.first);
  entry.first = nullptr;
  if (entry.second == nullptr) entry.flags = 0;
}

void ClientObjectSlots::ClearSecondary(uint16_t index) {
  if (index >= entries_.size()) return;
  Entry& entry = entries_[index];
  if (entry.second != nullptr) slotOf_.erase(entry.second);
  entry.second = nullptr;
  if (entry.first == nullptr) entry.flags = 0;
}

void ClientObjectSlots::SetSecondary(uint16_t index, CEngineObject* second) {
  if (index >= entries_.size()) return;
  Entry& entry = entries_[index];
  // The replaced object leaves the reverse map first, otherwise it would still resolve to this
  // slot.
  if (entry.second != nullptr) slotOf_.erase(entry.second);
  entry.second = second;
  if (second != nullptr) slotOf_[second] = index;
}

void ClientObjectSlots::ClearFlags(uint16_t index) {
  if (index < entries_.size()) entries_[index].flags = 0;
}

CEngineObject* ClientObjectSlots::Get(uint16_t index, bool first) const {
  if (index >= entries_.size()) return nullptr;
  return first ? entries_[index].first : entries_[index].second;
}

void ClientObjectSlots::Reset() {
  entries_.clear();
  slotOf_.clear();
}

uint16_t ClientObjectSlots::GetObjectSlot(const CEngineObject* object) const {
  auto found = slotOf_.find(object);
  return found == slotOf_.end() ? kNoClientSlot : found->second;
}

}  // namespace qv
