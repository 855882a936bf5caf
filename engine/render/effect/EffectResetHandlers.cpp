#include "engine/render/effect/EffectResetHandlers.h"

#include "engine/render/device/DeviceResourceLists.h"
#include "engine/render/effect/ShaderEffect.h"

namespace qv {

namespace {

void LoseEffects() { GetShaderEffectPool().OnLostDevice(); }

// Each effect that could not be restored has told which it was.
bool RestoreEffects() { return GetShaderEffectPool().OnResetDevice(); }

}  // namespace

void InstallEffectResetHandlers() {
  SetDeviceResourceHandlers(DeviceResourceList::kEffects, DeviceResourceHandlers{&LoseEffects, &RestoreEffects});
}

}  // namespace qv
