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

namespace qv {

// The back buffer's centre pixel as A8R8G8B8 (0xAARRGGBB); false without a device or when the
// back buffer cannot be read (through GetRenderTargetData, else the last presented image).
bool ReadBackBufferCentre(uint32_t* argb);

std::string FormatRenderDeviceReport(const char* adapterDescription, uint32_t width, uint32_t height, bool windowed,
                                     uint64_t frames, const uint32_t* centreArgb);

// Prints the report of the current device (nothing without one).
void ReportRenderDeviceRun();

}  // namespace qv
