/*
 * Keeps keyed byte values in a list searched from the front under one mutex; Set overwrites a
 * matching entry instead of adding a second, so Get and Free can stop at the first match.
 */
#include "kits/device/core/PrivateData.h"

#include <cstring>

namespace devicekit {

HResult PrivateDataStore::Set(const Guid& key, const void* data, uint32_t size, uint32_t flags) {
  if (flags != 0 || (data == nullptr && size != 0)) return kErrInvalidCall;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // Copied before locking, so the allocation does not hold up other threads.
  std::vector<uint8_t> value(bytes, bytes + size);
  std::lock_guard<std::mutex> lock(mutex_);
  for (Entry& entry : entries_) {
    if (entry.key == key) {
      entry.value = std::move(value);
      return kOk;
    }
  }
  entries_.push_back(Entry{key, std::move(value)});
  return kOk;
}

HResult PrivateDataStore::Get(const Guid& key, void* data, uint32_t* size) const {
  if (size == nullptr) return kErrInvalidCall;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Entry& entry : entries_) {
    if (!(entry.key == key)) continue;
    const uint32_t valueSize = static_cast<uint32_t>(entry.value.size());
    // Read before *size is overwritten: a 16-byte value with room for 4 answers kErrInvalidCall
    // but leaves 16 in *size for a retry.
    const uint32_t room = *size;
    *size = valueSize;
    if (data == nullptr) return kOk;
    if (room < valueSize) return kErrInvalidCall;
    if (valueSize != 0) std::memcpy(data, entry.value.data(), valueSize);
    return kOk;
  }
  return kErrNotFound;
}

HResult PrivateDataStore::Free(const Guid& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->key == key) {
      entries_.erase(it);
      return kOk;
    }
  }
  return kErrNotFound;
}

}  // namespace devicekit
