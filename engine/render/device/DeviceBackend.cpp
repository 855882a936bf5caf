/*
 * Holds the process's choice of device back-end and turns it into a factory. The choice and the
 * optional null script are globals that the two setters change only while no render device exists.
 * Each setter releases the adapter list, because that list keeps the factory of the previous
 * choice. CreateDeviceFactory reads the globals afresh at each call, so a change takes effect with
 * the next factory.
 */
#include "engine/render/device/DeviceBackend.h"

#include <SDL2/SDL.h>

#include <cstring>
#include <optional>
#include <string>

#include "engine/render/device/AdapterList.h"
#include "engine/render/device/GlDeviceBackend.h"
#include "engine/render/device/RenderDevice.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

DeviceBackendKind g_kind = DeviceBackendKind::kAutomatic;
// The script of the null back-end when a test chose it; the default script otherwise.
std::optional<devicekit::null::NullScript> g_nullScript;

devicekit::IFactory* CreateNullFactory() {
  return g_nullScript ? devicekit::null::CreateFactory(*g_nullScript) : devicekit::null::CreateFactory();
}

}  // namespace

bool UseDeviceBackend(DeviceBackendKind kind) {
  if (GetRenderDevice().GetDevice() != nullptr) return false;
  // The next adapter list is made from the new choice.
  GetAdapterList().Release();
  g_kind = kind;
  // Drops a script left by an earlier UseNullDeviceBackend, so a null factory made as the
  // automatic fallback runs the default script.
  g_nullScript.reset();
  return true;
}

bool UseNullDeviceBackend(const devicekit::null::NullScript& script) {
  if (GetRenderDevice().GetDevice() != nullptr) return false;
  GetAdapterList().Release();
  g_kind = DeviceBackendKind::kNull;
  g_nullScript = script;
  return true;
}

DeviceBackendKind GetDeviceBackendKind() { return g_kind; }

devicekit::IFactory* CreateDeviceFactory(bool headless) {
  if (g_kind == DeviceBackendKind::kNull) return CreateNullFactory();
  std::string error;
  devicekit::IFactory* factory = CreateGlDeviceFactory(headless, &error);
  // A GL failure ends here with null only for kGl; kAutomatic goes on to the null factory below.
  if (factory != nullptr || g_kind == DeviceBackendKind::kGl) {
    if (factory == nullptr)
      GetConsoleRepository().Print(kConsoleColourWarning, 0, "[render] the GL device cannot start: %s\n",
                                   error.c_str());
    return factory;
  }
  GetConsoleRepository().Print(kConsoleColourWarning, 0,
                               "[render] the GL device cannot start (%s); the null device runs instead and "
                               "draws nothing\n",
                               error.c_str());
  return CreateNullFactory();
}

devicekit::null::INullControl* GetNullDeviceControl() {
  // Looks at the list as it stands and does not build it, so the result is null until
  // EnsureCreated has succeeded.
  devicekit::IFactory* factory = GetAdapterList().GetFactory();
  return factory != nullptr ? devicekit::null::GetControl(factory) : nullptr;
}

bool DeviceRunsHeadless() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return true;
  const char* driver = SDL_GetCurrentVideoDriver();
  // These two drivers count as started video but open no visible window, so the driver's name has
  // to be compared as well.
  return driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

}  // namespace qv
