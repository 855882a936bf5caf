/*
 * Keeps a list of disabled message ids and answers whether an id is enabled by searching it, so an
 * id that is not listed counts as enabled.
 */
#include "engine/physics/kitio/KitErrorReporter.h"

#include <algorithm>

namespace qv {

CKitErrorReporter::CKitErrorReporter() : disabled_{0x4669e4a0u, 0x1ff88f0eu, 0x3c15eca2u, 0x8fe12ecau} {}

int CKitErrorReporter::Message(uint32_t, const char*) { return 0; }

void CKitErrorReporter::SetEnabled(uint32_t id, bool enabled) {
  // Searching first keeps an id from being listed twice, so a single erase is enough to enable it.
  const auto found = std::find(disabled_.begin(), disabled_.end(), id);
  if (enabled && found != disabled_.end()) {
    disabled_.erase(found);
  } else if (!enabled && found == disabled_.end()) {
    disabled_.push_back(id);
  }
}

bool CKitErrorReporter::IsEnabled(uint32_t id) const {
  return std::find(disabled_.begin(), disabled_.end(), id) == disabled_.end();
}

}  // namespace qv
