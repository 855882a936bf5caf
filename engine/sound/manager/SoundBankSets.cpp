/*
 * Keeps a list of reference-counted sets looked up by name, where a later position means a more
 * recent Add. Choose uses that position to break ties in priority. Records are held by pointer, so
 * moving one within the list does not change its address; a pointer from Find or Choose stays good
 * until the set's last reference is released.
 */
#include "engine/sound/manager/SoundBankSets.h"

namespace qv {

namespace {

// Null becomes empty text, so a null name and "" refer to the same set.
std::string Copy(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

}  // namespace

size_t CSoundBankSets::IndexOf(const char* name) const {
  const std::string wanted = Copy(name);
  for (size_t i = 0; i < records_.size(); ++i) {
    if (records_[i]->name == wanted) return i;
  }
  return records_.size();
}

const SoundBankSetRecord* CSoundBankSets::Find(const char* name) const {
  const size_t index = IndexOf(name);
  return index < records_.size() ? records_[index].get() : nullptr;
}

void CSoundBankSets::Add(const SoundBankSet& set) {
  const size_t index = IndexOf(set.name);
  if (index < records_.size()) {
    std::unique_ptr<SoundBankSetRecord> record = std::move(records_[index]);
    records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(index));
    // A repeated Add changes just the count and position; the priority and texts of the first Add
    // stay.
    ++record->refCount;
    records_.push_back(std::move(record));
    return;
  }
  auto record = std::make_unique<SoundBankSetRecord>();
  record->name = Copy(set.name);
  record->priority = set.priority;
  record->enterEvent = Copy(set.enterEvent);
  record->leaveEvent = Copy(set.leaveEvent);
  record->fallbackName = Copy(set.fallbackName);
  record->fallbackEnterEvent = Copy(set.fallbackEnterEvent);
  record->fallbackLeaveEvent = Copy(set.fallbackLeaveEvent);
  record->refCount = set.refCount;
  records_.push_back(std::move(record));
}

std::unique_ptr<SoundBankSetRecord> CSoundBankSets::Release(const char* name, bool* wasLast) {
  *wasLast = false;
  const size_t index = IndexOf(name);
  if (index == records_.size()) return nullptr;
  if (--records_[index]->refCount != 0) return nullptr;
  *wasLast = records_.size() == 1;
  std::unique_ptr<SoundBankSetRecord> record = std::move(records_[index]);
  records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(index));
  return record;
}

const SoundBankSetRecord* CSoundBankSets::Choose() const {
  const SoundBankSetRecord* chosen = nullptr;
  for (const auto& record : records_) {
    // With priorities 5, 7, 7 the third record wins, because >= lets an equal later one replace
    // the choice.
    if (chosen == nullptr || record->priority >= chosen->priority) chosen = record.get();
  }
  return chosen;
}

}  // namespace qv
