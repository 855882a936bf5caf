// The null back-end: a device with the whole object model and CPU memory for every resource but
// no rasterisation. Clear, ColorFill, StretchRect (no filtering), GetRenderTargetData,
// UpdateSurface, UpdateTexture, GetFrontBufferData and every Lock work on that memory, so
// readback and capture code runs as it would on a GPU; draws only check their arguments and are
// logged. Adapters, modes, capabilities, faults and query answers come from a script, and every
// call can be logged for tests to read.
//
// Threads: as any device (Device.h); the script and the log are guarded by the device's lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kits/device/Device.h"

namespace devicekit::null {

struct NullAdapter {
  AdapterIdentifier identifier;  // default: description "Null Device", device name "\\\\.\\DISPLAY1"
  DisplayMode desktop{1280, 720, 60, Format::X8R8G8B8};
  // What GetAdapterModeCount/EnumAdapterModes answer for X8R8G8B8, in this order (refresh rates
  // and duplicates included as scripted). Default: 640x480, 800x600, 1024x768, 1280x720,
  // 1920x1080, each at 60 Hz.
  std::vector<DisplayMode> modes;
  // Default: vertex and pixel shaders 3.0, hardware transform and lighting, auto-generated and
  // cube mipmaps, 8192 x 8192 textures, anisotropy 16, 6 clip planes, 4 simultaneous targets.
  DeviceCaps caps;
  // CheckDeviceType fails for these display formats.
  std::vector<Format> refusedDisplayFormats;
  // CheckDeviceFormat with usage kAutoGenMipmap fails for these formats.
  std::vector<Format> refusedAutoGenMipmapFormats;
  // What GetAdapterVideoMemory answers, in bytes (default 0: no figure from the driver).
  uint64_t videoMemory = 0;
};

// The default adapter described above.
NullAdapter DefaultNullAdapter();

struct NullScript {
  std::vector<NullAdapter> adapters{DefaultNullAdapter()};
  bool refuseCreateDevice = false;
  bool refuseDeviceCaps = false;        // the device's GetDeviceCaps fails
  uint32_t lostAtPresent = 0;           // the n-th Present call (1-based, every call counts) finds the
                                        // device lost; 0 never
  uint32_t lostPolls = 0;               // after a loss, TestCooperativeLevel answers kErrDeviceLost
                                        // this many times, then kErrDeviceNotReset
  bool refuseReset = false;             // Reset fails even with everything released
  bool refuseEventQueries = false;      // CreateQuery(Event) fails
  bool eventQueriesNeverSignal = false; // GetData of an issued event query stays kFalse
  bool refuseOcclusionQueries = false;
  std::vector<uint32_t> occlusionResults;  // pixel counts answered by ended occlusion queries, in
                                           // order; 0 once used up
  uint32_t resourceCreatesAllowed = 0xFFFFFFFFu;  // creations that succeed before every further
                                                  // resource creation answers kErrOutOfVideoMemory
  uint32_t availableTextureMem = 512u * 1024u * 1024u;
};

enum class CallKind : uint8_t {
  CreateResource,     // object = the new resource; args: type, pool, usage, format, width or length, height
  DestroyResource,    // object = the resource whose last reference went
  LockResource,       // object; args: offset or level, size (0 = all), flags, cube face
  UnlockResource,     // object; args (textures): level, cube face
  Clear,              // args: rect count, flags, colour, z bits, stencil; rect = the first rectangle
  ColorFill,          // object = surface; args: colour
  StretchRect,        // object = source, object2 = destination; args: filter
  GetRenderTargetData,  // object = render target, object2 = destination
  UpdateSurface,      // object, object2
  UpdateTexture,      // object, object2
  SetRenderTarget,    // object = surface or null; args: index
  SetDepthStencilSurface,  // object
  SetRenderState,     // args: state, value
  SetSamplerState,    // args: sampler, state, value
  SetTexture,         // object; args: sampler
  SetViewport,        // args: x, y, width, height, minZ bits, maxZ bits
  SetScissorRect,     // rect
  SetClipPlane,       // args: index, a, b, c, d bits
  SetVertexDeclaration,  // object
  SetStreamSource,    // object; args: stream, offset, stride
  SetIndices,         // object
  SetShaderProgram,   // object
  SetUniform,         // object = program; args: handle, float count
  DrawPrimitive,      // args: type, start vertex, primitive count
  DrawIndexedPrimitive,  // args: type, base vertex (two's complement), min index, vertex count,
                         // start index, primitive count
  BeginScene,
  EndScene,
  Present,            // args: result
  Reset,              // args: result
  TestCooperativeLevel,  // args: result
  EvictManagedResources,
  SetSoftwareVertexProcessing,  // args: 0 or 1
  QueryIssue,         // object; args: flags
  QueryGetData,       // object; args: result
  SetGammaRamp,
  BeginMarker,        // text
  EndMarker,
};

// Calls are logged when they succeed; Present, Reset, TestCooperativeLevel and QueryGetData are
// logged with their result whatever it is.
struct Call {
  CallKind kind = CallKind::BeginScene;
  uint32_t args[6] = {};
  const void* object = nullptr;
  const void* object2 = nullptr;
  Rect rect;
  std::string text;
};

// The test's handle on a null factory and the devices it made.
class INullControl {
 public:
  // Changes take effect from the next call that reads them.
  virtual NullScript& Script() = 0;
  // Logging starts on; benchmarks turn it off.
  virtual void SetLogging(bool on) = 0;
  virtual std::vector<Call> TakeLog() = 0;  // the calls since the last take, oldest first
  // The device is lost now, as if a present had found it lost (polls count from here).
  virtual void LoseDevice() = 0;
  // Default-pool resources, queries and surface references that keep Reset from succeeding.
  virtual uint32_t CountResetBlockers() = 0;
  // The number of live objects of the devices (every kind made by a Create call, also those only
  // a binding keeps); 0 after a clean teardown. The device itself is not counted, nor its back
  // buffer and automatic depth surface while it owns them (they count if the caller still holds
  // them after the device is released).
  virtual uint32_t CountLiveObjects() = 0;
  // Presents that showed a frame (kOk).
  virtual uint32_t PresentCount() = 0;

 protected:
  ~INullControl() = default;
};

// A new factory with one reference. The control lives as long as the factory or a device it made.
IFactory* CreateFactory(const NullScript& script = NullScript());
// The control of a null factory or of a device a null factory made; null for any other object.
INullControl* GetControl(IFactory* factory);
INullControl* GetControl(IDevice* device);

}  // namespace devicekit::null
