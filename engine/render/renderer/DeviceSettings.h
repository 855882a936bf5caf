// The display settings record the engine client reads at start-up and hands to the renderer and
// to the client shell. The same record is an entry of the renderer's display-mode list, whose
// entries are chained through `link`.
#pragma once

#include <cstdint>

namespace qv {

struct DeviceSettings {
  static constexpr uint32_t kNameSize = 128;  // characters, terminator included

  char deviceName[kNameSize] = {};
  uint32_t width = 1280;
  uint32_t height = 720;
  DeviceSettings* link = nullptr;  // the next entry of a display-mode list; null in settings
  uint32_t vsync = 1;

  // Empty device name, 1280 x 720, no link, vertical sync 1 (what a new record holds).
  void SetDefaults() { *this = DeviceSettings(); }
};

}  // namespace qv
