#include "engine/render/scene/SceneWorldModel.h"

namespace qv {

CSceneWorldModel::CSceneWorldModel(const SceneObjectDesc& desc)
    : desc_(desc),
      argb_(static_cast<uint32_t>(desc.colour[3]) << 24 | static_cast<uint32_t>(desc.colour[2]) << 16 |
            static_cast<uint32_t>(desc.colour[1]) << 8 | desc.colour[0]) {}

void CSceneWorldModel::SetPlacement(const RigidTransform& placement) {
  desc_.transform.position = placement.position;
  desc_.transform.rotation = placement.rotation;
  boundsDirty_ = true;
}

void CSceneWorldModel::SetFlag(uint32_t bit, bool on) {
  if (on) {
    flags_ |= bit;
  } else {
    flags_ &= ~bit;
  }
}

}  // namespace qv
