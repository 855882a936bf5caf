// The renderer's one picture device: created for the window and display settings the video glue
// asks for, reset when they change or after a loss, presented after every frame (waiting until
// the GPU has finished the previous one), with the renderer's default render and sampler states.
// Around a reset it releases and rebuilds every device-memory resource of the renderer through the
// device-resource lists (DeviceResourceLists.h), in a fixed order.
//
// Contract
// - One process-wide object (GetRenderDevice). Its device comes from the back-end chosen in
//   DeviceBackend.h (GL, else null; tests choose) and the adapter list (AdapterList.h).
// - Create: the adapter (windowed: by the settings' device name, else the first), the mode (a
//   listed mode of the requested size, windowed any size in the desktop's format; else the
//   smallest listed mode; with no listed mode the requested size windowed, the desktop's on the
//   full screen; width or height 0 asks for the desktop's size), the window's style
//   (WindowStyle.h), the present parameters (PresentParameters.h), the device (hardware vertex
//   processing, MULTITHREADED, FPU preserved), its capabilities, the default states, the target
//   formats, a clear of colour, depth and stencil, and OnResetDevice. A refused creation writes
//   "Error: Failed to create renderer" to stderr. The result names the adapter's display device
//   and the mode's size, with the request's vsync byte.
// - Reset and ResetSamePresentation: the device's Reset; refused, up to 21 polls of
//   TestCooperativeLevel 100 ms apart while it answers lost, then one more Reset that must answer
//   kOk. After a reset the default states are set again (a reset leaves the device's states at
//   the device's own defaults).
// - Present: first records the frame for the run report (FrameReport.h: draw calls, back-buffer
//   probes read before the swap); only a lost device answers false; any other present error is
//   logged once and counts as presented. Every present that counts waits for the GPU (WaitForGpu: an event query polled
//   until it signals, fails, or one second has passed; a query that cannot be made is not tried
//   again until the next creation).
// - CanAutoGenMipmaps asks the factory with the display format of the back buffer (X8R8G8B8 for
//   its A8R8G8B8): an alpha format is no adapter format, and the check would always fail.
// - Waits use the clock and sleeper of RenderDeviceClock.h; the default sampler states use
//   RenderSamplerSettings.h.
// - Threads: created, reset and released on the main thread (while the render thread idles with
//   the ring drained); during normal running only the render thread uses it. The device is made
//   MULTITHREADED, so other threads may make Managed resources through it.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/render/renderer/DeviceSettings.h"
#include "engine/render/thread/RendererRequest.h"
#include "kits/device/Device.h"

namespace qv {

struct AdapterInfo;
struct DeviceTypeInfo;
struct DisplayModeEntry;

class CRenderDevice {
 public:
  CRenderDevice() = default;
  // The exit handler: as Release.
  ~CRenderDevice() { Release(); }
  CRenderDevice(const CRenderDevice&) = delete;
  CRenderDevice& operator=(const CRenderDevice&) = delete;

  // Creates the device for the request (Release first); false leaves no device.
  bool Create(const RendererRequest& request, bool windowed, DeviceSettings& result);
  // New settings for the existing device; false leaves the device released.
  bool Reset(const RendererRequest& request, bool windowed, DeviceSettings& result);
  // Reset with the present parameters already held (after a loss).
  bool ResetSamePresentation();
  // Release and rebuild every default-pool resource of the renderer around a reset.
  void OnLostDevice();
  void OnResetDevice();
  // The event query and the device go; every field is zeroed.
  void Release();
  bool BeginScene();
  // Ends the device's scene when one is begun; true on success (or when none was begun).
  bool EndScene();
  // False only when the device was lost; else waits for the GPU and answers true (also without a
  // device, when nothing is shown).
  bool Present();
  void WaitForGpu();
  void ApplyDefaultStates();
  void EvictManagedResources();
  bool CanAutoGenMipmaps(devicekit::Format format, bool renderTarget, bool cube, bool dynamic);
  void GetAvailableTextureMemory(uint32_t& memory, uint32_t& a, uint32_t& b);
  // The calling thread gives the device's GL context up, so that another thread can take it (the
  // main thread after its device work while a render thread exists; the render thread before it
  // ends). Nothing without a device.
  void ReleaseThreadContext();

  // Null when there is no device.
  devicekit::IDevice* GetDevice() const { return device_; }
  const devicekit::DeviceCaps& GetCaps() const { return caps_; }
  const devicekit::PresentParameters& GetPresentParameters() const { return present_; }
  // The three target formats (set after every creation and reset while a device exists).
  devicekit::Format GetLinearDepthFormat() const { return linearDepthFormat_; }
  devicekit::Format GetSceneBufferFormat() const { return sceneBufferFormat_; }
  devicekit::Format GetSecondSceneBufferFormat() const { return secondSceneBufferFormat_; }
  // The back buffer and depth-stencil surface taken after every creation and reset (no reference
  // is added; null while the device is released).
  devicekit::ISurface* GetDefaultBackBuffer() const { return defaultBackBuffer_; }
  devicekit::ISurface* GetDefaultDepthSurface() const { return defaultDepthSurface_; }
  bool IsSceneBegun() const { return sceneBegun_; }
  // The adapter the device was made on (null without a device).
  const AdapterInfo* GetAdapter() const { return adapter_; }
  // True when the device's presents wait for the display's vertical blank (a GL window on a real
  // display that took the swap interval); false headless, under Xvfb, on SDL's offscreen driver,
  // on the null device and without a device. Any thread.
  bool PresentWaitsForVerticalBlank() const;
  // Presents that counted since the device was created (any thread).
  uint64_t GetPresentedFrameCount() const { return presentedFrames_.load(std::memory_order_relaxed); }

 private:
  DisplayModeEntry SelectDisplayMode(const DeviceSettings& settings, const DeviceTypeInfo& deviceType,
                                     bool windowed) const;
  void FillPresentParameters(uint32_t width, uint32_t height, bool windowed, uint32_t vsync);
  // The device's Reset with the held present parameters, retried while the device stays lost.
  bool ResetWithRetry();
  void SetTargetFormats();
  void TakeDefaultSurfaces();
  void DropDefaultSurfaces();
  void ReleaseEventQuery();

  devicekit::IDevice* device_ = nullptr;
  devicekit::Format linearDepthFormat_ = devicekit::Format::Unknown;
  devicekit::Format sceneBufferFormat_ = devicekit::Format::Unknown;
  devicekit::Format secondSceneBufferFormat_ = devicekit::Format::Unknown;
  devicekit::DeviceCaps caps_;
  const AdapterInfo* adapter_ = nullptr;
  const DeviceTypeInfo* deviceType_ = nullptr;
  void* window_ = nullptr;
  bool toolControl_ = false;
  devicekit::IQuery* eventQuery_ = nullptr;
  devicekit::PresentParameters present_;
  bool sceneBegun_ = false;
  devicekit::ISurface* defaultBackBuffer_ = nullptr;
  devicekit::ISurface* defaultDepthSurface_ = nullptr;
  bool queryFailed_ = false;
  std::atomic<uint64_t> presentedFrames_{0};
};

CRenderDevice& GetRenderDevice();

// What a thread that used the device does last (the render thread before it ends): gives the GL
// context up and frees what SDL keeps for the thread (its current GL window and context), which
// SDL frees by itself only for threads it made.
void EndRenderDeviceThread();

// The bits of a format (0 for formats not in the table): sizes target textures.
uint32_t GetFormatBitCount(devicekit::Format format);

}  // namespace qv
