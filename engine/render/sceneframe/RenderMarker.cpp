/*
 * Sends a named group to the device for the life of a C++ scope, counts it and can echo it to the
 * console; the constructor records whether a begin reached the device, and the destructor sends an
 * end only in that case.
 */
#include "engine/render/sceneframe/RenderMarker.h"

#include "engine/render/device/RenderDevice.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

CRenderConsoleVarBool g_logMarkers("Render.Debug.LogMarkers", false,
                                   "When enabled, every scene pass marker is printed to the console.");

constexpr uint32_t kMarkerColour = 0xff9f9f9fu;

uint64_t g_opened = 0;

}  // namespace

CRenderConsoleVarBool& GetLogMarkersConsoleVar() { return g_logMarkers; }

uint64_t GetRenderMarkerCount() { return g_opened; }

CRenderMarker::CRenderMarker(const char* name) {
  ++g_opened;
  if (g_logMarkers.GetRender()) GetConsoleRepository().Print(kMarkerColour, 0, "[render] begin %s\n", name);
  devicekit::IDevice* device = GetRenderDevice().GetDevice();
  if (device == nullptr) return;
  device->BeginMarker(name);
  // Without this flag, a scope opened while there was no device would send an unmatched end if one
  // appeared before it closed.
  open_ = true;
}

CRenderMarker::~CRenderMarker() {
  if (g_logMarkers.GetRender()) GetConsoleRepository().Print(kMarkerColour, 0, "[render] end\n");
  if (!open_) return;
  // The device may have gone during the group (a reset releases it): nothing to close then.
  devicekit::IDevice* device = GetRenderDevice().GetDevice();
  if (device != nullptr) device->EndMarker();
}

}  // namespace qv
