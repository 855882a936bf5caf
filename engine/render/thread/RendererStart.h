// Starting and stopping the renderer: the device, the renderer's resource kinds, the render
// thread "Render Thread" that consumes the process render command ring, and the render-thread
// services, torn down again in a fixed order.
//
// Contract
// - The video glue (engine/render/renderer/VideoGlue.h) takes the three hooks from RendererHookTable and
//   calls create (StartRenderer) on its first video mode, reset (ResetRenderer) on later ones and
//   destroy (StopRenderer) when the video shuts down. Everything runs on the main thread, which
//   owns the ring's producer side (StartRenderer claims it).
// - StartRenderer, in order: registers the generic loader for "tex", "fxo", "mesh", "wldmsh",
//   "inst", "wldclnt", "mat", "txanm", "vid" (a loader already present stays); puts the ring in
//   threaded mode when the renderer runs threaded (RenderThreadSetting.h); allocates the
//   custom-draw memory; stores thread kind 1 for the main thread (threaded); CreateRenderDevice;
//   then either runs StartRenderServices inline (single-threaded) or starts "Render Thread" and
//   waits until its StartRenderServices has run. It answers false when the device is refused
//   (the loaders stay registered, no thread is made, the ring is single-threaded again), when the
//   thread cannot be made, and when a renderer is already started.
// - CreateRenderDevice: the windowed choice (ChooseWindowed); the client values "TextureLOD" "1",
//   "ShadowMapSize" "1024" and "DrawShadows" "1" where the client has none; the device; the
//   "tex" and "fxo" kinds (queue 1); the movie manager.
// - StartRenderServices registers "mesh", "wldmsh", "vid", "inst", "wldclnt", "txanm", "mat"
//   (queue 1), builds the system resources, the draw primitives' shared state, the user-interface
//   renderer, the bloom, velocity-pass and ambient-occlusion blocks, and begins the render state
//   machine's device state. A step that fails is logged and start-up goes on: it answers true.
// - StopRenderer, in order: posts the stop (PostStop) and joins the render thread; prints the
//   run report (RenderThreadReport.h); releases the system resources; finalises what is left in
//   queue 1; releases the draw primitives and the three blocks; removes the render thread's kinds
//   ("mesh", "wldmsh", "inst", "txanm", "vid", "mat", "wldclnt"), the loaders ("tex", "fxo",
//   "mesh", "wldmsh", "mat", "txanm", "inst", "vid", "wldclnt"), the device's kinds and the
//   device; clears the named-instance table, ends the state machine's device state and forgets
//   the user-interface renderer. Only kinds and loaders that this renderer registered are
//   removed. Does nothing while no renderer is started.
// - ResetRenderer: the windowed choice, then release, reset and (on success) restore around the
//   device; false when the device refused the reset (its resources then stay released).
// - The steps come from the render-service seam (RenderServiceSteps.h).
// - A renderer still running at exit is stopped (its thread ends) before the ring goes.
#pragma once

#include "engine/render/renderer/DeviceSettings.h"
#include "engine/render/thread/RendererRequest.h"

namespace qv {

using RendererCreateHook = bool (*)(const RendererRequest& request, DeviceSettings& settingsOut);
using RendererDestroyHook = void (*)();
using RendererResetHook = bool (*)(const RendererRequest& request, DeviceSettings& settingsOut);

// The video glue's record of the renderer's hooks.
struct RendererHooks {
  RendererCreateHook create = nullptr;
  RendererDestroyHook destroy = nullptr;
  RendererResetHook reset = nullptr;
};

// Stores create = StartRenderer, destroy = StopRenderer, reset = ResetRenderer.
void RendererHookTable(RendererHooks& hooks);

bool StartRenderer(const RendererRequest& request, DeviceSettings& settingsOut);
void StopRenderer();
bool ResetRenderer(const RendererRequest& request, DeviceSettings& settingsOut);
bool CreateRenderDevice(const RendererRequest& request, DeviceSettings& settingsOut);
// CreateRenderDevice without the movie manager: the windowed choice, the defaults, the device and
// its two kinds.
bool CreateRenderDeviceAndKinds(const RendererRequest& request, DeviceSettings& settingsOut);

// True from a successful StartRenderer until StopRenderer (any thread).
bool IsRendererStarted();

// Windowed unless the client's "Fullscreen" value is exactly "True"; without that value, the
// render copy of "Windowed".
bool ChooseWindowed();

}  // namespace qv
