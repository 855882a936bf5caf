/*
 * Turns a world model's description into a scene object embedded in a counted handle, then
 * forwards each change to that object as a ring command. The setters go through Post, which queues
 * one call on the scene object and kicks the queue at once. The count is a plain integer, so
 * AddRef and Release must stay on the posting thread. The last Release queues the deletion behind
 * the commands already posted.
 */
#include "engine/render/object/RenderObjectHandle.h"

#include <utility>

#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/resource/objres/CollisionElement.h"

namespace qv {

SceneWorldModelDescription DescribeWorldModel(const SceneObjectDesc& desc) {
  SceneWorldModelDescription description;
  description.transform = desc.transform;
  // Bytes {0x10, 0x20, 0x30, 0xFF} give 0xFF302010; the casts widen each byte before its shift, so
  // alpha never reaches a sign bit.
  description.colour = static_cast<uint32_t>(desc.colour[3]) << 24 | static_cast<uint32_t>(desc.colour[2]) << 16 |
                       static_cast<uint32_t>(desc.colour[1]) << 8 | desc.colour[0];
  description.placed = desc.enabled != 0;
  description.drawDistance = desc.value;
  description.lit = (desc.flags & 1u) != 0;
  // Bits 8 to 15 only, the cast drops the rest: the default flags 257 (0x101) give lit and draw
  // list 1.
  description.drawList = static_cast<uint8_t>(desc.flags >> 8);
  description.value = desc.kind;
  if (desc.element != nullptr) {
    description.localCentre = desc.element->boxCenter;
    description.localHalfExtents = desc.element->halfExtents;
  }
  return description;
}

template <typename Base, typename... Params, typename... Args>
void CWorldModelRenderObject::Post(void (Base::*executor)(Params...), Args&&... args) {
  CRenderCommandQueue& queue = GetRenderCommandQueue();
  // Base is deduced from the class that declares the executor, so one template serves executors of
  // different base classes.
  queue.PostCall(static_cast<Base*>(&scene_), executor, std::forward<Args>(args)...);
  queue.Kick();
}

CWorldModelRenderObject* CWorldModelRenderObject::Create(const SceneObjectDesc& desc) {
  return new CWorldModelRenderObject(DescribeWorldModel(desc));
}

void CWorldModelRenderObject::Release() {
  // Once the count reaches zero the caller must not touch the handle again, since the deletion may
  // already be running.
  if (--references_ != 0) return;
  // Earlier commands still name the scene object: the ring runs them before this one.
  CRenderCommandQueue& queue = GetRenderCommandQueue();
  queue.PostCall(&CWorldModelRenderObject::Destroy, this);
  queue.Kick();
}

void CWorldModelRenderObject::Destroy(CWorldModelRenderObject* handle) { delete handle; }

void CWorldModelRenderObject::SetPlacement(const RigidTransform& placement) {
  Post(&CSceneObject::SetRigidTransform, placement);
}

void CWorldModelRenderObject::SetVisible(bool visible) { Post(&CSceneObject::SetPlaced, visible); }

void CWorldModelRenderObject::SetColor(uint32_t argb) { Post(&CSceneObject::SetColorWord, argb); }

void CWorldModelRenderObject::SetSecondSwitch(bool on) { Post(&CSceneObject::SetDrawFlag, on ? 1u : 0u); }

void CWorldModelRenderObject::SetRenderMode(uint32_t mode) {
  // Only the low byte travels; the mode is not range-checked here.
  Post(&CSceneRenderable::SetSettingByte1, static_cast<uint8_t>(mode));
}

void CWorldModelRenderObject::SetRenderVariant(uint16_t variant) {
  Post(&CSceneObject::SetFlagField7, static_cast<uint32_t>(variant));
}

}  // namespace qv
