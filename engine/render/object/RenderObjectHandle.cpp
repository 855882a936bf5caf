#include "engine/render/object/RenderObjectHandle.h"

#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/scene/SceneWorldModel.h"

namespace qv {

CWorldModelRenderObject* CWorldModelRenderObject::Create(CRenderCommandQueue& queue, const SceneObjectDesc& desc) {
  auto* handle = new CWorldModelRenderObject(queue);
  queue.PostCall(handle, &CWorldModelRenderObject::MakeScene, desc);
  queue.Kick();
  return handle;
}

void CWorldModelRenderObject::Release() {
  if (--references_ != 0) return;
  // The render thread frees the handle after the scene object: earlier commands still name it.
  queue_.PostCall(this, &CWorldModelRenderObject::DestroyScene);
  queue_.Kick();
}

void CWorldModelRenderObject::SetPlacement(const RigidTransform& placement) {
  queue_.PostCall(this, &CWorldModelRenderObject::PlaceScene, placement);
  queue_.Kick();
}

void CWorldModelRenderObject::SetVisible(bool visible) {
  queue_.PostCall(this, &CWorldModelRenderObject::FlagScene, kSceneFlagVisible, visible);
  queue_.Kick();
}

void CWorldModelRenderObject::SetSecondSwitch(bool on) {
  queue_.PostCall(this, &CWorldModelRenderObject::FlagScene, kSceneFlagSecondSwitch, on);
  queue_.Kick();
}

void CWorldModelRenderObject::SetColor(uint32_t argb) {
  queue_.PostCall(this, &CWorldModelRenderObject::ColourScene, argb);
  queue_.Kick();
}

void CWorldModelRenderObject::SetRenderMode(uint32_t mode) {
  queue_.PostCall(this, &CWorldModelRenderObject::ModeScene, static_cast<uint8_t>(mode));
  queue_.Kick();
}

void CWorldModelRenderObject::SetRenderVariant(uint16_t variant) {
  queue_.PostCall(this, &CWorldModelRenderObject::VariantScene, variant);
  queue_.Kick();
}

void CWorldModelRenderObject::MakeScene(SceneObjectDesc desc) { scene_ = new CSceneWorldModel(desc); }

void CWorldModelRenderObject::DestroyScene() {
  delete scene_;
  delete this;
}

void CWorldModelRenderObject::PlaceScene(RigidTransform placement) {
  if (scene_ != nullptr) scene_->SetPlacement(placement);
}

void CWorldModelRenderObject::FlagScene(uint32_t bit, bool on) {
  if (scene_ != nullptr) scene_->SetFlag(bit, on);
}

void CWorldModelRenderObject::ColourScene(uint32_t argb) {
  if (scene_ != nullptr) scene_->SetColor(argb);
}

void CWorldModelRenderObject::ModeScene(uint8_t mode) {
  if (scene_ != nullptr) scene_->SetRenderMode(mode);
}

void CWorldModelRenderObject::VariantScene(uint16_t variant) {
  if (scene_ != nullptr) scene_->SetRenderVariant(variant);
}

}  // namespace qv
