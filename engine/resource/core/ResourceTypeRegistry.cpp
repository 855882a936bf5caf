/*
 * Keeps key and handler pairs in an unsorted array that one lock guards and a linear search reads.
 * Adding takes a reference for the array, and a lookup takes another under the same lock and
 * passes it to the caller's holder. A handler removed meanwhile therefore lives on until its last
 * holder lets go.
 */
#include "engine/resource/core/ResourceTypeRegistry.h"

#include "engine/core/string/NameHash.h"
#include "engine/core/string/Strings.h"

namespace qv {

CResourceTypeRegistry::CResourceTypeRegistry() { entries_.Reserve(64); }

CResourceTypeRegistry::~CResourceTypeRegistry() {
  for (Entry& entry : entries_) entry.type->Release();
}

bool CResourceTypeRegistry::Add(const char* typeName, CResourceType* type, int finalizeQueue) {
  if (typeName == nullptr || type == nullptr) return false;
  if (finalizeQueue < 0 || finalizeQueue >= kFinalizeQueueCount) return false;
  const uint32_t key = ComputeNameHash(typeName);
  std::lock_guard<std::mutex> guard(lock_);
  // Only hashes are compared, so two different names with the same hash count as duplicates.
  if (IndexOfLocked(key) != entries_.Count()) return false;
  type->SetFinalizeQueue(finalizeQueue);
  // The reference follows the successful append, so a failed append leaves nothing to undo.
  if (!entries_.PushBack(Entry{key, type})) return false;
  type->AddRef();
  return true;
}

bool CResourceTypeRegistry::Remove(const char* typeName) {
  if (typeName == nullptr) return false;
  CResourceType* removed;
  {
    std::lock_guard<std::mutex> guard(lock_);
    const size_t index = IndexOfLocked(ComputeNameHash(typeName));
    if (index == entries_.Count()) return false;
    removed = entries_[index].type;
    entries_.RemoveRange(index, 1);
  }
  removed->Release();  // may delete the handler: outside the lock
  return true;
}

bool CResourceTypeRegistry::FindByKey(uint32_t key, ResourceTypeRef& out) {
  CResourceType* type;
  {
    std::lock_guard<std::mutex> guard(lock_);
    const size_t index = IndexOfLocked(key);
    if (index == entries_.Count()) return false;
    type = entries_[index].type;
    // Taken before the lock goes, since a concurrent Remove could otherwise drop the last
    // reference first.
    type->AddRef();
  }
  out.Adopt(type);
  return true;
}

bool CResourceTypeRegistry::FindForName(const char* resourceName, ResourceTypeRef& out) {
  return FindByKey(ResourceTypeKeyForName(resourceName), out);
}

size_t CResourceTypeRegistry::IndexOfLocked(uint32_t key) const {
  for (size_t i = 0; i < entries_.Count(); ++i) {
    if (entries_[i].key == key) return i;
  }
  return entries_.Count();
}

uint32_t ResourceTypeKeyForName(const char* resourceName) {
  const int extension = FindExtension(resourceName);
  // "props/door.mesh" gives the hash of "mesh", "props/door" gives 0.
  return extension < 0 ? 0u : ComputeNameHash(resourceName + extension);
}

CResourceTypeRegistry& GetResourceTypeRegistry() {
  static CResourceTypeRegistry registry;
  return registry;
}

}  // namespace qv
