// Puts the target textures into the device's reset lists: before a device reset the render-target
// sets forget their bindings and every target texture drops its device resource, after it they are
// made again, largest first. Called once at
// renderer start-up, before the device can be reset.
//
// Threads: main thread, while no render thread runs.
#pragma once

namespace qv {

void InstallTargetTextureResetHandlers();

}  // namespace qv
