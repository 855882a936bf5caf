#include "engine/model/interface/ModelObjectDims.h"

#include "engine/model/instance/ModelInstance.h"

namespace qv {

void UpdateModelObjectDims(CEngineObject* object) {
  if (object == nullptr || object->GetKind() != kObjectKindModelInstance) return;
  auto* instance = static_cast<CModelInstance*>(object);
  if (instance->GetModelFile() == nullptr) return;
  // Handle 0 names the "base" animation, whose extent is the model's size.
  const Vec3 extent = instance->GetAnimationExtents(0);
  const float scale = instance->GetScale();
  instance->SetExtents(Vec3{extent.x * scale, extent.y * scale, extent.z * scale});
}

}  // namespace qv
