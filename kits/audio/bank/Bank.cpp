/*
 * Answers the bank's lookups by binary search, which is correct only while the tables stay sorted
 * by ascending id. Results point into the Bank's own tables and live as long as it does.
 */
#include <algorithm>

#include "kits/audio/bank/Bank.h"

namespace audiokit {

namespace {

template <typename T>
const T* FindById(std::span<const T> entries, uint32_t id) {
  const auto it = std::lower_bound(entries.begin(), entries.end(), id,
                                   [](const T& entry, uint32_t wanted) { return entry.id < wanted; });
  return it != entries.end() && it->id == id ? &*it : nullptr;
}

}  // namespace

// With cases for switches 3 and 8, asking for 5 lands on 8, which differs, so the default media is
// returned.
uint32_t SwitchContainer::MediaFor(uint32_t switchId) const {
  const auto it = std::lower_bound(cases.begin(), cases.end(), switchId,
                                   [](const SwitchCase& c, uint32_t wanted) { return c.switchId < wanted; });
  return it != cases.end() && it->switchId == switchId ? it->mediaId : defaultMediaId;
}

const Media* Bank::FindMedia(uint32_t id) const { return FindById<Media>(media_, id); }
const Event* Bank::FindEvent(uint32_t id) const { return FindById<Event>(events_, id); }
const SwitchContainer* Bank::FindContainer(uint32_t id) const { return FindById<SwitchContainer>(containers_, id); }

}  // namespace audiokit
