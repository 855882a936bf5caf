// The null device: the whole IDevice over CPU memory, with the argument checks the design's
// device makes, state answered from its record, and every call logged.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "kits/device/Device.h"
#include "kits/device/core/DeviceStateRecord.h"
#include "kits/device/null/NullResources.h"
#include "kits/device/null/NullShaderProgram.h"
#include "kits/device/null/NullVertexDeclaration.h"

namespace devicekit::null {

class NullDevice final : public CountedObject<IDevice> {
 public:
  NullDevice(std::shared_ptr<NullControlState> control, const NullAdapter& adapter, uint32_t adapterIndex,
             uint32_t behaviorFlags);
  // Makes the swap surfaces for parameters resolved by ResolvePresentParameters.
  HResult Start(const PresentParameters& parameters);

  NullControlState& Control() { return *shared_->control; }
  // The pointer the caller holds, as the log names the device.
  const void* Self() const { return static_cast<const IDevice*>(this); }

  // ---- Life
  HResult TestCooperativeLevel() override;
  HResult Reset(PresentParameters& parameters) override;
  HResult Present() override;
  HResult GetDeviceCaps(DeviceCaps* caps) override;
  uint32_t GetAvailableTextureMem() override;
  HResult EvictManagedResources() override;
  HResult SetSoftwareVertexProcessing(bool software) override;
  bool GetSoftwareVertexProcessing() override;
  HResult BeginScene() override;
  HResult EndScene() override;
  HResult GetBackBuffer(ISurface** surface) override;
  HResult GetFrontBufferData(ISurface* destination) override;
  void SetGammaRamp(uint32_t flags, const GammaRamp& ramp) override;
  void GetGammaRamp(GammaRamp* ramp) override;

  // ---- Resources
  HResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format,
                        Pool pool, ITexture** texture) override;
  HResult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, Format format, Pool pool,
                            ICubeTexture** texture) override;
  HResult CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                              uint32_t usage, Format format, Pool pool, IVolumeTexture** texture) override;
  HResult CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format, uint32_t multiSampleType,
                                    uint32_t multiSampleQuality, bool discard, ISurface** surface) override;
  HResult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, Format format, Pool pool,
                                      ISurface** surface) override;
  HResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool,
                             IVertexBuffer** buffer) override;
  HResult CreateIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool,
                            IIndexBuffer** buffer) override;
  HResult CreateVertexDeclaration(const VertexElement* elements, IVertexDeclaration** declaration) override;
  HResult CreateQuery(QueryType type, IQuery** query) override;
  HResult CreateShaderProgram(const ShaderProgramDesc& desc, IShaderProgram** program, char* log,
                              size_t logSize) override;

  // ---- Targets and copies
  HResult SetRenderTarget(uint32_t index, ISurface* surface) override;
  HResult GetRenderTarget(uint32_t index, ISurface** surface) override;
  HResult SetDepthStencilSurface(ISurface* surface) override;
  HResult GetDepthStencilSurface(ISurface** surface) override;
  HResult Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t color, float z,
                uint32_t stencil) override;
  HResult ColorFill(ISurface* surface, const Rect* rect, uint32_t color) override;
  HResult StretchRect(ISurface* source, const Rect* sourceRect, ISurface* destination,
                      const Rect* destinationRect, TextureFilter filter) override;
  HResult GetRenderTargetData(ISurface* renderTarget, ISurface* destination) override;
  HResult UpdateSurface(ISurface* source, const Rect* sourceRect, ISurface* destination,
                        const Point* destinationPoint) override;
  HResult UpdateTexture(IBaseTexture* source, IBaseTexture* destination) override;

  // ---- State
  HResult SetViewport(const Viewport& viewport) override;
  HResult GetViewport(Viewport* viewport) override;
  HResult SetScissorRect(const Rect& rect) override;
  HResult GetScissorRect(Rect* rect) override;
  HResult SetClipPlane(uint32_t index, const float plane[4]) override;
  HResult GetClipPlane(uint32_t index, float plane[4]) override;
  HResult SetRenderState(RenderState state, uint32_t value) override;
  HResult GetRenderState(RenderState state, uint32_t* value) override;
  HResult SetSamplerState(uint32_t sampler, SamplerState state, uint32_t value) override;
  HResult GetSamplerState(uint32_t sampler, SamplerState state, uint32_t* value) override;
  HResult SetTexture(uint32_t sampler, IBaseTexture* texture) override;
  HResult GetTexture(uint32_t sampler, IBaseTexture** texture) override;

  // ---- Geometry and draws
  HResult SetVertexDeclaration(IVertexDeclaration* declaration) override;
  HResult GetVertexDeclaration(IVertexDeclaration** declaration) override;
  HResult SetStreamSource(uint32_t stream, IVertexBuffer* buffer, uint32_t offset, uint32_t stride) override;
  HResult GetStreamSource(uint32_t stream, IVertexBuffer** buffer, uint32_t* offset,
                          uint32_t* stride) override;
  HResult SetIndices(IIndexBuffer* buffer) override;
  HResult GetIndices(IIndexBuffer** buffer) override;
  HResult SetShaderProgram(IShaderProgram* program) override;
  HResult GetShaderProgram(IShaderProgram** program) override;
  HResult DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) override;
  HResult DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertexIndex, uint32_t minVertexIndex,
                               uint32_t numVertices, uint32_t startIndex, uint32_t primitiveCount) override;

  void BeginMarker(const char* name) override;
  void EndMarker() override;
  uint64_t GetDrawCallCount() const override { return drawCalls_.load(std::memory_order_relaxed); }
  void ReleaseThreadContext() override {}

 protected:
  void OnFinalRelease() override;

 private:
  ~NullDevice() override;

  NullObjectSetup Setup(std::optional<ResetBlockerKind> blocker) const;
  // The adapter as the script has it now (as it was at creation if the script dropped it).
  NullAdapter CurrentAdapter();
  // This device's object behind an interface pointer, or null (another device's, another
  // back-end's, or null).
  NullSurface* OwnSurface(ISurface* surface) const;
  NullTextureParts* OwnTexture(IBaseTexture* texture) const;
  template <class Concrete, class Interface>
  Concrete* Own(Interface* object) const {
    auto* concrete = dynamic_cast<Concrete*>(object);
    return concrete != nullptr && concrete->Owner() == shared_ ? concrete : nullptr;
  }

  // Makes the back buffer and automatic depth surface for the parameters and binds them, with
  // the state at power-on. Old ones go.
  HResult MakeSwapSurfaces(const PresentParameters& parameters);
  void DropSwapSurfaces();
  bool TakeCreation();
  // Texture creation checks shared by the three shapes.
  HResult CheckTextureArguments(uint32_t usage, Format format, Pool pool) const;
  template <class Texture, class Interface>
  HResult MakeTexture(TextureShape shape, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                      uint32_t usage, Format format, Pool pool, ResourceType type, Interface** out);
  // A draw needs a declaration and a program.
  HResult CheckDrawSetup();
  // Every stream the declaration reads is bound, with a stride holding its elements, and holds
  // vertices firstVertex .. firstVertex + vertexCount - 1.
  HResult CheckVertexReach(uint64_t firstVertex, uint64_t vertexCount);

  const std::shared_ptr<NullDeviceShared> shared_;
  const uint32_t adapterIndex_;
  const uint32_t behaviorFlags_;
  const NullAdapter createdAdapter_;
  std::mutex mutex_;
  DeviceStateRecord state_;
  PresentParameters parameters_;
  NullPlainSurface* backBuffer_ = nullptr;  // with the device's reference
  NullPlainSurface* autoDepth_ = nullptr;
  bool inScene_ = false;
  bool softwareVertexProcessing_ = false;
  std::atomic<uint64_t> drawCalls_{0};
  GammaRamp gamma_;
  std::vector<uint32_t> frontBuffer_;  // the last presented image, A8R8G8B8
  uint32_t frontWidth_ = 0;
  uint32_t frontHeight_ = 0;
};

// Fills what the parameters leave to the device (a zero size from the window, an Unknown
// windowed format from the desktop, a zero buffer count) and checks them for the adapter.
// kErrInvalidCall when they cannot be met.
HResult ResolvePresentParameters(const NullAdapter& adapter, void* focusWindow,
                                 PresentParameters* parameters);

}  // namespace devicekit::null
