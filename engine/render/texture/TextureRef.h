// CTextureRef: the counted reference to a texture resource that the texture service hands to the
// engine and the game module, and that shader parameters, materials and draw calls take a texture
// from. It holds one reference on the resource handle of the texture's name and remembers whether
// the name is a texture animation ("txanm").
//
// Contract
// - Made with a count of 1 by the texture service (which looked the handle up); AddRef and Release
//   on any thread (the count is atomic).
// - The release that takes the count to 0 destroys the reference at once on the render thread;
//   on any other thread the destruction is posted to the render thread on the process ring and
//   published, so it follows every command already posted with the reference. Destroying it
//   releases the resource handle.
// - GetHandle and IsAnimated never change after construction; any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/resource/core/ResourceHandle.h"

namespace qv {

class CTextureRef {
 protected:
  // Only through Release.
  virtual ~CTextureRef();

 public:
  // Takes over the reference that `handle` carries (it may be empty).
  CTextureRef(ResourceHandleRef&& handle, bool animated);
  CTextureRef(const CTextureRef&) = delete;
  CTextureRef& operator=(const CTextureRef&) = delete;

  virtual void AddRef();
  virtual void Release();

  ResourceHandle* GetHandle() const { return handle_.Get(); }
  bool IsAnimated() const { return animated_; }
  int32_t GetRefCount() const { return refs_.load(std::memory_order_acquire); }

 private:
  static void Destroy(CTextureRef* texture);

  std::atomic<int32_t> refs_{1};
  ResourceHandleRef handle_;
  bool animated_ = false;
};

}  // namespace qv
