/*
 * Starts and stops the render services on the calling thread, with one flag pairing the two calls.
 * Start adds the loaders, creates the device, starts the services and loads the engine materials;
 * Stop releases the materials first and then takes down the services, loaders, types and device.
 */
#include "engine/render/thread/InlineRenderServices.h"

#include "engine/render/system/EngineMaterialEffects.h"
#include "engine/render/system/SystemResources.h"
#include "engine/render/thread/RenderServiceSteps.h"
#include "engine/render/thread/RenderThreadMain.h"
#include "engine/render/thread/RendererKindRegistry.h"
#include "engine/render/thread/RendererResourceKinds.h"
#include "engine/render/thread/RendererStart.h"

namespace qv {

namespace {

bool g_inlineStarted = false;

// Built on the first call and kept afterwards, so that start and stop reach the same object.
CEngineMaterialEffects& MaterialEffects() {
  static CEngineMaterialEffects effects;
  return effects;
}

}  // namespace

bool StartInlineRenderServices(const RendererRequest& request, DeviceSettings& settingsOut,
                               const char** missingMaterial) {
  if (missingMaterial != nullptr) *missingMaterial = nullptr;
  if (g_inlineStarted || IsRendererStarted()) return false;
  AddRendererLoaders();
  if (!CreateRenderDeviceAndKinds(request, settingsOut)) {
    RemoveRendererLoaders();
    return false;
  }
  StartRenderServices(false);
  const char* missing = MaterialEffects().Load(GetSystemResources().GetLoadWaitLimitMs());
  // A missing material is only reported to the caller: the start still succeeds and must be
  // stopped as usual.
  if (missingMaterial != nullptr) *missingMaterial = missing;
  g_inlineStarted = true;
  return true;
}

void StopInlineRenderServices() {
  if (!g_inlineStarted) return;
  g_inlineStarted = false;
  MaterialEffects().Release();
  IRenderServiceSteps& steps = GetRenderServiceSteps();
  StopRenderServices();
  RemoveRendererLoaders();
  RemoveRendererTypes(kRendererDeviceTypeOrder);
  steps.ReleaseDeviceUnreported();
  steps.ClearNamedInstances();
  steps.EndStateMachineDevice();
  steps.ForgetUIRenderer();
}

}  // namespace qv
