// IResourceLoader: how bundles load their members, one loader per file extension, and the loader
// registry that maps extensions to loaders. The generic loader (GetDefaultResourceLoader) serves
// every kind that is a plain resource: its item is a locked ResourceHandle.
//
// Threads: loaders are called on the main thread. The loader registry is filled and emptied by the
// main thread during start-up and shutdown and is not locked.
#pragma once

#include <cstdint>

#include "engine/core/memory/GrowableArray.h"

namespace qv {

class IResourceLoader {
 public:
  virtual ~IResourceLoader() = default;
  // An opaque item for the name, or null.
  virtual void* Load(const char* name) = 0;
  // Gives the item back.
  virtual void Release(void* item) = 0;
  virtual bool IsLoaded(void* item) = 0;
  // Ready enough for its bundle to count as complete; by default loaded.
  virtual bool IsReady(void* item) { return IsLoaded(item); }
  virtual bool GetSize(void* item, uint32_t* size) = 0;
};

class CResourceLoaderRegistry {
 public:
  CResourceLoaderRegistry() { entries_.Reserve(16); }
  CResourceLoaderRegistry(const CResourceLoaderRegistry&) = delete;
  CResourceLoaderRegistry& operator=(const CResourceLoaderRegistry&) = delete;

  // False for a null extension or loader, or an extension already registered (the first stays).
  bool Add(const char* extension, IResourceLoader* loader);
  // Keeps the order of the others; false when absent.
  bool Remove(const char* extension);
  IResourceLoader* Find(const char* extension) const;

 private:
  struct Entry {
    uint32_t key;
    IResourceLoader* loader;
  };
  size_t IndexOf(uint32_t key) const;  // entries_.Count() when absent

  CDynArray<Entry, 32> entries_;
};

CResourceLoaderRegistry& GetResourceLoaderRegistry();

// The extension by which a bundle member finds its loader: the text after the last '.' of its
// name, or "" when a '/' or '\' comes after that dot or there is no dot.
const char* LoaderExtensionOf(const char* memberName);

// The generic loader: Load locks the named handle and queues its load (the item carries the
// caller's reference and the lock), Release unlocks and releases it, IsLoaded and IsReady answer
// the Loaded flag, GetSize the handle's data size.
IResourceLoader* GetDefaultResourceLoader();

}  // namespace qv
