// The default render services: the set behind the render-service seam (RenderServiceSteps.h)
// while none is installed. The device steps are the real device; the other steps are stand-ins
// until the subsystems that own them replace them. They let the engine start and stop its render
// thread, register its resource kinds and run headless today.
//
// - The device (RenderDeviceSteps.cpp): CreateDevice is CRenderDevice::Create,
//   ReleaseResetResources OnLostDevice, ResetDevice Reset, RestoreResetResources OnResetDevice,
//   RestoreDevice OnLostDevice, ResetSamePresentation and (on success) OnResetDevice, and
//   ReleaseDevice tells the device's run report (RenderDeviceReport.h), the frames' one
//   (FrameReport.h), the scene's (SceneReport.h) and the textures' one (TextureLoadReport.h) and
//   releases the device (the adapter list stays until exit). After each of them the calling
//   thread gives the device's GL context up, so that the render thread can take it. CreateDevice first puts
//   the dynamic buffers, the target textures and the effects into the device's reset lists
//   (DeviceResourceLists.h); ReleaseDevice frees the shared vertex layouts and releases what the
//   lists name before the device goes; ReleaseDeviceUnreported does the same without the reports.
// - The custom-draw frame memory is real (engine/render/customdraw).
// - The "tex" handler is real (engine/render/texture/TextureResourceType.h), and so are the
//   "txanm" handler (texture animations, engine/render/texture/TextureAnimationType.h), the
//   "mat" handler (materials, engine/render/material/Material.h), the "mesh" and "wldmsh"
//   handlers (mesh data, engine/render/mesh/MeshData.h), the "inst" handler (prefabs,
//   engine/render/prefab/Prefab.h) and the "wldclnt" handler (world client data,
//   engine/render/worldclient/WorldClientData.h), and the "vid" handler (movies,
//   engine/render/movie/MovieResource.h).
// - StartMovieManager is real: the movie manager's sound set-up, its listening to "vid"
//   resources and its slot in the device's reset lists (engine/render/movie/MovieUpdate.h).
// - Effects are real (engine/render/effect/ShaderEffect.h): CreateEffect is CreateShaderEffect
//   followed by the material registry's BindEffect, and DestroyEffect the registry's UnbindEffect
//   followed by DestroyShaderEffect (the factory binds, so that effects need not know
//   materials); CreateDevice puts the effect pool into the device's
//   reset lists (EffectResetHandlers.h), so every reset, release and restore of the device steps
//   tells the effects the device was lost and reset.
// - Clearing the named instances is real: it clears the process's named-instance table.
// - The system resources are real (RenderSystemSteps.cpp): BuildSystemResources is
//   CSystemResources::Init of the process's resources, ReleaseSystemResources their Release.
// - The render state machine's device state is real (RenderViewSteps.cpp):
//   BeginStateMachineDevice is CRenderStateMachine::BeginDevice with the flag 1 when a render
//   thread runs, else 0; EndStateMachineDevice is
//   CRenderStateMachine::EndDeviceFromAnyState (idle afterwards, whatever was left open).
// - The draw primitives' steps are real: InitDrawPrimitives builds their shared state (layouts,
//   and the effects of the system resources) and installs the debug line batch's flush as the
//   render state machine's view-end hook; ReleaseDrawPrimitives removes the hook, empties the
//   batch, resets the draw-primitive renderer (brackets a game left open are closed, its effect
//   and texture planes let go) and releases the shared state.
// - The user-interface renderer is real (engine/render/ui/UIRenderer.h): CreateUIRenderer makes
//   the process's CUIRenderer over the UI kit's renderer, ForgetUIRenderer destroys it. The
//   device steps tell it of every reset: ReleaseResetResources pauses it (OnDeviceLost) and
//   RestoreResetResources resumes it (OnDeviceRestored); RestoreDevice does both around its
//   reset, resuming only on success. The calls come after the device work, once the main thread
//   has given the GL context up, since they post to the render thread.
// - The post-effect blocks are real (RenderPostSteps.cpp): CreatePostEffectBlock is InitBloom,
//   InitVelocityPass or InitAmbientOcclusion (engine/render/post/PostBlocks.h), the bloom step
//   first installing the post effects' target-group makers for the render-target sets;
//   ReleasePostEffectBlock the matching Shutdown.
// - Every other step does nothing and succeeds.
//
// Threads: as the seam says for each step.
#pragma once

#include <cstdint>

#include "engine/render/renderer/DeviceSettings.h"
#include "engine/render/thread/RenderServiceSteps.h"
#include "engine/render/thread/RendererRequest.h"

namespace qv {

class CStandInRenderServiceSteps : public IRenderServiceSteps {
 public:
  bool AllocateCustomDrawMemory() override;

  bool CreateDevice(const RendererRequest& request, bool windowed, DeviceSettings& out) override;
  void ReleaseResetResources() override;
  bool ResetDevice(const RendererRequest& request, bool windowed, DeviceSettings& out) override;
  void RestoreResetResources() override;
  bool RestoreDevice() override;
  void ReleaseDevice() override;
  void ReleaseDeviceUnreported() override;

  CResourceType* CreateResourceType(const char* typeName) override;
  void* CreateEffect(const uint8_t* bytes, uint32_t length, const char* name) override;
  void DestroyEffect(void* effect) override;

  // Real (engine/render/movie/MovieUpdate.h).
  bool StartMovieManager() override;
  bool BuildSystemResources() override;
  void ReleaseSystemResources() override;
  // Real (RenderDrawPrimSteps.cpp).
  bool InitDrawPrimitives() override;
  void ReleaseDrawPrimitives() override;
  // Real (RenderUISteps.cpp).
  bool CreateUIRenderer() override;
  void ForgetUIRenderer() override;
  // Real (RenderPostSteps.cpp).
  bool CreatePostEffectBlock(PostEffectBlock block) override;
  void ReleasePostEffectBlock(PostEffectBlock block) override;
  bool BeginStateMachineDevice(bool threaded) override;
  void EndStateMachineDevice() override;
  // Not a stand-in: the process's named-instance table exists.
  void ClearNamedInstances() override;
};

// The process's default set (what GetRenderServiceSteps answers while nothing is installed).
CStandInRenderServiceSteps& GetStandInRenderServiceSteps();

// A new handler (count 1) whose load refuses every stream.
CResourceType* CreateRefusingResourceType();

}  // namespace qv
