/*
 * Owns the renderer's device and carries it through creation, resets, scenes and presents. Create
 * starts from Release, then picks adapter, device type and mode, styles the window, fills present_
 * and makes the device, each step relying on members stored by the earlier ones. Reset keeps the
 * window, adapter and device type from Create and renews the mode, window style and parameters,
 * while ResetSamePresentation uses present_ as it stands. When Create fails, device_ is null,
 * which is the test later calls make before they use the device.
 */
#include "engine/render/device/RenderDevice.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "engine/render/device/AdapterList.h"
#include "engine/render/device/FrameReport.h"
#include "engine/render/device/PresentParameters.h"
#include "engine/render/device/WindowStyle.h"
#include "kits/device/gl/GlDevice.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

using devicekit::Format;

namespace {

constexpr uint32_t kCreateFlags = devicekit::create::kHardwareVertexProcessing |
                                  devicekit::create::kMultithreaded | devicekit::create::kFpuPreserve;

// Present errors other than a loss are told once per run: a device failing every frame would
// otherwise fill the log.
std::atomic<bool> g_presentErrorTold{false};

// The display format a back buffer of this format is shown in: format checks take the adapter's
// display format, which has no alpha channel of its own.
Format DisplayFormatOf(Format backBuffer) {
  switch (backBuffer) {
    case Format::A8R8G8B8:
      return Format::X8R8G8B8;
    case Format::A1R5G5B5:
      return Format::X1R5G5B5;
    // Other formats pass through, X8R8G8B8 among them, which is already a display format.
    default:
      return backBuffer;
  }
}

// The settings the device is made for: width or height 0 asks for the desktop's size.
DeviceSettings RequestedSettings(const RendererRequest& request) {
  // A copy, so the callers can still read it after they overwrite `result`, even if that refers to
  // the request's own settings.
  DeviceSettings settings = request.settings;
  // Ends a name that fills the whole array, at the cost of its last character, so that the adapter
  // search cannot read past it.
  settings.deviceName[DeviceSettings::kNameSize - 1] = '\0';
  // One zero is enough: 1280 x 0 goes to GetDesktopSize just as 0 x 0 does.
  if (settings.width == 0 || settings.height == 0) GetAdapterList().GetDesktopSize(&settings);
  return settings;
}

}  // namespace

CRenderDevice& GetRenderDevice() {
  // The adapter list is made first, so that at exit it outlives the device made from its factory.
  GetAdapterList();
  static CRenderDevice device;
  return device;
}

bool CRenderDevice::Create(const RendererRequest& request, bool windowed, DeviceSettings& result) {
  // Comes before the new values are stored, because Release clears window_, toolControl_, adapter_
  // and deviceType_.
  Release();
  CAdapterList& adapters = GetAdapterList();
  if (!adapters.EnsureCreated()) return false;
  // Both are kept beyond this call: Reset styles and presents to this window and does not read the
  // request's.
  window_ = request.window;
  toolControl_ = request.toolControl;
  const DeviceSettings settings = RequestedSettings(request);
  adapter_ = adapters.FindAdapter(windowed ? settings.deviceName : "");
  deviceType_ = adapters.GetFirstDeviceType(adapter_);
  if (adapter_ == nullptr || deviceType_ == nullptr) {
    Release();
    return false;
  }
  const DisplayModeEntry mode = SelectDisplayMode(settings, *deviceType_, windowed);
  // The window gets its size and style before the device is made for it, and the present
  // parameters take the same mode size, so window and back buffer are asked for alike.
  ApplyWindowStyle(window_, mode.width, mode.height, windowed, toolControl_);
  FillPresentParameters(mode.width, mode.height, windowed, settings.vsync);
  devicekit::IDevice* device = nullptr;
  const devicekit::HResult created = adapters.GetFactory()->CreateDevice(
      adapter_->ordinal, deviceType_->type, window_, kCreateFlags, &present_, &device);
  if (devicekit::Failed(created) || device == nullptr) {
    std::fputs("Error: Failed to create renderer\n", stderr);
    // device_ does not hold this object yet, so Release below would miss it; a failed call that
    // still handed one out is covered here.
    if (device != nullptr) device->Release();
    Release();
    return false;
  }
  device_ = device;
  // From here on device_ owns the reference, and Release alone undoes the creation.
  if (devicekit::Failed(device_->GetDeviceCaps(&caps_))) {
    Release();
    return false;
  }
  ApplyDefaultStates();
  SetTargetFormats();
  // Clears to colour 0, the farthest depth 1.0 and stencil 0. The stencil flag fits because the
  // depth buffer is D24S8.
  device_->Clear(0, nullptr,
                 devicekit::clear::kTarget | devicekit::clear::kZBuffer | devicekit::clear::kStencil, 0, 1.0f,
                 0);
  // Runs last, when the device, its capabilities, the default states and the target formats are in
  // place for the resources rebuilt here.
  OnResetDevice();
  // Must precede the name copy: strncpy of kNameSize - 1 bytes never touches the last byte, so for
  // a name of that length the terminator is whatever was left there.
  result.SetDefaults();
  std::strncpy(result.deviceName, adapter_->identifier.deviceName, DeviceSettings::kNameSize - 1);
  result.width = mode.width;
  result.height = mode.height;
  result.vsync = settings.vsync;
  return true;
}

bool CRenderDevice::Reset(const RendererRequest& request, bool windowed, DeviceSettings& result) {
  // All three come from a successful Create. The adapter is not searched again, so another device
  // name in the request does not move the device; that takes a new Create.
  if (device_ == nullptr || adapter_ == nullptr || deviceType_ == nullptr) return false;
  const DeviceSettings settings = RequestedSettings(request);
  const DisplayModeEntry mode = SelectDisplayMode(settings, *deviceType_, windowed);
  ApplyWindowStyle(window_, mode.width, mode.height, windowed, toolControl_);
  FillPresentParameters(mode.width, mode.height, windowed, settings.vsync);
  if (!ResetWithRetry()) return false;
  SetTargetFormats();
  // Set again after each successful reset, since the device has gone back to its own defaults.
  ApplyDefaultStates();
  result.SetDefaults();
  std::strncpy(result.deviceName, adapter_->identifier.deviceName, DeviceSettings::kNameSize - 1);
  result.width = mode.width;
  result.height = mode.height;
  result.vsync = settings.vsync;
  return true;
}

bool CRenderDevice::ResetSamePresentation() {
  if (device_ == nullptr) return false;
  if (!ResetWithRetry()) return false;
  // The target formats need no renewal here: they are fixed values that Create stored and the mode
  // has not changed.
  ApplyDefaultStates();
  return true;
}

void CRenderDevice::Release() {
  // The query and the surfaces came from the device, so they go before its reference does.
  ReleaseEventQuery();
  DropDefaultSurfaces();
  // Tested here and nulled below, so a second call, such as the destructor's after an explicit
  // Release, does not drop the reference twice.
  if (device_ != nullptr) device_->Release();
  device_ = nullptr;
  ForgetFrameReportDevice();
  linearDepthFormat_ = Format::Unknown;
  sceneBufferFormat_ = Format::Unknown;
  secondSceneBufferFormat_ = Format::Unknown;
  caps_ = devicekit::DeviceCaps();
  adapter_ = nullptr;
  deviceType_ = nullptr;
  window_ = nullptr;
  toolControl_ = false;
  present_ = devicekit::PresentParameters();
  sceneBegun_ = false;
  // A new device may have the event queries this one had not.
  queryFailed_ = false;
  presentedFrames_.store(0, std::memory_order_relaxed);
}

bool CRenderDevice::BeginScene() {
  // A repeated call inside a scene answers true without a second BeginScene on the device. After a
  // refusal the flag stays false, so the next call tries again.
  if (!sceneBegun_ && device_ != nullptr) sceneBegun_ = devicekit::Succeeded(device_->BeginScene());
  return sceneBegun_;
}

bool CRenderDevice::EndScene() {
  if (!sceneBegun_) return true;
  // Cleared before the device is asked, so a failing EndScene is not repeated and the next
  // BeginScene starts afresh.
  sceneBegun_ = false;
  return device_ != nullptr && devicekit::Succeeded(device_->EndScene());
}

bool CRenderDevice::Present() {
  if (device_ == nullptr) return true;
  // The frame as it is about to be shown: GL's back buffer reads nothing after the swap.
  RecordFrameBeforePresent(*device_);
  const devicekit::HResult presented = device_->Present();
  // A lost frame is neither counted nor waited for; the caller learns of the loss from the false.
  if (presented == devicekit::kErrDeviceLost) return false;
  // The && keeps successful presents from setting the flag, and exchange returns the old value, so
  // just the first failure prints. Release leaves the flag alone, so a later device stays quiet
  // too.
  if (devicekit::Failed(presented) && !g_presentErrorTold.exchange(true)) {
    GetConsoleRepository().Print(
        kConsoleColourWarning, 0,
        "[render] a present failed (0x%08X); the frame counts as shown (told once)\n",
        static_cast<uint32_t>(presented));
  }
  // Relaxed order is enough, because readers take the number alone and no other data is published
  // through it.
  presentedFrames_.fetch_add(1, std::memory_order_relaxed);
  // Polls the query issued after the previous present, then issues it again for this one, so the
  // processor runs about one frame ahead of the GPU unless the wait gives up.
  WaitForGpu();
  return true;
}

void CRenderDevice::EvictManagedResources() {
  if (device_ != nullptr) device_->EvictManagedResources();
}

bool CRenderDevice::CanAutoGenMipmaps(Format format, bool renderTarget, bool cube, bool dynamic) {
  if ((caps_.caps2 & devicekit::caps::kCaps2CanAutoGenMipmap) == 0) return false;
  devicekit::IFactory* factory = GetAdapterList().GetFactory();
  if (factory == nullptr || adapter_ == nullptr || deviceType_ == nullptr) return false;
  uint32_t usage = devicekit::usage::kAutoGenMipmap;
  if (renderTarget) usage |= devicekit::usage::kRenderTarget;
  if (dynamic) usage |= devicekit::usage::kDynamic;
  const devicekit::ResourceType type =
      cube ? devicekit::ResourceType::CubeTexture : devicekit::ResourceType::Texture;
  return devicekit::Succeeded(factory->CheckDeviceFormat(
      adapter_->ordinal, deviceType_->type, DisplayFormatOf(present_.backBufferFormat), usage, type, format));
}

void CRenderDevice::GetAvailableTextureMemory(uint32_t& memory, uint32_t& a, uint32_t& b) {
  memory = device_ != nullptr ? device_->GetAvailableTextureMem() : 0;
  a = 0;
  b = 0;
}

bool CRenderDevice::PresentWaitsForVerticalBlank() const {
  return device_ != nullptr && devicekit::gl::PresentWaitsForVerticalBlank(device_);
}

void CRenderDevice::ReleaseThreadContext() {
  if (device_ != nullptr) device_->ReleaseThreadContext();
}

DisplayModeEntry CRenderDevice::SelectDisplayMode(const DeviceSettings& settings,
                                                  const DeviceTypeInfo& deviceType, bool windowed) const {
  const CAdapterList& adapters = GetAdapterList();
  DisplayModeEntry mode;
  if (adapters.FindDisplayMode(&deviceType, settings.width, settings.height, 32, true, windowed, &mode))
    return mode;
  // This test also covers an empty list: index 0 is not below size 0, and the code falls through
  // to the desktop.
  if (deviceType.desktopModeIndex < deviceType.modes.size())
    return deviceType.modes[deviceType.desktopModeIndex];
  // No listed mode at all: a window takes the size asked for, the full screen the desktop's.
  const devicekit::DisplayMode& desktop = adapters.GetDesktopMode();
  mode.width = windowed ? settings.width : desktop.width;
  mode.height = windowed ? settings.height : desktop.height;
  mode.format = desktop.format;
  return mode;
}

void CRenderDevice::FillPresentParameters(uint32_t width, uint32_t height, bool windowed, uint32_t vsync) {
  // Reads window_, so the window has to be stored first. The block stays in present_ for later
  // resets and for the format check in CanAutoGenMipmaps.
  present_ = MakePresentParameters(width, height, windowed, vsync, window_);
}

void CRenderDevice::SetTargetFormats() {
  if (device_ == nullptr) return;
  linearDepthFormat_ = Format::R32F;
  sceneBufferFormat_ = Format::A8R8G8B8;
  secondSceneBufferFormat_ = Format::A8R8G8B8;
}

}  // namespace qv
