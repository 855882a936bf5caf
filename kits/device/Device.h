// The device kit: the picture device the renderer draws with. It behaves as the Direct3D 9
// device the engine was designed for (the engine's Parts call exactly these operations and rely
// on their results), over one of two back-ends:
// - GL (kits/device/gl): OpenGL 3.3 core, headless through EGL surfaceless or in an SDL window;
// - null (kits/device/null): no rasterisation; every resource keeps CPU memory, cheap copies run
//   on the CPU, faults, adapters, modes, capabilities and query answers are scripted, and every
//   call is logged, so the engine's device code is tested without a GPU.
//
// Object model
// - Objects are counted: AddRef/Release answer the new count; the last Release frees. Create
//   operations hand out one reference. Get operations that answer an object (GetRenderTarget,
//   GetSurfaceLevel, GetTexture, ...) add a reference, as the design expects.
// - Every resource keeps private data keyed by a Guid (the engine stores 4-byte markers).
// - Pools: Default resources live in device memory and must all be released before Reset
//   succeeds (Reset answers kErrInvalidCall while one lives, as does a held back-buffer or depth
//   surface reference or a query); Managed resources keep a CPU copy that the device uploads when
//   it needs them (so they may be made and locked on any thread); SystemMem resources are CPU
//   memory only (readback destinations).
// - Locks: a buffer Lock of size 0 locks the whole buffer; Discard gives fresh memory, NoOverwrite
//   promises not to touch what the device may still read. A Lock answers D3D byte layouts
//   (A8R8G8B8 is B, G, R, A in memory; rows top first).
//
// Behaviour the GL back-end keeps although GL differs (each pinned by a pixel test)
// - Pixel centres at integer coordinates (the half-pixel offset), depth 0..1, row 0 at the top,
//   clockwise front faces; Clear ignores the write masks and is limited to the viewport (and the
//   scissor rectangle when enabled); alpha test; per-sampler sRGB reads and the sRGB write state;
//   absent channels read as 1 (R32F is (r, 1, 1, 1)); depth bias in depth units; user clip
//   planes in clip space; the vertex element types; colour formats in D3D byte order; the gamma
//   ramp applied in the present, never on the display.
//
// Shader programs
// - The engine's effects carry GLSL 330 shaders written in the device's conventions; a program is
//   a linked vertex and fragment pair. The device adds around the author's main what D3D behaviour
//   needs (half-pixel offset, clip distances, alpha test). Vertex inputs use the fixed locations of
//   AttributeLocation (DeviceTypes.h); samplers are bound to units by name at creation; uniform
//   values are set on the program and reach the GPU at the next draw that uses it.
//
// Threads
// - The device is made MULTITHREADED: any thread may call it; the device keeps its own lock. One
//   thread draws at a time (the render thread while the renderer runs; the main thread at start,
//   reset and stop while the render thread idles). GL work asked for on a thread that does not
//   hold the GL context is deferred until the context's holder next uses the device; creation,
//   Managed locks and CPU-side work need no context. ReleaseThreadContext gives the context up so
//   another thread can take it (the render thread calls it before it ends).
#pragma once

#include <cstddef>
#include <cstdint>

#include "kits/device/DeviceTypes.h"

namespace devicekit {

class IDevice;

class IObject {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  virtual ~IObject() = default;
};

class IResource : public IObject {
 public:
  virtual ResourceType GetType() const = 0;
  virtual Pool GetPool() const = 0;
  // Stores a copy of `size` bytes under the key (replacing what it held); flags must be 0.
  virtual HResult SetPrivateData(const Guid& key, const void* data, uint32_t size, uint32_t flags) = 0;
  // Copies the value out; *size in: room, out: the value's size. kErrNotFound without a value,
  // kErrInvalidCall (with *size set) when the room is too small.
  virtual HResult GetPrivateData(const Guid& key, void* data, uint32_t* size) = 0;
  virtual HResult FreePrivateData(const Guid& key) = 0;
};

class ISurface;

class IBaseTexture : public IResource {
 public:
  virtual uint32_t GetLevelCount() const = 0;
  // Auto-generated mipmaps (usage kAutoGenMipmap) are rebuilt from level 0; the device also does
  // it before the texture is next sampled after level 0 changed.
  virtual void GenerateMipSubLevels() = 0;
};

class ITexture : public IBaseTexture {
 public:
  virtual HResult GetLevelDesc(uint32_t level, SurfaceDesc* desc) = 0;
  virtual HResult GetSurfaceLevel(uint32_t level, ISurface** surface) = 0;
  // Null rect locks the whole level.
  virtual HResult LockRect(uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags) = 0;
  virtual HResult UnlockRect(uint32_t level) = 0;
};

class ICubeTexture : public IBaseTexture {
 public:
  virtual HResult GetLevelDesc(uint32_t level, SurfaceDesc* desc) = 0;
  virtual HResult GetCubeMapSurface(CubeFace face, uint32_t level, ISurface** surface) = 0;
  virtual HResult LockRect(CubeFace face, uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags) = 0;
  virtual HResult UnlockRect(CubeFace face, uint32_t level) = 0;
};

class IVolumeTexture : public IBaseTexture {
 public:
  virtual HResult GetLevelDesc(uint32_t level, VolumeDesc* desc) = 0;
  virtual HResult LockBox(uint32_t level, LockedBox* locked, const Box* box, uint32_t flags) = 0;
  virtual HResult UnlockBox(uint32_t level) = 0;
};

// A level of a texture (it holds a reference to its texture), a depth-stencil surface, an
// off-screen plain surface or the back buffer.
class ISurface : public IResource {
 public:
  virtual HResult GetDesc(SurfaceDesc* desc) = 0;
  virtual HResult LockRect(LockedRect* locked, const Rect* rect, uint32_t flags) = 0;
  virtual HResult UnlockRect() = 0;
  // The texture this surface is a level of, with a reference; null (and kErrInvalidCall) for a
  // stand-alone surface.
  virtual HResult GetContainer(IBaseTexture** texture) = 0;
};

class IVertexBuffer : public IResource {
 public:
  virtual HResult GetDesc(BufferDesc* desc) = 0;
  // size 0 locks from offset to the end.
  virtual HResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
  virtual HResult Unlock() = 0;
};

class IIndexBuffer : public IResource {
 public:
  virtual HResult GetDesc(BufferDesc* desc) = 0;
  virtual HResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
  virtual HResult Unlock() = 0;
};

class IVertexDeclaration : public IObject {
 public:
  // Copies the elements and the end marker; *count in: room, out: elements including the end.
  virtual HResult GetDeclaration(VertexElement* elements, uint32_t* count) = 0;
};

class IQuery : public IObject {
 public:
  virtual QueryType GetType() const = 0;
  // 4 for both kinds (event: a BOOL; occlusion: the pixel count).
  virtual uint32_t GetDataSize() const = 0;
  // issue::kBegin (occlusion only) or issue::kEnd.
  virtual HResult Issue(uint32_t flags) = 0;
  // kOk with the data, kFalse while not ready, kErrDeviceLost on a lost device.
  virtual HResult GetData(void* data, uint32_t size, uint32_t flags) = 0;
};

// A sampler uniform of a program and the unit (0-15) it reads.
struct ShaderSamplerBinding {
  const char* name = nullptr;
  uint32_t unit = 0;
};

struct ShaderProgramDesc {
  const char* name = nullptr;            // for logs and debug labels
  const char* vertexSource = nullptr;    // GLSL 330 without #version, with `void main()`
  const char* fragmentSource = nullptr;  // GLSL 330 without #version, with `void main()`
  const ShaderSamplerBinding* samplers = nullptr;
  uint32_t samplerCount = 0;
};

class IShaderProgram : public IObject {
 public:
  // The handle of an active uniform of the program, or -1 (not declared, or optimised away).
  virtual int32_t FindUniform(const char* name) const = 0;
  // The unit a sampler of the program reads, or -1.
  virtual int32_t FindSampler(const char* name) const = 0;
  // Stores `count` floats for the uniform (a float, vecN, matN or an array of them, laid out as
  // GLSL packs them); they reach the GPU at the next draw with this program. kErrInvalidCall for
  // an unknown handle or more floats than the uniform holds.
  virtual HResult SetFloats(int32_t uniform, const float* values, uint32_t count) = 0;
  virtual HResult SetInts(int32_t uniform, const int32_t* values, uint32_t count) = 0;
};

class IDevice : public IObject {
 public:
  // ---- Life
  // kOk, kErrDeviceLost (lost, not resettable yet) or kErrDeviceNotReset (resettable).
  virtual HResult TestCooperativeLevel() = 0;
  // Recreates the back buffer and auto depth surface for the parameters; kErrInvalidCall while a
  // Default-pool resource, a back-buffer or depth surface reference or a query is alive.
  virtual HResult Reset(PresentParameters& parameters) = 0;
  // Shows the back buffer (flipped into the window, gamma ramp applied); without a window it
  // keeps the image for GetFrontBufferData. kErrDeviceLost on a lost device.
  virtual HResult Present() = 0;
  virtual HResult GetDeviceCaps(DeviceCaps* caps) = 0;
  virtual uint32_t GetAvailableTextureMem() = 0;
  virtual HResult EvictManagedResources() = 0;
  virtual HResult SetSoftwareVertexProcessing(bool software) = 0;
  virtual bool GetSoftwareVertexProcessing() = 0;
  virtual HResult BeginScene() = 0;
  virtual HResult EndScene() = 0;
  // The back buffer of swap chain 0, with a reference.
  virtual HResult GetBackBuffer(ISurface** surface) = 0;
  // Copies the last presented image (A8R8G8B8) into a SystemMem surface of the back buffer's size.
  virtual HResult GetFrontBufferData(ISurface* destination) = 0;
  virtual void SetGammaRamp(uint32_t flags, const GammaRamp& ramp) = 0;
  virtual void GetGammaRamp(GammaRamp* ramp) = 0;

  // ---- Resources (levels 0 = the whole chain)
  virtual HResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format,
                                Pool pool, ITexture** texture) = 0;
  virtual HResult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, Format format, Pool pool,
                                    ICubeTexture** texture) = 0;
  virtual HResult CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                                      uint32_t usage, Format format, Pool pool, IVolumeTexture** texture) = 0;
  virtual HResult CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format,
                                            uint32_t multiSampleType, uint32_t multiSampleQuality, bool discard,
                                            ISurface** surface) = 0;
  virtual HResult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, Format format, Pool pool,
                                              ISurface** surface) = 0;
  virtual HResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool,
                                     IVertexBuffer** buffer) = 0;
  virtual HResult CreateIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool,
                                    IIndexBuffer** buffer) = 0;
  // `elements` ends with kDeclEnd.
  virtual HResult CreateVertexDeclaration(const VertexElement* elements, IVertexDeclaration** declaration) = 0;
  // With a null `query` only answers whether the kind is supported.
  virtual HResult CreateQuery(QueryType type, IQuery** query) = 0;
  // `log` (may be null) receives the compiler's or linker's text on failure.
  virtual HResult CreateShaderProgram(const ShaderProgramDesc& desc, IShaderProgram** program, char* log,
                                      size_t logSize) = 0;

  // ---- Targets and copies
  virtual HResult SetRenderTarget(uint32_t index, ISurface* surface) = 0;  // index 0-3; index 0 never null
  virtual HResult GetRenderTarget(uint32_t index, ISurface** surface) = 0;
  virtual HResult SetDepthStencilSurface(ISurface* surface) = 0;
  virtual HResult GetDepthStencilSurface(ISurface** surface) = 0;
  // Rectangles are clipped to the viewport (and the scissor rectangle while enabled); null or
  // count 0 clears the whole viewport. Write masks do not apply.
  virtual HResult Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t color, float z,
                        uint32_t stencil) = 0;
  // Fills a Default-pool surface (or a rectangle of it) with an A8R8G8B8 colour.
  virtual HResult ColorFill(ISurface* surface, const Rect* rect, uint32_t color) = 0;
  virtual HResult StretchRect(ISurface* source, const Rect* sourceRect, ISurface* destination,
                              const Rect* destinationRect, TextureFilter filter) = 0;
  // Copies a render target into a SystemMem surface of the same size and format.
  virtual HResult GetRenderTargetData(ISurface* renderTarget, ISurface* destination) = 0;
  virtual HResult UpdateSurface(ISurface* source, const Rect* sourceRect, ISurface* destination,
                                const Point* destinationPoint) = 0;
  // SystemMem texture into a Default-pool texture of the same format and size.
  virtual HResult UpdateTexture(IBaseTexture* source, IBaseTexture* destination) = 0;

  // ---- State
  virtual HResult SetViewport(const Viewport& viewport) = 0;
  virtual HResult GetViewport(Viewport* viewport) = 0;
  virtual HResult SetScissorRect(const Rect& rect) = 0;
  virtual HResult GetScissorRect(Rect* rect) = 0;
  // Planes 0-5, in clip space (x, y, z, w coefficients).
  virtual HResult SetClipPlane(uint32_t index, const float plane[4]) = 0;
  virtual HResult GetClipPlane(uint32_t index, float plane[4]) = 0;
  virtual HResult SetRenderState(RenderState state, uint32_t value) = 0;
  virtual HResult GetRenderState(RenderState state, uint32_t* value) = 0;
  virtual HResult SetSamplerState(uint32_t sampler, SamplerState state, uint32_t value) = 0;
  virtual HResult GetSamplerState(uint32_t sampler, SamplerState state, uint32_t* value) = 0;
  virtual HResult SetTexture(uint32_t sampler, IBaseTexture* texture) = 0;
  virtual HResult GetTexture(uint32_t sampler, IBaseTexture** texture) = 0;

  // ---- Geometry and draws
  virtual HResult SetVertexDeclaration(IVertexDeclaration* declaration) = 0;
  virtual HResult GetVertexDeclaration(IVertexDeclaration** declaration) = 0;
  virtual HResult SetStreamSource(uint32_t stream, IVertexBuffer* buffer, uint32_t offset, uint32_t stride) = 0;
  virtual HResult GetStreamSource(uint32_t stream, IVertexBuffer** buffer, uint32_t* offset, uint32_t* stride) = 0;
  virtual HResult SetIndices(IIndexBuffer* buffer) = 0;
  virtual HResult GetIndices(IIndexBuffer** buffer) = 0;
  virtual HResult SetShaderProgram(IShaderProgram* program) = 0;
  virtual HResult GetShaderProgram(IShaderProgram** program) = 0;
  virtual HResult DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) = 0;
  virtual HResult DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertexIndex, uint32_t minVertexIndex,
                                       uint32_t numVertices, uint32_t startIndex, uint32_t primitiveCount) = 0;

  // ---- Markers: named groups around passes (the null device logs them, GL opens debug groups)
  virtual void BeginMarker(const char* name) = 0;
  virtual void EndMarker() = 0;

  // ---- Diagnostics: draw calls that drew (DrawPrimitive and DrawIndexedPrimitive accepted with at
  // least one primitive) since the device was made. Any thread.
  virtual uint64_t GetDrawCallCount() const = 0;

  // ---- Threads: the calling thread gives the GL context up (nothing for the null device).
  virtual void ReleaseThreadContext() = 0;
};

// The device factory: adapters, their modes and capabilities, and device creation.
class IFactory : public IObject {
 public:
  virtual uint32_t GetAdapterCount() = 0;
  virtual HResult GetAdapterIdentifier(uint32_t adapter, uint32_t flags, AdapterIdentifier* identifier) = 0;
  virtual uint32_t GetAdapterModeCount(uint32_t adapter, Format format) = 0;
  virtual HResult EnumAdapterModes(uint32_t adapter, Format format, uint32_t index, DisplayMode* mode) = 0;
  // The adapter's current (desktop) mode.
  virtual HResult GetAdapterDisplayMode(uint32_t adapter, DisplayMode* mode) = 0;
  virtual HResult CheckDeviceType(uint32_t adapter, DeviceType type, Format displayFormat, Format backBufferFormat,
                                  bool windowed) = 0;
  virtual HResult CheckDeviceFormat(uint32_t adapter, DeviceType type, Format adapterFormat, uint32_t usage,
                                    ResourceType resourceType, Format checkFormat) = 0;
  virtual HResult GetDeviceCaps(uint32_t adapter, DeviceType type, DeviceCaps* caps) = 0;
  // The adapter's own video memory in bytes as its driver tells it; 0 when the driver does not say
  // (a software rasteriser has none) or for an adapter that does not exist.
  virtual uint64_t GetAdapterVideoMemory(uint32_t adapter) = 0;
  virtual HResult CreateDevice(uint32_t adapter, DeviceType type, void* focusWindow, uint32_t behaviorFlags,
                               PresentParameters* parameters, IDevice** device) = 0;
};

}  // namespace devicekit
