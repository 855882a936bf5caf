/*
 * Registers one release and one restore function for the target textures with the device's reset
 * lists.
 */
#include "engine/render/targets/TargetDeviceLists.h"

#include "engine/render/device/DeviceResourceLists.h"
#include "engine/render/targets/RenderTargetSet.h"
#include "engine/render/targets/TargetTexture.h"

namespace qv {

namespace {

void ReleaseForReset() {
  // Bindings are forgotten first, while the textures behind them still have their resources.
  CRenderTargetSet::ForgetBindingsForReset();
  ReleaseTargetTextures();
}

}  // namespace

void InstallTargetTextureResetHandlers() {
  DeviceResourceHandlers handlers;
  handlers.release = &ReleaseForReset;
  handlers.restore = &RecreateTargetTextures;
  SetDeviceResourceHandlers(DeviceResourceList::kTargetTextures, handlers);
}

}  // namespace qv
