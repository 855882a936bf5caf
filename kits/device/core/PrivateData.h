// The private data a resource keeps for its users: values of any size keyed by a Guid, stored as
// copies. Any thread may use it.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "kits/device/DeviceTypes.h"

namespace devicekit {

class PrivateDataStore {
 public:
  // Stores a copy of `size` bytes under the key, replacing what it held. kErrInvalidCall for
  // flags other than 0 (values that are objects are not kept) or null data with a size.
  HResult Set(const Guid& key, const void* data, uint32_t size, uint32_t flags);
  // *size in: room at `data`; out: the value's size. Null `data` only asks the size (kOk).
  // kErrNotFound without a value; kErrInvalidCall when the room is too small or size is null.
  HResult Get(const Guid& key, void* data, uint32_t* size) const;
  // kErrNotFound without a value.
  HResult Free(const Guid& key);

 private:
  struct Entry {
    Guid key;
    std::vector<uint8_t> value;
  };

  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace devicekit
