// The renderer's resource kinds and the fixed orders in which start-up and stop register and
// remove them. Every kind is finalised on the render thread (queue 1).
#pragma once

#include <array>

namespace qv {

// Start-up registers the generic loader for these, in this order.
inline constexpr std::array<const char*, 9> kRendererLoaderOrder = {
    "tex", "fxo", "mesh", "wldmsh", "inst", "wldclnt", "mat", "txanm", "vid"};
// Registered with the device, on the main thread.
inline constexpr std::array<const char*, 2> kRendererDeviceTypeOrder = {"tex", "fxo"};
// Registered by the render thread's start-up, in this order.
inline constexpr std::array<const char*, 7> kRenderThreadTypeOrder = {"mesh",    "wldmsh", "vid", "inst",
                                                                      "wldclnt", "txanm",  "mat"};
// Stop removes the render thread's kinds, then the loaders, then the device's kinds, in these orders.
inline constexpr std::array<const char*, 7> kRenderThreadTypeRemovalOrder = {
    "mesh", "wldmsh", "inst", "txanm", "vid", "mat", "wldclnt"};
inline constexpr std::array<const char*, 9> kRendererLoaderRemovalOrder = {
    "tex", "fxo", "mesh", "wldmsh", "mat", "txanm", "inst", "vid", "wldclnt"};

}  // namespace qv
