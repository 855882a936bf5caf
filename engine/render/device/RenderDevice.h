// The renderer's one picture device: created for the window and display settings the video glue
// asks for, reset when they change or after a loss, presented after every frame (waiting until
// the GPU has finished the previous one), with the renderer's default render and sampler states.
// Around a reset it releases and rebuilds every device-memory resource of the renderer through the
// device-resource lists (DeviceResourceLists.h), in a fixed order.
//
// Contract
// - One process-wide object (GetRenderDevice). Its device comes from the back-end chosen in
//   DeviceBackend.h (GL, else null; tests choose) and the adapter list (AdapterList.h).
// - Threads: created, reset and released on the main thread (while the render thread idles with
//   the ring drained); during normal running only the render thread uses it. The device is made
//   MULTITHREADED, so other threads may make Managed resources through it.
#pragma once

#include <cstdint>

#include "engine/render/headless/DeviceSettings.h"
#include "engine/render/thread/RendererRequest.h"
#include "kits/device/Device.h"

namespace qv {

struct AdapterInfo;
struct DeviceTypeInfo;

class CRenderDevice {
 public:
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
  // False only when the device was lost; else waits for the GPU and answers true.
  bool Present();
  void WaitForGpu();
  void ApplyDefaultStates();
  void EvictManagedResources();
  bool CanAutoGenMipmaps(devicekit::Format format, bool renderTarget, bool cube, bool dynamic);
  void GetAvailableTextureMemory(uint32_t& memory, uint32_t& a, uint32_t& b);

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

 private:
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
};

CRenderDevice& GetRenderDevice();

// The bits of a format (0 for formats not in the table): sizes target textures.
uint32_t GetFormatBitCount(devicekit::Format format);

}  // namespace qv
