// The kit's rendering layer and two-dimensional renderer (KitRenderer.h): the layer owns the
// device objects (programs, vertex layout, glyph atlas, the buffer manager's vertex buffer) and the
// texture manager; the renderer turns captures into batches (QuadBatcher.h) and draws them.
// Rendering thread, except what KitRenderer.h allows elsewhere.
#pragma once

#include <atomic>
#include <memory>

#include "kits/ui/render/GlyphAtlas.h"
#include "kits/ui/render/KitRenderer.h"
#include "kits/ui/render/QuadBatcher.h"
#include "kits/ui/render/RenderTextures.h"

namespace uikit {

class CRenderLayer final : public IRenderLayer {
 public:
  explicit CRenderLayer(IReleaseQueue& releases);

  bool Init(const SRendererParams& params) override;
  bool Begin() override;
  void PrepareForReset() override { resetting_ = true; }
  void RestoreAfterReset() override { resetting_ = false; }
  void SetProfileMode(uint64_t mode) override { profileMode_ = mode; }
  uint64_t GetProfileMode() const override { return profileMode_; }
  ITextureManager* GetTextureManager() override { return &textures_; }
  uint64_t BatchesDrawn() const override { return batchesDrawn_.load(std::memory_order_relaxed); }

  bool IsReady() const { return initialised_ && !resetting_; }
  devicekit::IDevice* Device() const { return device_; }
  devicekit::IShaderProgram* Program(EBatchKind kind) const { return programs_[static_cast<int>(kind)]; }
  devicekit::IVertexDeclaration* Declaration() const { return declaration_; }
  CGlyphAtlas& Atlas() { return atlas_; }
  IRenderBufferManager& Buffers() { return *buffers_; }
  void CountBatch() { batchesDrawn_.fetch_add(1, std::memory_order_relaxed); }

 private:
  ~CRenderLayer() override;
  void ReleaseObjects();

  std::shared_ptr<CReleaseLink> link_;
  CLayerTextureManager textures_;
  devicekit::IDevice* device_ = nullptr;  // one reference while initialised
  TRef<IRenderBufferManager> buffers_;
  devicekit::IShaderProgram* programs_[3] = {};
  devicekit::IVertexDeclaration* declaration_ = nullptr;
  CGlyphAtlas atlas_;
  bool initialised_ = false;
  bool resetting_ = false;
  uint64_t profileMode_ = kProfileNone;
  std::atomic<uint64_t> batchesDrawn_{0};
};

class C2DRenderer final : public I2DRenderer {
 public:
  explicit C2DRenderer(CRenderLayer& layer) : layer_(&layer) {}
  void BeginFrame() override;
  void Display(const SDisplayCapture& capture) override;
  void EndFrame() override;

 private:
  // Draws the queued batches and empties the batcher.
  void Flush();
  void SaveStates();
  void RestoreStates();

  TRef<CRenderLayer> layer_;
  CQuadBatcher batcher_;
  bool inFrame_ = false;
  float targetWidth_ = 1.0f;
  float targetHeight_ = 1.0f;
  uint32_t frameBatches_ = 0;

  // What the frame changed, to put back at EndFrame.
  struct SSavedState {
    devicekit::RenderState state;
    uint32_t value;
  };
  std::vector<SSavedState> savedStates_;
  std::vector<std::pair<devicekit::SamplerState, uint32_t>> savedSamplers_;
  devicekit::Viewport savedViewport_;
  devicekit::IBaseTexture* savedTexture_ = nullptr;
  devicekit::IShaderProgram* savedProgram_ = nullptr;
  devicekit::IVertexDeclaration* savedDeclaration_ = nullptr;
  devicekit::IVertexBuffer* savedStream_ = nullptr;
  uint32_t savedStreamOffset_ = 0;
  uint32_t savedStreamStride_ = 0;
};

}  // namespace uikit
