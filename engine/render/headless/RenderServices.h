// The renderer's further services as the engine client hands them to the game module, each
// registered under its own name beside "IRenderer.Default". Until a service's implementation is
// linked and registered, the client's getter answers null.
//
// Threads: main thread only, except where an operation says otherwise.
#pragma once

#include <cstdint>

#include "engine/core/registry/InterfaceRegistry.h"

namespace devicekit {
class IVertexBuffer;
class IIndexBuffer;
}  // namespace devicekit

namespace qv {

class IRenderMovie;
class CVertexLayout;
struct EngineVertexElement;

// Fill callbacks of the custom-draw interface's static buffers: called once, on the creating
// thread, with the whole buffer locked.
using CustomVertexFill = void (*)(uint32_t byteCount, void* vertices, void* user);
using CustomIndexFill = void (*)(uint32_t indexCount, uint16_t* indices, void* user);

inline constexpr char kRenderCustomDrawName[] = "IRenderCustomDraw.Default";
inline constexpr char kRenderTextureMgrName[] = "IRenderTextureMgr.Default";
inline constexpr char kRenderMovieMgrName[] = "IRenderMovieMgr.Default";
inline constexpr char kRenderDrawPrimName[] = "IRenderDrawPrim.Default";

// Custom draw: geometry drawn by code outside the renderer ("IRenderCustomDraw.Default",
// engine/render/dynamic/RenderCustomDraw.h). The operations keep their order.
// - Reserve/Release*Bytes post to the render thread: the reservation lowers (or raises again) the
//   room that the frame's dynamic buffers offer other users; it lasts until the next frame start.
// - GetDynamicBufferSizes answers the dynamic buffers' sizes now (0 while they are not made).
// - GetVertexLayout answers a shared layout for the elements with a reference (release it with
//   the layout's own Release), or null.
// - Create*Buffer makes a static (managed, write-only) buffer on the calling thread and fills it
//   through the callback (none: left as the device made it); null when the device refuses, the
//   size is 0 or too large. The buffer comes with one reference; the Release and AddRef forms take
//   null. Index buffers hold 16-bit indices.
// Threads: any thread (the game thread as a rule).
class IRenderCustomDraw : public IBaseInterface {
 public:
  virtual void ReserveVertexBytes(uint32_t bytes) = 0;
  virtual void ReserveIndexBytes(uint32_t bytes) = 0;
  virtual void ReleaseVertexBytes(uint32_t bytes) = 0;
  virtual void ReleaseIndexBytes(uint32_t bytes) = 0;
  virtual void GetDynamicBufferSizes(uint32_t* vertexBytes, uint32_t* indexBytes) = 0;
  virtual CVertexLayout* GetVertexLayout(uint32_t count, const EngineVertexElement* elements) = 0;
  virtual devicekit::IIndexBuffer* CreateIndexBuffer(uint32_t indexCount, CustomIndexFill fill, void* user) = 0;
  virtual void ReleaseIndexBuffer(devicekit::IIndexBuffer* buffer) = 0;
  virtual void AddRefBuffer(devicekit::IIndexBuffer* buffer) = 0;
  virtual devicekit::IVertexBuffer* CreateVertexBuffer(uint32_t byteCount, CustomVertexFill fill, void* user) = 0;
  virtual void ReleaseVertexBuffer(devicekit::IVertexBuffer* buffer) = 0;
  virtual void AddRefVertexBuffer(devicekit::IVertexBuffer* buffer) = 0;
};
class IRenderTextureMgr : public IBaseInterface {};
// The movie manager's operations keep their order: the sound set-up comes before OpenMovie when
// it arrives, the lookups and playback controls after it.
class IRenderMovieMgr : public IBaseInterface {
 public:
  // A new open movie of the "vid" resource `name` with one reference for the caller; null when it
  // cannot be made. `flags`: 2 mipmapped plane textures, 4 never skip frames, 8 play once,
  // 0x80 start paused. Also called on the render thread (a shader parameter naming a movie).
  virtual IRenderMovie* OpenMovie(const char* name, uint32_t flags) = 0;
};
class IRenderDrawPrim : public IBaseInterface {};

}  // namespace qv
