// The GL back-end's device.
//
// State: the core's state record answers every Get and is what Set operations change; GL sees
// the record only at a draw, clear or copy, where the groups that changed since (dirty bits) are
// applied. Internal passes (clears, copies, the present) mark what they disturbed.
//
// Threads: every operation takes the device lock (recursive: a resource released inside an
// operation retires under it). GL work needs the context (GlContextHolder.h): the calling thread
// takes it when nobody holds it and keeps it; operations that cannot wait answer kErrInvalidCall
// when another thread holds it (with one line on stderr per operation kind).
//
// The back buffer is a render-target texture of the device's own, combined with any depth
// surface and read back like any target; Present draws it through the gamma lookup into the
// front image (kept for GetFrontBufferData) and, with a window, blits that flipped into the
// window and swaps.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "kits/device/Device.h"
#include "kits/device/core/CountedObject.h"
#include "kits/device/core/DeviceStateRecord.h"
#include "kits/device/core/ResetBlockers.h"
#include "kits/device/gl/GlApi.h"
#include "kits/device/gl/GlContextHolder.h"
#include "kits/device/gl/GlFramebufferCache.h"
#include "kits/device/gl/GlShaderProgram.h"
#include "kits/device/gl/GlVertexArrayCache.h"

namespace devicekit::gl {

class CGlImage;
class CGlBufferStore;
class CGlSurface;
class CGlQuery;
class CGlPresentPass;

class CGlDevice final : public CountedObject<IDevice> {
 public:
  // The context is current on the calling thread. Check Init's answer before use. `desktop` and
  // `modes` are the adapter's (full-screen parameters must name one of them).
  CGlDevice(std::unique_ptr<CGlContext> context, const GlFeatures& features, const DeviceCaps& caps,
            const DisplayMode& desktop, const std::vector<DisplayMode>& modes);
  // Makes the back buffer and depth surface and the GL objects of the device's own, then lets go
  // of the context so another thread may take it. kErrInvalidCall for unusable parameters, which
  // are completed in place (GlPresentParameters.h).
  HResult Init(PresentParameters& parameters);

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
  HResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format, Pool pool,
                        ITexture** texture) override;
  HResult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, Format format, Pool pool,
                            ICubeTexture** texture) override;
  HResult CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, uint32_t usage,
                              Format format, Pool pool, IVolumeTexture** texture) override;
  HResult CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format, uint32_t multiSampleType,
                                    uint32_t multiSampleQuality, bool discard, ISurface** surface) override;
  HResult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, Format format, Pool pool,
                                      ISurface** surface) override;
  HResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool,
                             IVertexBuffer** buffer) override;
  HResult CreateIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool, IIndexBuffer** buffer) override;
  HResult CreateVertexDeclaration(const VertexElement* elements, IVertexDeclaration** declaration) override;
  HResult CreateQuery(QueryType type, IQuery** query) override;
  HResult CreateShaderProgram(const ShaderProgramDesc& desc, IShaderProgram** program, char* log,
                              size_t logSize) override;

  // ---- Targets and copies
  HResult SetRenderTarget(uint32_t index, ISurface* surface) override;
  HResult GetRenderTarget(uint32_t index, ISurface** surface) override;
  HResult SetDepthStencilSurface(ISurface* surface) override;
  HResult GetDepthStencilSurface(ISurface** surface) override;
  HResult Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t color, float z, uint32_t stencil) override;
  HResult ColorFill(ISurface* surface, const Rect* rect, uint32_t color) override;
  HResult StretchRect(ISurface* source, const Rect* sourceRect, ISurface* destination, const Rect* destinationRect,
                      TextureFilter filter) override;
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
  HResult GetStreamSource(uint32_t stream, IVertexBuffer** buffer, uint32_t* offset, uint32_t* stride) override;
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
  void ReleaseThreadContext() override;

  // ---- For the back-end's objects
  std::recursive_mutex& Lock() { return lock_; }
  ResetBlockers& Blockers() { return blockers_; }
  CContextHolder& Holder() { return *holder_; }
  const GlFeatures& Features() const { return features_; }
  // Takes the context for GL work that cannot wait; false (with one line on stderr for
  // `operation` when not null) when another thread holds it. Device lock held.
  bool AcquireForGl(const char* operation);
  // The images and buffers whose GL objects EvictManagedResources drops.
  void TrackImage(CGlImage* image, bool live);
  void TrackBuffer(CGlBufferStore* buffer, bool live);
  // Retirements (device lock held): GL objects to the deletion queue, caches forget them.
  void RetireImage(CGlImage& image);
  void RetireBuffer(CGlBufferStore& buffer);
  void RetireDeclaration(uint64_t id);
  void RetireProgram(GLuint program);
  // One occlusion query builds at a time.
  bool BeginOcclusion(CGlQuery* query);
  void EndOcclusion(CGlQuery* query);
  void AbandonOcclusion(CGlQuery* query);
  // Whether presents wait for the display's vertical blank (GlDevice.h).
  bool PresentWaits() const { return presentWaits_.load(std::memory_order_acquire); }
  // GL errors reported through the debug output (debug builds).
  uint64_t GlErrorCount() const { return glErrors_.load(std::memory_order_relaxed); }
  void CountGlError() { glErrors_.fetch_add(1, std::memory_order_relaxed); }

 protected:
  void OnExternalReleased() override;
  void OnFinalRelease() override;

 private:
  // Dirty groups of GL state (beyond the record's change mask, which feeds them).
  enum Dirty : uint32_t {
    kDirtyFramebuffer = 1u << 0,
    kDirtyViewport = 1u << 1,
    kDirtyScissor = 1u << 2,
    kDirtyDepth = 1u << 3,
    kDirtyStencil = 1u << 4,
    kDirtyBlend = 1u << 5,
    kDirtyColorMask = 1u << 6,
    kDirtyRaster = 1u << 7,
    kDirtyDepthBias = 1u << 8,
    kDirtyClipEnable = 1u << 9,
    kDirtySrgbWrite = 1u << 10,
    kDirtyTextures = 1u << 11,
    kDirtySamplers = 1u << 12,
    kDirtyProgram = 1u << 13,
    kDirtyEpilogue = 1u << 14,
    kDirtyAll = (1u << 15) - 1,
  };

  HResult CreateBackBuffers(const PresentParameters& parameters);
  // Sets the window's swap interval for the parameters (the caller holds the context).
  void ApplySwapInterval(const PresentParameters& parameters);
  void ReleaseBackBuffers();
  void SetUpContext();
  void SetUpDebugOutput();
  // Folds the record's changes into the dirty bits.
  void CollectChanges();
  // Binds the FBO of the bound targets; false when GL refuses the combination.
  bool ApplyFramebuffer();
  // Everything a draw needs; false when the draw cannot happen.
  HResult PrepareDraw();
  // Sends the buffers' changes and binds the VAO; checks that each stream holds the vertices
  // [firstVertex, firstVertex + vertexCount) and that an indexed draw has indices.
  HResult BindGeometry(bool indexed, uint64_t firstVertex, uint64_t vertexCount);
  void ApplyRenderStates();
  void ApplyTexturesAndSamplers();
  void ApplySampler(uint32_t unit);
  EpilogueValues CurrentEpilogue() const;
  CGlSurface* RenderTarget(uint32_t index) const;
  CGlSurface* DepthSurface() const;
  // The FBO with one surface attached (colour or depth) for copies; 0 when GL refuses it.
  GLuint SurfaceFramebuffer(CGlSurface& surface);
  void ReadPixels(CGlSurface& source, const Rect& rect, uint8_t* bits, uint32_t pitch);
  void WarnOnce(const char* operation);

  std::recursive_mutex lock_;
  std::unique_ptr<CContextHolder> holder_;
  GlFeatures features_;
  DeviceCaps caps_;
  DisplayMode desktop_;
  std::vector<DisplayMode> modes_;
  ResetBlockers blockers_;
  DeviceStateRecord record_;
  PresentParameters parameters_;
  CGlSurface* backBuffer_ = nullptr;     // device reference
  CGlSurface* autoDepth_ = nullptr;      // device reference, or null
  std::unique_ptr<CFramebufferCache> framebuffers_;
  std::unique_ptr<CVertexArrayCache> vertexArrays_;
  std::unique_ptr<CGlPresentPass> presentPass_;
  GLuint samplers_[kSamplerCount] = {};
  uint32_t dirty_ = kDirtyAll;
  VertexArrayKey geometryKey_;
  EpilogueValues epilogue_;
  uint64_t epilogueStamp_ = 0;
  uint32_t dirtySamplers_ = 0xFFFF;
  uint32_t dirtyTextures_ = 0xFFFF;
  GLuint boundFramebuffer_ = 0;
  GLuint boundTextures_[kSamplerCount] = {};
  GLenum boundTargets_[kSamplerCount] = {GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D,
                                          GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D,
                                          GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D,
                                          GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D};
  GLuint boundProgram_ = 0;
  uint64_t nextDeclarationId_ = 1;
  std::unordered_set<CGlImage*> images_;
  std::unordered_set<CGlBufferStore*> buffers_;
  CGlQuery* buildingOcclusion_ = nullptr;
  GammaRamp gamma_;
  bool gammaChanged_ = true;
  bool inScene_ = false;
  bool softwareVertexProcessing_ = false;
  bool swapIntervalPending_ = false;
  std::atomic<bool> presentWaits_{false};
  bool presentWarned_ = false;
  uint32_t markerDepth_ = 0;
  std::unordered_set<std::string> warnedOperations_;
  std::atomic<uint64_t> glErrors_{0};
  std::atomic<uint64_t> drawCalls_{0};
};

}  // namespace devicekit::gl
