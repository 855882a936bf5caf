/*
 * Looks up caller-owned data by set name and wraps it in handles that share the loader's loaded
 * flag and lock count.
 */
#include "tools/anim/loader/MemoryAnimationLoader.h"

namespace qv::tools {

class MemoryAnimationLoader::Handle final : public IAnimationLoaderHandle {
 public:
  Handle(MemoryAnimationLoader& loader, AnimationData* data) : loader_(loader), data_(data) {}
  AnimationData* Lock() override {
    // A refused lock is not counted, so Unlock must pair only with a Lock that returned data.
    if (!loader_.loaded_.load() || data_ == nullptr) return nullptr;
    loader_.locks_.fetch_add(1);
    return data_;
  }
  void Unlock() override { loader_.locks_.fetch_sub(1); }
  bool IsLoaded() const override { return loader_.loaded_.load() && data_ != nullptr; }
  void Destroy() override { delete this; }

 private:
  MemoryAnimationLoader& loader_;
  AnimationData* data_;
};

void MemoryAnimationLoader::Serve(const char* name, AnimationData* data) {
  byName_[name != nullptr ? name : ""] = data;
}

IAnimationLoaderHandle* MemoryAnimationLoader::Load(const char* name) {
  const auto found = byName_.find(name != nullptr ? name : "");
  // A name's own entry wins even if it is null. A handle is made in either case; with null data it
  // reports not loaded.
  return new Handle(*this, found != byName_.end() ? found->second : everyName_);
}

void MemoryAnimationLoader::Destroy(IAnimationLoaderHandle* handle) {
  if (handle != nullptr) handle->Destroy();
}

}  // namespace qv::tools
