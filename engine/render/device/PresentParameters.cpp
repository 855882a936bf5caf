/*
 * Turns a mode, a windowed flag and a vsync value into a complete parameter block by plain
 * assignment, without touching a device or the window.
 */
#include "engine/render/device/PresentParameters.h"

namespace qv {

devicekit::PresentParameters MakePresentParameters(uint32_t width, uint32_t height, bool windowed, uint32_t vsync,
                                                   void* window) {
  devicekit::PresentParameters parameters;
  parameters.backBufferWidth = width;
  parameters.backBufferHeight = height;
  parameters.backBufferFormat = devicekit::Format::A8R8G8B8;
  parameters.backBufferCount = 1;
  parameters.multiSampleType = 0;
  parameters.multiSampleQuality = 0;
  // The swap effect and the windowed field below follow the same flag, so change them together.
  parameters.swapEffect = windowed ? devicekit::swapeffect::kCopy : devicekit::swapeffect::kDiscard;
  parameters.deviceWindow = window;
  parameters.windowed = windowed ? 1 : 0;
  parameters.enableAutoDepthStencil = 1;
  parameters.autoDepthStencilFormat = devicekit::Format::D24S8;
  // Depth contents do not survive a present, so each frame has to clear or rewrite depth before
  // testing against it.
  parameters.flags = devicekit::kPresentFlagDiscardDepthStencil;
  parameters.fullScreenRefreshRate = 0;
  parameters.presentationInterval =
      vsync != 0 ? devicekit::presentinterval::kOne : devicekit::presentinterval::kImmediate;
  return parameters;
}

}  // namespace qv
