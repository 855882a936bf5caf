#include "engine/resource/core/HandleTable.h"

#include <array>
#include <new>

#include "engine/core/memory/FixedPool.h"
#include "engine/core/string/NameHash.h"
#include "engine/core/string/Strings.h"
#include "engine/resource/core/ResourceLocks.h"

namespace qv {

class ResourceHandleTable {
 public:
  static constexpr uint32_t kBucketCount = 128;

  static ResourceHandleTable& Get() {
    static ResourceHandleTable table;
    return table;
  }

  // Re-entrant: a walk holds it while a visitor's last release of a handle takes it again.
  std::recursive_mutex lock;

  ResourceHandle* FindLocked(const char* name, uint32_t hash) {
    ResourceBucketLink& head = Bucket(hash);
    for (ResourceBucketLink* link = head.next; link != &head; link = link->next) {
      ResourceHandle* handle = ToHandle(link);
      if (handle->hash_ == hash && StrICompare(handle->name_, name) == 0) return handle;
    }
    return nullptr;
  }

  ResourceHandle* FindByKeyLocked(uint32_t hash) {
    ResourceBucketLink& head = Bucket(hash);
    for (ResourceBucketLink* link = head.next; link != &head; link = link->next) {
      if (ToHandle(link)->hash_ == hash) return ToHandle(link);
    }
    return nullptr;
  }

  // A new handle with one reference, at the tail of its bucket; null when memory ran out.
  ResourceHandle* CreateLocked(const char* name, uint32_t hash) {
    char* copy = StrDupEngine(name);
    if (copy == nullptr) return nullptr;
    void* storage = pool_.Alloc();
    if (storage == nullptr) {
      StrFreeEngine(copy);
      return nullptr;
    }
    auto* handle = new (storage) ResourceHandle(copy, hash);
    ResourceBucketLink& head = Bucket(hash);
    ResourceBucketLink* link = handle;
    link->prev = head.prev;
    link->next = &head;
    head.prev->next = link;
    head.prev = link;
    return handle;
  }

  void DestroyLocked(ResourceHandle* handle) {
    ResourceBucketLink* link = handle;
    link->prev->next = link->next;
    link->next->prev = link->prev;
    char* name = handle->name_;
    handle->~ResourceHandle();
    pool_.Free(handle);
    StrFreeEngine(name);
  }

  void ForEachLocked(ResourceHandleVisitor visitor, void* user) {
    for (ResourceBucketLink& head : buckets_) {
      ResourceBucketLink* link = head.next;
      if (link != &head) ToHandle(link)->AddRef();
      while (link != &head) {
        ResourceHandle* handle = ToHandle(link);
        visitor(handle, user);
        // The next handle is held before this one is released: the release may unlink this one,
        // and the visitor may have changed the ring around it.
        ResourceBucketLink* next = link->next;
        if (next != &head) ToHandle(next)->AddRef();
        handle->Release();
        link = next;
      }
    }
  }

  size_t CountLocked() const {
    size_t count = 0;
    for (const ResourceBucketLink& head : buckets_) {
      for (const ResourceBucketLink* link = head.next; link != &head; link = link->next) ++count;
    }
    return count;
  }

 private:
  ResourceHandleTable() = default;

  static ResourceHandle* ToHandle(ResourceBucketLink* link) { return static_cast<ResourceHandle*>(link); }
  ResourceBucketLink& Bucket(uint32_t hash) { return buckets_[hash & (kBucketCount - 1)]; }

  std::array<ResourceBucketLink, kBucketCount> buckets_;
  CFixedPool pool_{sizeof(ResourceHandle), 64};
};

void TouchResourceHandleTable() { ResourceHandleTable::Get(); }

std::recursive_mutex& ResourceStripeLock(uint32_t nameHash) {
  static std::array<std::recursive_mutex, kResourceStripeCount> stripes;
  return stripes[nameHash & (kResourceStripeCount - 1)];
}

void ResourceHandle::Release() {
  // Above 1 the count drops without the table lock. The last reference is given back under it,
  // so a lookup (which references handles only under that lock) either comes first and keeps the
  // handle alive, or finds it gone; the count never reaches 0 outside the lock.
  int32_t count = refs_.load(std::memory_order_relaxed);
  while (count > 1) {
    if (refs_.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel, std::memory_order_relaxed)) return;
  }
  ResourceHandleTable& table = ResourceHandleTable::Get();
  std::lock_guard<std::recursive_mutex> guard(table.lock);
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) table.DestroyLocked(this);
}

bool GetResourceHandle(const char* name, ResourceHandleRef& out) {
  if (name == nullptr) {
    out.Reset();
    return false;
  }
  const uint32_t hash = ComputeNameHash(name);
  ResourceHandle* handle;
  {
    ResourceHandleTable& table = ResourceHandleTable::Get();
    std::lock_guard<std::recursive_mutex> guard(table.lock);
    handle = table.FindLocked(name, hash);
    if (handle != nullptr) {
      handle->AddRef();
    } else {
      handle = table.CreateLocked(name, hash);  // its creation reference becomes the caller's
    }
  }
  // The reference `out` held before is released outside the table lock.
  out.Adopt(handle);
  return handle != nullptr;
}

bool FindResourceHandleByName(const char* name, ResourceHandleRef& out) {
  if (name == nullptr) return false;
  const uint32_t hash = ComputeNameHash(name);
  ResourceHandle* handle;
  {
    ResourceHandleTable& table = ResourceHandleTable::Get();
    std::lock_guard<std::recursive_mutex> guard(table.lock);
    handle = table.FindLocked(name, hash);
    if (handle == nullptr) return false;
    handle->AddRef();
  }
  out.Adopt(handle);
  return true;
}

bool FindResourceHandleByKey(uint32_t nameHash, ResourceHandleRef& out) {
  ResourceHandle* handle;
  {
    ResourceHandleTable& table = ResourceHandleTable::Get();
    std::lock_guard<std::recursive_mutex> guard(table.lock);
    handle = table.FindByKeyLocked(nameHash);
    if (handle == nullptr) return false;
    handle->AddRef();
  }
  out.Adopt(handle);
  return true;
}

void ForEachResourceHandle(ResourceHandleVisitor visitor, void* user) {
  if (visitor == nullptr) return;
  ResourceHandleTable& table = ResourceHandleTable::Get();
  std::lock_guard<std::recursive_mutex> guard(table.lock);
  table.ForEachLocked(visitor, user);
}

size_t CountResourceHandles() {
  ResourceHandleTable& table = ResourceHandleTable::Get();
  std::lock_guard<std::recursive_mutex> guard(table.lock);
  return table.CountLocked();
}

// ---- ResourceHandleRef ----

ResourceHandleRef& ResourceHandleRef::operator=(ResourceHandleRef&& other) noexcept {
  if (this != &other) Adopt(other.Detach());
  return *this;
}

void ResourceHandleRef::Assign(ResourceHandle* handle) {
  if (handle == handle_) return;
  if (handle != nullptr) handle->AddRef();
  Adopt(handle);
}

void ResourceHandleRef::Adopt(ResourceHandle* handle) {
  ResourceHandle* old = handle_;
  handle_ = handle;
  if (old != nullptr) old->Release();
}

void ResourceHandleRef::Reset() { Adopt(nullptr); }

ResourceHandle* ResourceHandleRef::Detach() {
  ResourceHandle* handle = handle_;
  handle_ = nullptr;
  return handle;
}

}  // namespace qv
