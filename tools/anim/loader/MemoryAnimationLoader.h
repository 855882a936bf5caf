// An animation loader over data the caller has already loaded: it stands in for the resource
// manager's loader so that tools, tests, benchmarks and fuzz targets can make animation sets
// without a resource system.
//
// - Serve(data) serves sets of every name; Serve(name, data) sets of that name, before the
//   former. A handle serves the data given when its set opened it. The caller owns the data and
//   keeps it alive while handles on it live.
// - SetLoaded(false) makes every handle answer as for data not loaded yet (IsLoaded false, Lock
//   null) until SetLoaded(true).
// - OutstandingLocks: the locks taken through the handles and not dropped yet, so a caller can
//   check that every lock was released.
// - The loader belongs to its creator (a local, a member, a static), not to its references:
//   AddRef and Release count nothing. It must outlive its installation in an engine
//   (AnimationLoaderSwap sees to that) and every handle it made.
//
// Threads: Serve on the main thread before sets open handles; SetLoaded, OutstandingLocks and
// the handles' Lock and Unlock from any thread (the counts are atomic).
#pragma once

#include <atomic>
#include <map>
#include <string>

#include "engine/animation/engine/AnimationLoader.h"

namespace qv::tools {

class MemoryAnimationLoader final : public IAnimationLoader {
 public:
  MemoryAnimationLoader() = default;
  MemoryAnimationLoader(const MemoryAnimationLoader&) = delete;
  MemoryAnimationLoader& operator=(const MemoryAnimationLoader&) = delete;

  void Serve(AnimationData* data) { everyName_ = data; }
  void Serve(const char* name, AnimationData* data);
  void SetLoaded(bool loaded) { loaded_.store(loaded); }
  int OutstandingLocks() const { return locks_.load(); }

  void AddRef() override {}
  void Release() override {}
  IAnimationLoaderHandle* Load(const char* name) override;
  void Destroy(IAnimationLoaderHandle* handle) override;

 private:
  class Handle;

  AnimationData* everyName_ = nullptr;
  std::map<std::string, AnimationData*> byName_;
  std::atomic<bool> loaded_{true};
  std::atomic<int> locks_{0};
};

}  // namespace qv::tools
