// The renderer's device-memory resources that do not survive a device reset, as lists the device
// releases before a reset and rebuilds after it. Each owning subsystem installs its pair of
// handlers; the device calls them in its fixed orders (RenderDevice.h):
//   lost:  effects, target textures, movies, occlusion queries, (default surfaces), dynamic buffers
//   reset: target textures, effects, dynamic buffers, movies, occlusion queries released again,
//          then rebuilt in the order target textures, effects, dynamic buffers, movies, queries.
// An empty slot does nothing.
//
// Threads: main thread, while no renderer is started (install) or while the render thread idles.
#pragma once

#include <cstdint>

namespace qv {

enum class DeviceResourceList : uint8_t { kEffects, kTargetTextures, kMovies, kOcclusionQueries, kDynamicBuffers };
inline constexpr uint32_t kDeviceResourceListCount = 5;

struct DeviceResourceHandlers {
  void (*release)() = nullptr;
  // False when something could not be rebuilt (logged by the owner; the reset goes on).
  bool (*restore)() = nullptr;
};

void SetDeviceResourceHandlers(DeviceResourceList list, const DeviceResourceHandlers& handlers);
const DeviceResourceHandlers& GetDeviceResourceHandlers(DeviceResourceList list);

}  // namespace qv
