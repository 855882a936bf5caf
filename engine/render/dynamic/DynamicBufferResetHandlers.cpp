/*
 * Adapts the process-wide buffer manager to the plain function pointers that the device's reset
 * list takes: one wrapper drops the buffers, the other makes them again and reports failure on the
 * console.
 */
#include "engine/render/dynamic/DynamicBufferResetHandlers.h"

#include "engine/render/device/DeviceResourceLists.h"
#include "engine/render/dynamic/DynamicBufferManager.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {
namespace {

void ReleaseDynamicBuffers() { GetDynamicBufferManager().ReleaseAll(); }

bool RestoreDynamicBuffers() {
  if (GetDynamicBufferManager().Create()) return true;
  GetConsoleRepository().Print(
      kConsoleColourWarning, 0,
      "[render] the dynamic vertex and index buffers could not be made again after a "
      "device reset; custom draws are refused until the next reset\n");
  // Create leaves nothing behind when it fails, so no clean-up is needed before handing the
  // failure back.
  return false;
}

}  // namespace

void InstallDynamicBufferResetHandlers() {
  SetDeviceResourceHandlers(DeviceResourceList::kDynamicBuffers,
                            DeviceResourceHandlers{&ReleaseDynamicBuffers, &RestoreDynamicBuffers});
}

}  // namespace qv
