#include <cstring>

#include "engine/render/shader/GlobalShaderConstant.h"
#include "engine/render/system/SystemResources.h"
#include "engine/render/view/RenderStateMachine.h"

namespace qv {

void SetGlobalTextureConstant(devicekit::IBaseTexture* texture, CGlobalShaderConstant& constant) {
  // Only a texture constant holds a texture pointer; another type's value would be overrun.
  if (constant.GetType() != GlobalConstantType::kTexture) return;
  devicekit::IBaseTexture* value = GetSystemResources().TextureOrDefault(texture);
  std::memcpy(constant.GetValue(), &value, sizeof value);
  constant.Commit(sizeof value);
}

}  // namespace qv
