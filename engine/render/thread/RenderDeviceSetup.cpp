// The device side of the renderer's start and reset: the windowed choice, the renderer settings'
// defaults in the client's console values, and the device with its two kinds.
#include "engine/render/settings/RendererClientValues.h"
#include "engine/render/thread/FxoResourceType.h"
#include "engine/render/thread/RenderConsoleSettings.h"
#include "engine/render/thread/RenderServiceSteps.h"
#include "engine/render/thread/RenderStepLog.h"
#include "engine/render/thread/RendererKindRegistry.h"
#include "engine/render/thread/RendererStart.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

struct SettingDefault {
  const char* name;
  const char* text;
};

// Written only where the client has no value, so a player's own choice stays.
constexpr SettingDefault kSettingDefaults[] = {
    {"TextureLOD", "1"},
    {"ShadowMapSize", "1024"},
    {"DrawShadows", "1"},
};

// Runs at each device creation but fills gaps only: with "ShadowMapSize" already at 2048, that
// value stays and the other absent settings get their defaults.
void SetMissingSettings() {
  IRendererClientValues& values = GetRendererClientValues();
  for (const SettingDefault& setting : kSettingDefaults) {
    if (!values.HasValue(setting.name)) values.SetValueString(setting.name, setting.text);
  }
}

}  // namespace

bool ChooseWindowed() {
  IRendererClientValues& values = GetRendererClientValues();
  // The client's value wins whenever it exists: a true "Fullscreen" answers false here even if the
  // "Windowed" variable is set.
  if (values.HasValue("Fullscreen")) return !values.IsValueTrue("Fullscreen");
  return GetWindowedConsoleVar().GetRender();
}

bool CreateRenderDeviceAndKinds(const RendererRequest& request, DeviceSettings& settingsOut) {
  const bool windowed = ChooseWindowed();
  // Done before the device is created, so the defaults are already in the client's values when the
  // creation steps run.
  SetMissingSettings();
  IRenderServiceSteps& steps = GetRenderServiceSteps();
  if (!steps.CreateDevice(request, windowed, settingsOut)) {
    GetConsoleRepository().Print(kConsoleColourWarning, 0,
                                 "[render] the device could not be created; the renderer does not start\n");
    return false;
  }
  // The two types are registered only after the device exists, so a refused device leaves neither
  // behind.
  AddRendererType("tex", steps.CreateResourceType("tex"));
  AddRendererType(kFxoTypeName, CreateFxoResourceType());
  return true;
}

bool CreateRenderDevice(const RendererRequest& request, DeviceSettings& settingsOut) {
  if (!CreateRenderDeviceAndKinds(request, settingsOut)) return false;
  // A movie manager that fails to start is reported, but the device stays and the call still
  // answers true.
  if (!GetRenderServiceSteps().StartMovieManager()) ReportFailedRenderStep("the movie manager");
  return true;
}

// Reads the windowed choice afresh, so a changed setting takes effect here; the missing defaults
// are not written again, and the registered types stay as they are.
bool ResetRenderer(const RendererRequest& request, DeviceSettings& settingsOut) {
  const bool windowed = ChooseWindowed();
  IRenderServiceSteps& steps = GetRenderServiceSteps();
  steps.ReleaseResetResources();
  // On refusal the resources released above are not restored, so the caller must not go on drawing
  // as if the reset had worked.
  if (!steps.ResetDevice(request, windowed, settingsOut)) return false;
  steps.RestoreResetResources();
  return true;
}

}  // namespace qv
