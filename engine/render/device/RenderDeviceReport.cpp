/*
 * Reads pixels back from the device and formats the run's closing line. Both read functions go
 * through WithBackBufferCopy, which brings the back buffer into lockable system memory and passes
 * the bits to a callback. ReportRenderDeviceRun joins the centre pixel with the mode, adapter and
 * frame count, and still prints when the pixel cannot be read.
 */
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
  // For one use on an empty holder: the callee overwrites the pointer, and an object already held
  // would lose its release.
  T** Out() { return &object_; }
  T* operator->() const { return object_; }
  T* Get() const { return object_; }

 private:
  T* object_ = nullptr;
};

}  // namespace

namespace {

// A8R8G8B8 lies in memory as B, G, R, A.
uint32_t PixelAt(const uint8_t* bits, int32_t pitch, uint32_t x, uint32_t y) {
  // Steps rows by the pitch, which may be larger than width * 4. With pitch 256, pixel (2, 1)
  // starts at byte 256 + 8 = 264; bytes 10 20 30 FF there give 0xFF302010. The casts come before
  // the multiplication so that it is done in size_t.
  const uint8_t* pixel =
      bits + static_cast<size_t>(y) * static_cast<size_t>(pitch) + static_cast<size_t>(x) * 4;
  return static_cast<uint32_t>(pixel[0]) | (static_cast<uint32_t>(pixel[1]) << 8) |
         (static_cast<uint32_t>(pixel[2]) << 16) | (static_cast<uint32_t>(pixel[3]) << 24);
}

// Copies the back buffer (A8R8G8B8) into system memory, through GetRenderTargetData, else the
// last presented image, and hands the locked copy to `use` (bits, pitch, width, height).
template <typename Use>
bool WithBackBufferCopy(devicekit::IDevice& device, Use use) {
  CHeld<devicekit::ISurface> backBuffer;
  if (devicekit::Failed(device.GetBackBuffer(backBuffer.Out())) || backBuffer.Get() == nullptr) return false;
  devicekit::SurfaceDesc desc;
  // PixelAt assumes four bytes per pixel in this channel order, so another format is refused. The
  // size test guarantees that at least pixel (0, 0) exists, which the centre read relies on.
  if (devicekit::Failed(backBuffer->GetDesc(&desc)) || desc.width == 0 || desc.height == 0 ||
      desc.format != devicekit::Format::A8R8G8B8) {
    return false;
  }
  CHeld<devicekit::ISurface> copy;
  // The copy takes the back buffer's exact size and format, because GetRenderTargetData converts
  // and scales nothing.
  if (devicekit::Failed(device.CreateOffscreenPlainSurface(desc.width, desc.height, desc.format,
                                                           devicekit::Pool::SystemMem, copy.Out())) ||
      copy.Get() == nullptr) {
    return false;
  }
  // The front buffer is asked only when the first read fails, and the whole read fails only when
  // both do.
  if (devicekit::Failed(device.GetRenderTargetData(backBuffer.Get(), copy.Get())) &&
      devicekit::Failed(device.GetFrontBufferData(copy.Get()))) {
    return false;
  }
  devicekit::LockedRect locked;
  if (devicekit::Failed(copy->LockRect(&locked, nullptr, devicekit::lock::kReadOnly)) ||
      locked.bits == nullptr)
    return false;
  // The bits are valid only until UnlockRect below, so the callback must copy what it needs and
  // keep no pointer.
  use(static_cast<const uint8_t*>(locked.bits), locked.pitch, desc.width, desc.height);
  copy->UnlockRect();
  return true;
}

}  // namespace

bool ReadBackBufferCentre(uint32_t* argb) {
  devicekit::IDevice* device = GetRenderDevice().GetDevice();
  if (device == nullptr || argb == nullptr) return false;
  // Halving rounds down: 1280 x 720 reads (640, 360) and 1 x 1 reads (0, 0), so the position stays
  // inside for every size let through.
  return WithBackBufferCopy(*device,
                            [argb](const uint8_t* bits, int32_t pitch, uint32_t width, uint32_t height) {
                              *argb = PixelAt(bits, pitch, width / 2, height / 2);
                            });
}

bool ReadBackBufferPixels(devicekit::IDevice& device, std::vector<BackBufferPixel>& pixels) {
  return WithBackBufferCopy(device,
                            [&pixels](const uint8_t* bits, int32_t pitch, uint32_t width, uint32_t height) {
                              // One copy serves the whole list, so all colours belong to the same
                              // frame. On failure this callback does not run, which leaves the
                              // entries untouched.
                              for (BackBufferPixel& pixel : pixels) {
                                // Coordinates are unsigned, so the upper bounds suffice: at width
                                // 640, x = 639 is inside and 640 is not.
                                pixel.inside = pixel.x < width && pixel.y < height;
                                pixel.argb = pixel.inside ? PixelAt(bits, pitch, pixel.x, pixel.y) : 0;
                              }
                            });
}

std::string FormatRenderDeviceReport(const char* adapterDescription, uint32_t width, uint32_t height,
                                     bool windowed, uint64_t frames, const uint32_t* centreArgb) {
  char pixel[96];
  if (centreArgb != nullptr) {
    const uint32_t value = *centreArgb;
    // For 0xFF336699 this writes R 51 G 102 B 153 A 255. The alpha needs no mask, since the shift
    // leaves just its eight bits.
    std::snprintf(pixel, sizeof pixel, "back buffer centre pixel R %u G %u B %u A %u", (value >> 16) & 0xFFu,
                  (value >> 8) & 0xFFu, value & 0xFFu, value >> 24);
  } else {
    std::snprintf(pixel, sizeof pixel, "back buffer unreadable");
  }
  char line[768];
  // snprintf cuts the text to the buffer, so a very long adapter description costs the end of the
  // line, not memory past it.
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
  const std::string line =
      FormatRenderDeviceReport(adapter != nullptr ? adapter->identifier.description : "",
                               present.backBufferWidth, present.backBufferHeight, present.windowed != 0,
                               device.GetPresentedFrameCount(), haveCentre ? &centre : nullptr);
  // The line goes in as an argument, not as the format, so a percent sign in an adapter
  // description is printed as it is.
  GetConsoleRepository().Print(kConsoleColourReport, 0, "%s\n", line.c_str());
}

}  // namespace qv
