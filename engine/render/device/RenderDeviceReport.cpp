#include "engine/render/device/RenderDeviceReport.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "engine/render/device/AdapterList.h"
#include "engine/render/device/RenderDevice.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

// The colour of the render thread's own reports.
constexpr uint32_t kConsoleColourReport = 0xff007f7fu;

// Releases a kit object when the scope ends.
template <typename T>
class CHeld {
 public:
  CHeld() = default;
  ~CHeld() {
    if (object_ != nullptr) object_->Release();
  }
  CHeld(const CHeld&) = delete;
  CHeld& operator=(const CHeld&) = delete;
  T** Out() { return &object_; }
  T* operator->() const { return object_; }
  T* Get() const { return object_; }

 private:
  T* object_ = nullptr;
};

}  // namespace

bool ReadBackBufferCentre(uint32_t* argb) {
  devicekit::IDevice* device = GetRenderDevice().GetDevice();
  if (device == nullptr || argb == nullptr) return false;
  CHeld<devicekit::ISurface> backBuffer;
  if (devicekit::Failed(device->GetBackBuffer(backBuffer.Out())) || backBuffer.Get() == nullptr) return false;
  devicekit::SurfaceDesc desc;
  if (devicekit::Failed(backBuffer->GetDesc(&desc)) || desc.width == 0 || desc.height == 0 ||
      desc.format != devicekit::Format::A8R8G8B8) {
    return false;
  }
  CHeld<devicekit::ISurface> copy;
  if (devicekit::Failed(device->CreateOffscreenPlainSurface(desc.width, desc.height, desc.format,
                                                            devicekit::Pool::SystemMem, copy.Out())) ||
      copy.Get() == nullptr) {
    return false;
  }
  if (devicekit::Failed(device->GetRenderTargetData(backBuffer.Get(), copy.Get())) &&
      devicekit::Failed(device->GetFrontBufferData(copy.Get()))) {
    return false;
  }
  devicekit::LockedRect locked;
  if (devicekit::Failed(copy->LockRect(&locked, nullptr, devicekit::lock::kReadOnly)) || locked.bits == nullptr)
    return false;
  const auto* row = static_cast<const uint8_t*>(locked.bits) + static_cast<size_t>(desc.height / 2) *
                                                                   static_cast<size_t>(locked.pitch);
  const uint8_t* pixel = row + static_cast<size_t>(desc.width / 2) * 4;
  // A8R8G8B8 lies in memory as B, G, R, A.
  *argb = static_cast<uint32_t>(pixel[0]) | (static_cast<uint32_t>(pixel[1]) << 8) |
          (static_cast<uint32_t>(pixel[2]) << 16) | (static_cast<uint32_t>(pixel[3]) << 24);
  copy->UnlockRect();
  return true;
}

std::string FormatRenderDeviceReport(const char* adapterDescription, uint32_t width, uint32_t height, bool windowed,
                                     uint64_t frames, const uint32_t* centreArgb) {
  char pixel[96];
  if (centreArgb != nullptr) {
    const uint32_t value = *centreArgb;
    std::snprintf(pixel, sizeof pixel, "back buffer centre pixel R %u G %u B %u A %u", (value >> 16) & 0xFFu,
                  (value >> 8) & 0xFFu, value & 0xFFu, value >> 24);
  } else {
    std::snprintf(pixel, sizeof pixel, "back buffer unreadable");
  }
  char line[768];
  std::snprintf(line, sizeof line, "[render] device \"%s\" at %u x %u %s, %" PRIu64 " frames presented, %s",
                adapterDescription != nullptr ? adapterDescription : "", width, height,
                windowed ? "windowed" : "full screen", frames, pixel);
  return line;
}

void ReportRenderDeviceRun() {
  CRenderDevice& device = GetRenderDevice();
  if (device.GetDevice() == nullptr) return;
  uint32_t centre = 0;
  const bool haveCentre = ReadBackBufferCentre(&centre);
  const devicekit::PresentParameters& present = device.GetPresentParameters();
  const AdapterInfo* adapter = device.GetAdapter();
  const std::string line = FormatRenderDeviceReport(adapter != nullptr ? adapter->identifier.description : "",
                                                    present.backBufferWidth, present.backBufferHeight,
                                                    present.windowed != 0, device.GetPresentedFrameCount(),
                                                    haveCentre ? &centre : nullptr);
  GetConsoleRepository().Print(kConsoleColourReport, 0, "%s\n", line.c_str());
}

}  // namespace qv
