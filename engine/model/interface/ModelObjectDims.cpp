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
  const Vec3 halfExtents{extent.x * scale, extent.y * scale, extent.z * scale};
  // Unchanged extents are not reported again.
  const Vec3& current = instance->GetHalfExtents();
  if (current.x == halfExtents.x && current.y == halfExtents.y && current.z == halfExtents.z) return;
  instance->SetExtents(halfExtents);
}

}  // namespace qv
