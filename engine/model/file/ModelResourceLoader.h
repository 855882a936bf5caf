// The "mdl" resource loader: lets the resource layer load and release model files by name through
// the model file cache. Registered at client start-up (engine/client/ClientResources.cpp).
//
// Load answers the file with one reference (FindOrLoad), Release drops it (a plain decrement; the
// cache frees on purge), a loaded item is always ready, and GetSize counts the file object, its
// block and one child-list node per child.
//
// Threads: main thread only, like the cache (calls from elsewhere are refused there).
#pragma once

#include "engine/resource/core/ResourceLoader.h"

namespace qv {

class CModelFileCache;

class CModelResourceLoader final : public IResourceLoader {
 public:
  explicit CModelResourceLoader(CModelFileCache& cache) : cache_(cache) {}
  ~CModelResourceLoader() override = default;

  void* Load(const char* name) override;
  void Release(void* item) override;
  bool IsLoaded(void* item) override;
  bool IsReady(void* item) override { return IsLoaded(item); }
  bool GetSize(void* item, uint32_t* size) override;

 private:
  CModelFileCache& cache_;
};

// The process's "mdl" loader over GetModelFileCache(), made on first use.
CModelResourceLoader* GetModelResourceLoader();

}  // namespace qv
