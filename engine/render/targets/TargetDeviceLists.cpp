#include "engine/render/targets/TargetDeviceLists.h"

#include "engine/render/device/DeviceResourceLists.h"
#include "engine/render/targets/TargetTexture.h"

namespace qv {

void InstallTargetTextureResetHandlers() {
  DeviceResourceHandlers handlers;
  handlers.release = &ReleaseTargetTextures;
  handlers.restore = &RecreateTargetTextures;
  SetDeviceResourceHandlers(DeviceResourceList::kTargetTextures, handlers);
}

}  // namespace qv
