// CResourceTypeRegistry: the resource type handlers by kind, keyed by the name hash of the kind's
// name. Resources loaded from files are typed by their extension; sub-resources of containers are
// typed by a stored key (their kind names contain dots, so no file extension can match them).
//
// Threads: any; one lock guards the entries. Handlers found are handed out with a reference.
#pragma once

#include <cstdint>
#include <mutex>

#include "engine/core/memory/GrowableArray.h"
#include "engine/resource/core/ResourceType.h"

namespace qv {

// A counted reference on a handler (released when the holder goes).
class ResourceTypeRef {
 public:
  ResourceTypeRef() = default;
  ~ResourceTypeRef() { Reset(); }
  ResourceTypeRef(const ResourceTypeRef&) = delete;
  ResourceTypeRef& operator=(const ResourceTypeRef&) = delete;

  // Holds a reference the caller already took.
  void Adopt(CResourceType* type) {
    Reset();
    type_ = type;
  }
  void Reset() {
    if (type_ != nullptr) type_->Release();
    type_ = nullptr;
  }
  CResourceType* Get() const { return type_; }
  CResourceType* operator->() const { return type_; }
  explicit operator bool() const { return type_ != nullptr; }

 private:
  CResourceType* type_ = nullptr;
};

class CResourceTypeRegistry {
 public:
  CResourceTypeRegistry();
  ~CResourceTypeRegistry();
  CResourceTypeRegistry(const CResourceTypeRegistry&) = delete;
  CResourceTypeRegistry& operator=(const CResourceTypeRegistry&) = delete;

  // Registers the handler under the kind's name with a reference of the registry's own and stores
  // the finalisation queue into it. False for a null name or handler, a queue other than 0 or 1,
  // or a name already registered (the first handler stays, and the refused one is not changed).
  bool Add(const char* typeName, CResourceType* type, int finalizeQueue);
  // False when the name is not registered.
  bool Remove(const char* typeName);
  bool FindByKey(uint32_t key, ResourceTypeRef& out);
  // The handler of the resource name's extension (the text after the last '.' of its last
  // component); a name without one looks up key 0.
  bool FindForName(const char* resourceName, ResourceTypeRef& out);

 private:
  struct Entry {
    uint32_t key;
    CResourceType* type;
  };
  size_t IndexOfLocked(uint32_t key) const;  // entries_.Count() when absent

  std::mutex lock_;
  CDynArray<Entry, 32> entries_;
};

CResourceTypeRegistry& GetResourceTypeRegistry();

// The key of a resource name's type: the name hash of its extension, 0 without one.
uint32_t ResourceTypeKeyForName(const char* resourceName);

}  // namespace qv
