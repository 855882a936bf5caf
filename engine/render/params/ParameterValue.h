// CParameterValue: the value of a texture parameter. A small tagged reference that stands for a
// texture resource, an animated texture, a movie plane, a render target, a render texture or a
// dynamic texture, holds one reference on that object, and gives a device texture only when a
// draw asks for one.
//
// Contract
// - A plain record: copying it copies the reference without counting it, and destroying it drops
//   nothing. Whoever keeps the value (a parameter block's entry) calls Release once. Inside a
//   block's packed entries the value sits at a 4-byte boundary and is read and written with Load
//   and Store only.
// - The setters first take the new object's reference, then release what the value held, so
//   setting the object the value already holds keeps it alive.
// - Render thread: SetTextureName (it may open a movie), GetTexture, and every Release of a value
//   that may hold the last reference of an object that must die there. Clear and the other
//   setters may run on any thread that owns the value.
#pragma once

#include <cstdint>
#include <type_traits>

#include "engine/render/params/ParameterKey.h"
#include "engine/render/params/TextureSources.h"

namespace qv {

class CTextureRef;
class ResourceHandle;

class CParameterValue {
 public:
  enum Kind : uint16_t {
    kNone = 0,
    kTextureResource = 1,   // object: the ResourceHandle of a "tex" resource
    kAnimatedTexture = 2,   // object: the ResourceHandle of a "txanm" resource
    kMoviePlane = 3,        // object: an IRenderMovie; index: the plane
    kTargetTexture = 4,     // object: an IRenderTargetSet; extra: the target kind
    kRenderTexture = 5,     // object: an IRenderTextureHandle
    kDynamicTexture = 6,    // object: an IDynamicTexture
  };

  // Kind 0, index 0, extra 0, no object; nothing is released.
  void Clear();
  // Drops the object's reference, then clears.
  void Release();

  // Holds the reference's resource handle (kind 2 when it is animated, else 1); cleared for a
  // null reference or one without a handle. Always true.
  bool SetTextureResource(const CTextureRef* texture);
  // Each holds the object with a reference of its own; a null object leaves the value cleared.
  void SetMovie(IRenderMovie* movie, uint16_t plane);
  void SetTargetTexture(IRenderTargetSet* set, uint32_t targetKind);
  void SetRenderTexture(IRenderTextureHandle* handle);
  void SetDynamicTexture(IDynamicTexture* texture);
  // By the name's extension: "tex" (kind 1) and "txanm" (kind 2) hold the resource handle of the
  // name (made, unloaded, when the table has none); "vid" opens the movie through the client's
  // movie manager (mode 6) and holds the plane of it. False, with the value cleared, for a null or
  // empty name, any other extension, no handle, or no movie (no manager, or it refused).
  bool SetTextureName(const char* name, uint16_t plane);

  // The device texture for a draw; null when there is none yet. A texture resource or texture
  // animation that is not loaded gets its load requested. `renderObject` may be null (animations
  // then count from time 0).
  IDeviceTexture* GetTexture(const ParameterDrawContext& context, const IRenderObjectTime* renderObject) const;

  uint16_t GetKind() const { return kind_; }
  uint16_t GetIndex() const { return index_; }
  uint32_t GetExtra() const { return extra_; }
  void* GetObject() const { return object_; }

  // The value kept at `bytes` (kParameterTextureValueSize bytes, any 4-byte boundary).
  static CParameterValue Load(const void* bytes);
  void Store(void* bytes) const;

 private:
  // Stores the new content (whose reference the caller already took) and releases the old.
  void Replace(uint16_t kind, uint16_t index, uint32_t extra, void* object);

  uint16_t kind_ = kNone;
  uint16_t index_ = 0;
  uint32_t extra_ = 0;
  void* object_ = nullptr;
};

static_assert(std::is_trivially_copyable_v<CParameterValue>, "values move through packed buffers by memcpy");
static_assert(sizeof(CParameterValue) == kParameterTextureValueSize, "a texture entry holds exactly one value");

// The mode in which a texture parameter opens a movie: mipmapped plane textures (2), never
// skipping frames (4).
inline constexpr uint32_t kParameterMovieOpenFlags = 6;

}  // namespace qv
