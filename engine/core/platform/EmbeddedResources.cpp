// Blobs compiled into the program and read as files by id. The table starts empty.

#include <mutex>
#include <unordered_map>

#include "engine/core/platform/ArchiveFile.h"
#include "engine/core/platform/PlatformInternal.h"

namespace qv {
namespace {

// Holds only the caller's pointer, not a copy of the bytes.
struct Blob {
  const uint8_t* data;
  size_t size;
};

struct BlobTable {
  std::mutex mutex;
  std::unordered_map<uint32_t, Blob> blobs;
};

// Allocated once and never deleted, so objects in static storage can still use the table while the
// program exits.
BlobTable& Table() {
  static BlobTable* table = new BlobTable;
  return *table;
}

}  // namespace

bool RegisterEmbeddedResource(uint32_t id, const void* data, size_t size) {
  if (id == 0 || data == nullptr) return false;
  BlobTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  // emplace leaves an existing entry alone and answers false in second, so an id in use keeps its
  // first blob.
  return table.blobs.emplace(id, Blob{static_cast<const uint8_t*>(data), size}).second;
}

void UnregisterEmbeddedResource(uint32_t id) {
  BlobTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.blobs.erase(id);
}

namespace platform_detail {

// The lock covers the lookup only; the caller reads the bytes after it is released. An unknown id
// leaves data and size untouched.
bool FindEmbeddedResource(uint32_t id, const uint8_t*& data, uint64_t& size) {
  BlobTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.blobs.find(id);
  if (it == table.blobs.end()) return false;
  data = it->second.data;
  size = it->second.size;
  return true;
}

}  // namespace platform_detail
}  // namespace qv
