#pragma once
// The UI kit's renderer: draws what movies and text managers capture (CDrawFrame, UIDraw.h) through
// the device kit (kits/device/Device.h). Two objects, as the engine's glue expects them:
// - the rendering layer (IRenderLayer): made over the device with its present parameters, the
//   rendering thread's id and a render-buffer manager; owns the shaders, the glyph atlas and the
//   vertex memory; begins once, prepares for and recovers from a device reset, switches the
//   profiling views and hands kit objects that must die on the rendering thread to its release
//   queue; its value (a uikit::ITextureManager) binds engine textures to kit images;
// - the two-dimensional renderer (I2DRenderer): a frame bracket in which display captures are
//   drawn, in order, as coloured and textured quad batches and glyph runs.
// GetKitRendererFactory makes both (tests put fakes in the glue's place instead).
//
// Drawing: a capture's items are in its viewport's pixels; the viewport's left and top place
// them on the bound render target (its scissor rectangle clips them when the viewport asks).
// Quads and glyphs go into batches: consecutive items that share a texture (or the glyph atlas)
// and a program are one draw call. Each frame's batches are counted (BatchesDrawn). The device's
// states that the renderer changes are put back at EndFrame.
//
// Textures: a kit texture made by the layer's texture manager holds its device texture (and
// whatever keeps the engine's resource loaded) until its last reference goes; frames keep their
// textures referenced, so a texture lives while any pending frame uses it. The device texture
// and the keep-alive object are released on the rendering thread through the release queue.
//
// Threads: the rendering thread (the thread id given at Init), except the texture manager's
// CreateTexture and the kit textures' references (any thread). A device reset happens only
// between PrepareForReset and RestoreAfterReset; the renderer holds no resource that blocks a
// reset (its buffers and atlas live in the managed pool).
#include <cstdint>
#include <memory>

#include "kits/device/Device.h"
#include "kits/ui/UIKit.h"

namespace uikit {

// Where a kit object goes whose last reference must be given up on the rendering thread. Add takes
// over one reference of the object (null is ignored).
class IReleaseQueue {
 public:
  virtual void Add(CRefCounted* object) = 0;

 protected:
  ~IReleaseQueue() = default;
};

// Where the layer's vertex memory comes from: one managed vertex buffer of a fixed size, grown
// when a batch needs more.
class IRenderBufferManager : public CRefCounted {
 public:
  // A buffer of at least `bytes` bytes (it may hand out a new, larger one); null when the device
  // makes none.
  virtual devicekit::IVertexBuffer* VertexBuffer(devicekit::IDevice& device, uint32_t bytes) = 0;
  // Gives every buffer up (the layer's shutdown).
  virtual void ReleaseBuffers() = 0;
};
TRef<IRenderBufferManager> CreateRenderBufferManager();

// What an engine texture stands for, as the glue resolves it.
struct SResolvedTexture {
  devicekit::IBaseTexture* texture = nullptr;  // not referenced by the resolver; the kit adds one
  TRef<CRefCounted> keepAlive;                  // kept while the kit texture lives (may be null)
};

// The glue's hook: what `engineTexture` (the value the engine's image creator hands the texture
// manager) stands for. False: no texture (the kit texture then draws as a solid fill).
class ITextureResolver {
 public:
  virtual bool Resolve(void* engineTexture, SResolvedTexture& out) = 0;

 protected:
  ~ITextureResolver() = default;
};

struct SRendererParams {
  devicekit::IDevice* device = nullptr;
  devicekit::PresentParameters presentParameters;
  uint32_t flags = 0;
  uint64_t threadId = 0;
  TRef<IRenderBufferManager> buffers;
  ITextureResolver* resolver = nullptr;  // null: engine textures do not resolve
};

// Profiling views (SetProfileMode): 0 draws normally; kProfileBatches tints every batch with a
// colour of its own; kProfileOverdraw draws every item as a faint additive grey, so places drawn
// over many times show bright. Other values draw normally.
inline constexpr uint64_t kProfileNone = 0;
inline constexpr uint64_t kProfileBatches = (uint64_t{2303} << 32) | 150931711u;
inline constexpr uint64_t kProfileOverdraw = (uint64_t{1056} << 32) | 17826336u;

// One display capture: a frame and the viewport it was captured for.
struct SDisplayCapture {
  TRef<CDrawFrame> frame;
  SViewport viewport;
};

class IRenderLayer : public CRefCounted {
 public:
  // Builds the shaders, the vertex layout and the atlas over the device. False when one cannot be
  // made (nothing is drawn then).
  virtual bool Init(const SRendererParams& params) = 0;
  // Once before the first frame: false when the device cannot draw (the glue tries again).
  virtual bool Begin() = 0;
  virtual void PrepareForReset() = 0;
  virtual void RestoreAfterReset() = 0;
  virtual void SetProfileMode(uint64_t mode) = 0;
  virtual uint64_t GetProfileMode() const = 0;
  // The texture manager the engine's image creator uses (the layer's value for the glue's
  // callback); lives as long as the layer.
  virtual ITextureManager* GetTextureManager() = 0;
  // Batches drawn since the layer was made (for run reports). Any thread.
  virtual uint64_t BatchesDrawn() const = 0;
};

class I2DRenderer : public CRefCounted {
 public:
  virtual void BeginFrame() = 0;
  virtual void Display(const SDisplayCapture& capture) = 0;
  virtual void EndFrame() = 0;
};

class IKitRendererFactory {
 public:
  virtual TRef<IRenderLayer> CreateLayer(IReleaseQueue& releases) = 0;
  // Null when the layer was not initialised.
  virtual TRef<I2DRenderer> Create2DRenderer(IRenderLayer& layer) = 0;

 protected:
  ~IKitRendererFactory() = default;
};

// The kit's own renderer over the device kit.
IKitRendererFactory& GetKitRendererFactory();

}  // namespace uikit
