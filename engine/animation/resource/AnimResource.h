// Animation files as resources: the resource type "anim" and the loader through which animation
// sets reach their data.
//
// - CAnimDataType: the handler of "anim" resources. Load (loader thread) reads an AnimationData
//   (AnimationData.h; a refused file loads nothing). Finalize (the main thread's finalisation
//   queue) makes the data's animation set in the engine: a set named like the resource, playing
//   on the data's skeleton, holding the data's animations, rebuilt, with a loader handle on its
//   own name. Destroy unregisters and destroys the set, then frees the data.
// - CAnimResourceLoader: the engine's animation loader. Load(name) answers a CAnimResourceRef on
//   the resource handle of the name with its extension replaced by "anim".
// - CAnimResourceRef: a reference to that resource handle; AcquireData / ReleaseData take and drop
//   a use of the loaded AnimationData (AcquireData asks for the load while there is none).
// - RegisterAnimResourceType: registers "anim" and installs the loader unless the engine has one.
//
// Threads: registration, the loader's Load and the ref's Destroy run on the main thread;
// reference counts are atomic; the ref's AcquireData / ReleaseData are called under the animation
// database lock from the thread that evaluates poses.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/animation/engine/AnimationLoader.h"
#include "engine/resource/core/ResourceHandle.h"
#include "engine/resource/core/ResourceType.h"

namespace qv {

class IAnimationEngine;

inline constexpr char kAnimResourceTypeName[] = "anim";

class CAnimDataType final : public CResourceType {
 public:
  // engine: where finished resources make their sets (GetAnimationEngine() when null).
  explicit CAnimDataType(IAnimationEngine* engine = nullptr) : engine_(engine) {}

  void* Load(IStreamIn& stream) override;
  void* Finalize(void* data, const char* name) override;
  void Discard(void* data) override;
  bool CanRelease(void* data) override { return true; }
  void Destroy(void* data) override;
  uint32_t GetSize(void* data) override;

 private:
  IAnimationEngine* Engine() const;

  IAnimationEngine* engine_;
};

class CAnimResourceRef final : public IAnimationLoaderHandle {
 public:
  // Takes its own reference on the handle (null allowed).
  explicit CAnimResourceRef(ResourceHandle* handle) { handle_.Assign(handle); }
  // Releases the handle reference.
  ~CAnimResourceRef() override = default;

  // The loaded data with one more use, or null after requesting the load; null without a handle.
  void* AcquireData() { return handle_ ? handle_->AcquireData() : nullptr; }
  void ReleaseData() {
    if (handle_) handle_->ReleaseData();
  }
  ResourceHandle* Handle() const { return handle_.Get(); }

  AnimationData* Lock() override { return static_cast<AnimationData*>(AcquireData()); }
  void Unlock() override { ReleaseData(); }
  // The handle exists and has data.
  bool IsLoaded() const override { return handle_ && handle_->PeekData() != nullptr; }
  void Destroy() override { delete this; }

 private:
  ResourceHandleRef handle_;
};

class CAnimResourceLoader final : public IAnimationLoader {
 public:
  void AddRef() override { refs_.fetch_add(1, std::memory_order_relaxed); }
  void Release() override {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  // Null for a null name, a name of 260 characters or more (or one that would not fit with its
  // new extension), or when no handle can be had.
  IAnimationLoaderHandle* Load(const char* name) override;
  void Destroy(IAnimationLoaderHandle* handle) override {
    if (handle != nullptr) handle->Destroy();
  }
  int32_t RefCount() const { return refs_.load(std::memory_order_relaxed); }

 private:
  ~CAnimResourceLoader() override = default;

  std::atomic<int32_t> refs_{1};
};

// Adds "anim" to the resource type registry with a new CAnimDataType on the main thread's
// finalisation queue (the set it makes is main-thread data). False when the name is taken.
bool RegisterAnimType(IAnimationEngine* engine = nullptr);
// Only when the engine has no loader: creates a CAnimResourceLoader and hands it to the engine.
void InstallAnimLoader(IAnimationEngine* engine = nullptr);
// RegisterAnimType, then InstallAnimLoader.
bool RegisterAnimResourceType(IAnimationEngine* engine = nullptr);

}  // namespace qv
