// The renderer's services on the caller's thread without starting the renderer: for programs that
// draw scene frames themselves on the renderer's device (the scene inspector, benchmarks), so
// that their frames find what a started renderer's frames find.
//
// Contract
// - StartInlineRenderServices takes StartRenderer's steps (RendererStart.h) minus the render
//   thread, the custom-draw memory and the movie manager: the generic loaders, the device with its
//   two kinds (CreateRenderDeviceAndKinds: its creation makes the dynamic buffers through the
//   device's reset lists), then StartRenderServices(false): the render thread's kinds, the system
//   resources, the draw primitives' shared state, the user-interface renderer, the post-effect
//   blocks and the state machine's device state. Last it locks the engine materials' effects and
//   waits for them (EngineMaterialEffects.h). False when a renderer is started or the device is
//   refused (nothing is kept then).
// - The engine materials come from the mounted files (engine/resource/files/FileMgr.h) through
//   the resource loader, both of which the caller sets up first. `missingMaterial`, when given,
//   receives the file name of the first engine material that is not drawable, or null.
// - StopInlineRenderServices undoes it in StopRenderer's order, without the run reports (nothing
//   is printed); the device goes through the steps' ReleaseDeviceUnreported. Nothing when not started.
//
// Threads: the caller's, which owns the process ring's producer side (single-thread mode) and is
// the render thread for the run.
#pragma once

#include "engine/render/renderer/DeviceSettings.h"
#include "engine/render/thread/RendererRequest.h"

namespace qv {

bool StartInlineRenderServices(const RendererRequest& request, DeviceSettings& settingsOut,
                               const char** missingMaterial = nullptr);
void StopInlineRenderServices();

}  // namespace qv
