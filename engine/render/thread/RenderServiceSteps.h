// The one seam through which the renderer's start-up and stop reach the services that later
// subsystems own: the device, the resource-type handlers, the effects, the movie manager, the
// system resources, draw primitives, the user-interface renderer, the post-effect blocks, the
// render state machine and the named-instance table. Start-up and stop call these steps in their
// fixed orders (RendererStart.h); nothing else calls them.
//
// Contract
// - One process-wide set (GetRenderServiceSteps). SetRenderServiceSteps installs another set
//   (the subsystem that owns the steps, or a test's recording fake); null puts the default set
//   back (RenderStandInSteps.h: the real device, stand-ins for the rest). Main thread, while no
//   renderer is started; the set must outlive its use.
// - Thread of each step: the device steps, AllocateCustomDrawMemory, StartMovieManager and the
//   "tex" handler: the main thread during start-up (the device steps also during a reset, a
//   release and a restore, while the render thread idles with the ring drained, and at stop).
//   The seven render-thread handlers and the Build/Init/Create/Begin steps: the render thread
//   (the main thread when the renderer runs single-threaded). Every release, forget, end and
//   clear step: the main thread during stop, with the ring in single-thread mode. CreateEffect
//   and DestroyEffect: whichever thread finalises queue 1 (the render thread while it runs).
// - A step answering false is logged by its caller; start-up goes on without it (only a refused
//   device creation or reset fails the start or the reset).
#pragma once

#include <cstdint>

namespace qv {

class CResourceType;
struct DeviceSettings;
struct RendererRequest;

// The post-effect parameter blocks that start-up creates and stop releases, in that order.
enum class PostEffectBlock : uint8_t { kBloom, kVelocityPass, kAmbientOcclusion };

class IRenderServiceSteps {
 public:
  virtual ~IRenderServiceSteps() = default;

  // The custom-draw frame memory (allocated once per start; kept across stops).
  virtual bool AllocateCustomDrawMemory() = 0;

  // The device. CreateDevice and ResetDevice fill `out` with what the device was made with.
  virtual bool CreateDevice(const RendererRequest& request, bool windowed, DeviceSettings& out) = 0;
  // Around a reset: release what does not survive it, then restore it after a successful reset.
  virtual void ReleaseResetResources() = 0;
  virtual bool ResetDevice(const RendererRequest& request, bool windowed, DeviceSettings& out) = 0;
  virtual void RestoreResetResources() = 0;
  // After the device was released for a loss or a mode change: release what does not survive a
  // reset, reset with the presentation the device holds and, on success, rebuild; false when the
  // device refused the reset (the resources then stay released).
  virtual bool RestoreDevice() = 0;
  // At stop: the device and everything it made.
  virtual void ReleaseDevice() = 0;
  // ReleaseDevice without the run reports it prints first (InlineRenderServices.h).
  virtual void ReleaseDeviceUnreported() = 0;

  // A new handler (count 1) of a renderer resource type: "tex", "mesh", "wldmsh", "vid", "inst",
  // "wldclnt", "txanm" or "mat"; null when none can be made (the type stays unregistered).
  virtual CResourceType* CreateResourceType(const char* typeName) = 0;
  // What the "fxo" handler hands a compiled effect to: the effect object, or null when refused.
  // `bytes` is valid only during the call.
  virtual void* CreateEffect(const uint8_t* bytes, uint32_t length, const char* name) = 0;
  // The "fxo" handler's destroy; never called with null.
  virtual void DestroyEffect(void* effect) = 0;

  // The client's movie manager start-up, after the device exists.
  virtual bool StartMovieManager() = 0;

  virtual bool BuildSystemResources() = 0;
  virtual void ReleaseSystemResources() = 0;
  virtual bool InitDrawPrimitives() = 0;
  virtual void ReleaseDrawPrimitives() = 0;
  virtual bool CreateUIRenderer() = 0;
  // Its accessor answers null from now on.
  virtual void ForgetUIRenderer() = 0;
  virtual bool CreatePostEffectBlock(PostEffectBlock block) = 0;
  virtual void ReleasePostEffectBlock(PostEffectBlock block) = 0;
  // The render state machine's device state; `threaded`: whether a render thread runs.
  virtual bool BeginStateMachineDevice(bool threaded) = 0;
  virtual void EndStateMachineDevice() = 0;
  virtual void ClearNamedInstances() = 0;
};

// Never null: the installed set, else the default set. Main thread (and the render thread while it
// runs start-up or finalises queue 1).
IRenderServiceSteps& GetRenderServiceSteps();
void SetRenderServiceSteps(IRenderServiceSteps* steps);

// The name a log line gives a post-effect block ("bloom", "velocity pass", "ambient occlusion").
const char* PostEffectBlockName(PostEffectBlock block);

}  // namespace qv
