// The renderer's view of the graphics hardware before and while a device exists: the device
// factory, the default adapter's desktop mode, and per adapter its identifier with one hardware
// device type, that type's capabilities and the display modes the renderer offers.
//
// Contract
// - One process-wide list (GetAdapterList), built on first need (EnsureCreated) from the factory
//   of the chosen back-end (DeviceBackend.h) and kept until Release (the exit handler, or a change
//   of back-end). A failed creation leaves it empty; the next EnsureCreated tries again. The
//   adapters are not refreshed while the factory exists.
// - Modes: the X8R8G8B8 modes of each adapter of at least 640 x 480; modes differing only in
//   refresh rate are one; sorted by format (compared as signed), then width, then height. A mode
//   is listed only when CheckDeviceType accepts its format as display and back-buffer format; its
//   hardware flag says the device type has hardware transform and lighting.
// - FindAdapter matches the identifier's display device name ignoring ASCII case; an empty or
//   unmatched name gives the first adapter (null only without adapters).
// - FindDisplayMode, windowed: the first mode (hardware-only skipping unflagged ones) of the
//   desktop format, answered with the requested size. Full screen: the first mode of exactly the
//   requested size whose format fits the bits (16: R5G6B5 or X1R5G5B5; 32: X8R8G8B8 or A8R8G8B8;
//   any other: any format).
// - GetDisplayModeList: one DeviceSettings record per mode of every device type of every adapter,
//   linked through `link`, last adapter's largest mode first; FreeDisplayModeList frees it.
// - AdapterSupportsRenderer: pixel shaders 2.0 or later, hardware transform and lighting and
//   vertex shaders 1.0 or later on the named adapter's device type.
//
// Threads: main thread (device creation, reset, the display-mode list, the capability test),
// while the render thread does not use the factory.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/renderer/DeviceSettings.h"
#include "kits/device/Device.h"

namespace qv {

struct DisplayModeEntry {
  uint32_t width = 0;
  uint32_t height = 0;
  devicekit::Format format = devicekit::Format::Unknown;
  uint8_t hardwareVertexProcessing = 0;  // 1 with hardware transform and lighting
};

struct DeviceTypeInfo {
  devicekit::DeviceType type = devicekit::DeviceType::Hal;
  devicekit::DeviceCaps caps;
  uint32_t desktopModeIndex = 0;  // always the first (smallest) mode
  std::vector<DisplayModeEntry> modes;
};

struct AdapterInfo {
  uint32_t ordinal = 0;
  devicekit::AdapterIdentifier identifier;
  std::vector<DeviceTypeInfo> deviceTypes;  // exactly one: the hardware type
};

class CAdapterList {
 public:
  CAdapterList() = default;
  ~CAdapterList() { Release(); }
  CAdapterList(const CAdapterList&) = delete;
  CAdapterList& operator=(const CAdapterList&) = delete;

  // True when the factory exists; otherwise makes it, reads the desktop mode and enumerates.
  bool EnsureCreated();
  // Rebuilds the adapters from the factory; true when at least one is listed.
  bool Enumerate();
  // Drops the factory and the adapters.
  void Release();

  // Writes the desktop mode's width and height (nothing for null).
  void GetDesktopSize(DeviceSettings* settings) const;
  const devicekit::DisplayMode& GetDesktopMode() const { return desktop_; }

  const AdapterInfo* FindAdapter(const char* deviceName) const;
  const DeviceTypeInfo* GetFirstDeviceType(const AdapterInfo* adapter) const;
  const DeviceTypeInfo* FindAdapterDeviceType(const char* deviceName) const;
  bool FindDisplayMode(const DeviceTypeInfo* deviceType, uint32_t width, uint32_t height, uint32_t bits,
                       bool hardwareOnly, bool windowed, DisplayModeEntry* mode) const;

  // A new list (free with FreeDisplayModeList); null when the list cannot be made.
  DeviceSettings* GetDisplayModeList();
  bool AdapterSupportsRenderer(const char* deviceName);

  // Null until created.
  devicekit::IFactory* GetFactory() const { return factory_; }
  const std::vector<AdapterInfo>& GetAdapters() const { return adapters_; }

 private:
  devicekit::IFactory* factory_ = nullptr;
  devicekit::DisplayMode desktop_;
  std::vector<AdapterInfo> adapters_;
};

CAdapterList& GetAdapterList();

// The process list's display modes (see CAdapterList::GetDisplayModeList).
DeviceSettings* GetDisplayModeList();
// Frees a list made by GetDisplayModeList (null: nothing).
void FreeDisplayModeList(DeviceSettings* list);
bool AdapterSupportsRenderer(const char* deviceName);

}  // namespace qv
