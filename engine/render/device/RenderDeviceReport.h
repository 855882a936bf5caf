// What the render device tells about its run when the renderer stops: the adapter it ran on, the
// mode, the frames presented and the back buffer's centre pixel, read back from the device:
//   "[render] device "<adapter description>" at W x H windowed|full screen, N frames presented,
//    back buffer centre pixel R r G g B b A a"
// (the pixel part reads "back buffer unreadable" when the read-back fails).
//
// Threads: main thread, while the render thread does not use the device (at stop, after the
// join).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace devicekit {
class IDevice;
}

namespace qv {

// The back buffer's centre pixel as A8R8G8B8 (0xAARRGGBB); false without a device or when the
// back buffer cannot be read (through GetRenderTargetData, else the last presented image).
bool ReadBackBufferCentre(uint32_t* argb);

// A back-buffer pixel to read: its position and, after the read, whether it lies inside the back
// buffer and its colour (0xAARRGGBB, 0 outside).
struct BackBufferPixel {
  uint32_t x = 0;
  uint32_t y = 0;
  bool inside = false;
  uint32_t argb = 0;
};
// Reads every pixel from one copy of the back buffer (as ReadBackBufferCentre reads). False, with
// the pixels unchanged, when the back buffer cannot be read. The thread that draws (the render
// thread, before its present) or the main thread while it idles.
bool ReadBackBufferPixels(devicekit::IDevice& device, std::vector<BackBufferPixel>& pixels);

std::string FormatRenderDeviceReport(const char* adapterDescription, uint32_t width, uint32_t height,
                                     bool windowed, uint64_t frames, const uint32_t* centreArgb);

// Prints the report of the current device (nothing without one).
void ReportRenderDeviceRun();

}  // namespace qv
