// The animation loader: how animation sets reach the loaded animation data that holds their keys.
// The resource side installs one loader in the engine (AnimationEngineImpl::SetLoader); each set
// opens a handle on its own name through it, which keeps the data loaded while the set lives and
// gives pose evaluation access to the key data.
//
// Threads: handles are opened and destroyed on the main thread. Lock and Unlock are called under
// the animation database lock (AnimationDatabaseLock.h), from the thread that evaluates poses,
// because the resource loader thread may load or release the data at the same time.
#pragma once

namespace qv {

class AnimationData;

class IAnimationLoaderHandle {
 public:
  virtual ~IAnimationLoaderHandle() = default;
  // The loaded animation data with one more use, or null while it is not loaded (the load is
  // then requested).
  virtual AnimationData* Lock() = 0;
  // Drops the use Lock took.
  virtual void Unlock() = 0;
  virtual bool IsLoaded() const = 0;
  // Destroys and frees the handle.
  virtual void Destroy() = 0;
};

// Counted: SetLoader takes its own reference.
class IAnimationLoader {
 public:
  virtual ~IAnimationLoader() = default;
  virtual void AddRef() = 0;
  // At 0 the loader deletes itself.
  virtual void Release() = 0;
  // A handle on the animation resource of the name (its extension replaced), or null.
  virtual IAnimationLoaderHandle* Load(const char* name) = 0;
  // Destroys a handle Load made (null ignored).
  virtual void Destroy(IAnimationLoaderHandle* handle) = 0;
};

}  // namespace qv
