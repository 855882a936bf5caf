// The two screen savers of CaptureTools.h: the front buffer and a render-target set's colour.
#include <SDL.h>

#include <vector>

#include "engine/render/capture/CaptureTools.h"
#include "engine/render/capture/ScreenshotReport.h"
#include "engine/render/device/DeviceBackend.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/targets/RenderTargetSet.h"
#include "kits/device/Device.h"

namespace qv {

namespace {

// Whether the window's client area lies inside the bounds of the display it is on.
bool IsWindowInsideItsDisplay(SDL_Window* window) {
  if (window == nullptr) return false;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  SDL_GetWindowPosition(window, &x, &y);
  SDL_GetWindowSize(window, &width, &height);
  // SDL answers with a negative index on failure, which the next test refuses before the bounds
  // are used.
  const int display = SDL_GetWindowDisplayIndex(window);
  SDL_Rect bounds;
  if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) return false;
  // The far edges are added in 64 bits so that extreme positions cannot overflow an int. On a
  // display 1920 wide starting at 0, a window at x = 1000 that is 1000 wide ends at 2000 and is
  // refused; one ending exactly at 1920 passes.
  return x >= bounds.x && y >= bounds.y && int64_t{x} + width <= int64_t{bounds.x} + bounds.w &&
         int64_t{y} + height <= int64_t{bounds.y} + bounds.h;
}

}  // namespace

bool UseFrontBufferPixels(const FrontBufferUse& use) {
  const CRenderDevice& renderDevice = GetRenderDevice();
  devicekit::IDevice* device = renderDevice.GetDevice();
  if (device == nullptr) return false;
  const devicekit::PresentParameters& present = renderDevice.GetPresentParameters();
  const uint32_t width = present.backBufferWidth;
  const uint32_t height = present.backBufferHeight;
  if (width == 0 || height == 0) return false;
  devicekit::ISurface* surface = nullptr;
  if (device->CreateOffscreenPlainSurface(width, height, devicekit::Format::A8R8G8B8,
                                          devicekit::Pool::SystemMem, &surface) != devicekit::kOk ||
      surface == nullptr) {
    return false;
  }
  // This stays false unless the copy, the lock and the callback succeed, so the failures after the
  // surface is made share the one Release below.
  bool used = false;
  devicekit::LockedRect locked;
  if (device->GetFrontBufferData(surface) == devicekit::kOk &&
      surface->LockRect(&locked, nullptr, devicekit::lock::kReadOnly) == devicekit::kOk) {
    // The pitch is signed, so comparing it as signed also refuses a negative one before the cast.
    // At 800 pixels across it must be at least 3200 bytes. The callback runs under the lock, and
    // its pointer must not be kept after it returns.
    used = locked.bits != nullptr && locked.pitch >= static_cast<int32_t>(width * 4) &&
           use(static_cast<const uint8_t*>(locked.bits), width, height, static_cast<uint32_t>(locked.pitch));
    // Only a successful lock reaches this, whatever the callback answered.
    surface->UnlockRect();
  }
  surface->Release();
  return used;
}

bool SaveFrontBufferToFile(const char* fileName) {
  ImageFileType type;
  if (!CheckCaptureFileName(fileName, &type)) return false;
  const CRenderDevice& renderDevice = GetRenderDevice();
  if (renderDevice.GetDevice() == nullptr) return false;
  const devicekit::PresentParameters& present = renderDevice.GetPresentParameters();
  // Headless there is no desktop: the back buffer is the whole screen.
  if (present.windowed != 0 && !DeviceRunsHeadless() &&
      !IsWindowInsideItsDisplay(static_cast<SDL_Window*>(present.deviceWindow))) {
    return false;
  }
  // Written straight from the locked surface.
  return UseFrontBufferPixels([&](const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t pitch) {
    // Capturing the locals by reference works because the callback runs before
    // UseFrontBufferPixels returns.
    if (!SaveBgraPixelsToFile(fileName, type, pixels, width, height, pitch)) return false;
    // The record is made only after the file was written, and while the surface is still locked,
    // because the probes are read from these same pixels.
    RecordSavedScreenshot(fileName, pixels, width, height, pitch);
    return true;
  });
}

bool SaveTargetSetToFile(const char* fileName, CRenderTargetSet* set) {
  ImageFileType type;
  if (!CheckCaptureFileName(fileName, &type) || set == nullptr) return false;
  const uint32_t width = set->GetWidth();
  const uint32_t height = set->GetHeight();
  // The reference obtained here belongs to this function, and each path below that has a surface
  // releases it once.
  devicekit::ISurface* colour = set->GetColorSurface();
  if (colour == nullptr || width == 0 || height == 0) {
    // A set can have a surface and still report a zero size, so the reference is dropped on this
    // early exit too.
    if (colour != nullptr) colour->Release();
    return false;
  }
  // A set's extent is bounded (kMaxTargetExtent), so its pixels fit in memory.
  std::vector<uint8_t> pixels(size_t{width} * height * 4);
  // The writer runs only if the read-back filled the buffer, so blank pixels are not saved as a
  // picture.
  const bool saved = ReadBackTargetSurface(colour, width, height, pixels.data(), width * 4) &&
                     SaveBgraPixelsToFile(fileName, type, pixels.data(), width, height, width * 4);
  colour->Release();
  return saved;
}

}  // namespace qv
