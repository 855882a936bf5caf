// What a texture parameter needs of the objects it can stand for. Textures, texture animations,
// movies, render-target sets, render textures and dynamic textures each belong to their own part
// of the renderer; a shader parameter only references them and, when a draw asks, takes a device
// texture from them. These small interfaces are that contract: each of those objects implements
// its interface; the texture they hand out is the device kit's texture (any of its kinds).
//
// Contract
// - Counted objects (movies, target sets, render-texture handles, dynamic textures) take and give
//   back references from any thread; their final release is their own business (it must be safe
//   on the render thread, where parameter values drop them).
// - The texture queries are asked on the render thread only, while a draw binds its parameters.
// - The finalised data object of a "tex" resource (what its resource type's Finalize answers, as
//   a void*) is an ILoadedTexture*, and that of a "txanm" resource an ILoadedTextureAnimation*.
//   Both kinds are finalised and unloaded on the render thread, so the data stays valid while a
//   draw there looks at it.
#pragma once

#include <cstdint>

#include "kits/device/Device.h"

namespace qv {

// A texture of the device kit: 2D, cube or volume.
using IDeviceTexture = devicekit::IBaseTexture;

class ICountedTextureObject {
 public:
  virtual void AddRef() = 0;
  virtual void Release() = 0;

 protected:
  ~ICountedTextureObject() = default;
};

// The loaded object of a "tex" resource.
class ILoadedTexture {
 public:
  virtual IDeviceTexture* GetDeviceTexture() const = 0;

 protected:
  ~ILoadedTexture() = default;
};

// The loaded object of a "txanm" resource: the frame shown `elapsedMs` after the animation began.
class ILoadedTextureAnimation {
 public:
  virtual IDeviceTexture* GetFrameTexture(uint32_t elapsedMs) const = 0;

 protected:
  ~ILoadedTextureAnimation() = default;
};

// An open movie: the texture of one of its planes (0 chroma blue, 1 chroma red, 2 Y, 3 alpha);
// null while it has none.
class IRenderMovie : public ICountedTextureObject {
 public:
  virtual IDeviceTexture* GetPlaneTexture(uint32_t plane) = 0;

 protected:
  ~IRenderMovie() = default;
};

// A group of render targets: the texture of the target of `targetKind`, or its last frame's copy
// when this set is the one being rendered into (`renderedSet`, null outside a target).
class IRenderTargetSet : public ICountedTextureObject {
 public:
  virtual IDeviceTexture* GetTextureOrLastFrame(const IRenderTargetSet* renderedSet, uint32_t targetKind) = 0;

 protected:
  ~IRenderTargetSet() = default;
};

// A render texture handed out to users: marked as used by each frame that draws with it, and
// backed by a target set (null while it has none).
class IRenderTextureHandle : public ICountedTextureObject {
 public:
  virtual void MarkUsed() = 0;
  virtual IRenderTargetSet* GetTargetSet() = 0;

 protected:
  ~IRenderTextureHandle() = default;
};

// A texture rewritten at run time: the texture of its current buffer.
class IDynamicTexture : public ICountedTextureObject {
 public:
  virtual IDeviceTexture* GetCurrentTexture() = 0;

 protected:
  ~IDynamicTexture() = default;
};

// The render object a draw is for, as far as its textures care: the time its animations count
// from, in the renderer's milliseconds.
class IRenderObjectTime {
 public:
  virtual uint32_t GetTimeBaseMs() const = 0;

 protected:
  ~IRenderObjectTime() = default;
};

// What a draw tells its texture parameters: the target set it renders into (null for none) and
// the renderer's current time in milliseconds.
struct ParameterDrawContext {
  const IRenderTargetSet* renderedSet = nullptr;
  uint32_t timeMs = 0;
};

}  // namespace qv
