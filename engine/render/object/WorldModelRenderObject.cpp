/*
 * Builds a world model's scene object inside a renderable handle and places that handle in the
 * caller's holder. DescribeWorldModel first translates the description, and Create passes the
 * result to the constructor.
 */
#include "engine/render/object/WorldModelRenderObject.h"

#include "engine/resource/objres/CollisionElement.h"

namespace qv {

SceneWorldModelDescription DescribeWorldModel(const SceneObjectDesc& desc) {
  SceneWorldModelDescription description;
  description.transform = desc.transform;
  description.colour = static_cast<uint32_t>(desc.colour[3]) << 24 | static_cast<uint32_t>(desc.colour[2]) << 16 |
                       static_cast<uint32_t>(desc.colour[1]) << 8 | desc.colour[0];
  description.placed = desc.enabled != 0;
  description.drawDistance = desc.value;
  description.lit = (desc.flags & 1u) != 0;
  description.drawList = static_cast<uint8_t>(desc.flags >> 8);
  description.value = desc.kind;
  // Without an element the box keeps the description's own defaults.
  if (desc.element != nullptr) {
    description.localCentre = desc.element->boxCenter;
    description.localHalfExtents = desc.element->halfExtents;
  }
  return description;
}

void CWorldModelRenderObject::Create(const SceneObjectDesc& desc, CSceneRenderableHandle*& holder) {
  // The cast to the base handle gives the assignment the same pointer type as the holder.
  RefPtrAssignScene(holder, static_cast<CSceneRenderableHandle*>(new CWorldModelRenderObject(DescribeWorldModel(desc))));
}

}  // namespace qv
