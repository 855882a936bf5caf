// What the video glue asks the renderer's create and reset hooks for: the requested display
// settings, the window they are for, and whether the engine runs under an editor's tool control.
// The windowed choice is made by the hooks themselves from the console values (RendererStart.h).
#pragma once

#include "engine/render/renderer/DeviceSettings.h"

namespace qv {

struct RendererRequest {
  DeviceSettings settings;
  void* window = nullptr;    // opaque window handle; null when headless
  bool toolControl = false;  // "RunningUnderToolControl" with a non-zero first number
};

}  // namespace qv
