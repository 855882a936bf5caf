#include "engine/model/instance/ModelInstance.h"

#include "engine/render/object/RenderObject.h"

namespace qv {

void CModelInstance::SetRenderVariant(uint16_t variant) {
  if (variant == renderVariant_) return;
  renderVariant_ = variant;
  Notify(kChangeAppearance);
  if (renderObject != nullptr) renderObject->SetRenderVariant(variant);
}

void CModelInstance::PushColour() {
  if (renderObject != nullptr) renderObject->SetColor(GetColor32());
}

void CModelInstance::PushPlacement() {
  if (renderObject != nullptr)
    renderObject->SetPlacement(RigidTransform(placement_.position, placement_.rotation));
}

void CModelInstance::SetColorRGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  CEngineObject::SetColorRGBA(r, g, b, a);
  PushColour();
}

void CModelInstance::SetColorRGB(uint8_t r, uint8_t g, uint8_t b) {
  CEngineObject::SetColorRGB(r, g, b);
  PushColour();
}

void CModelInstance::SetColor32(uint32_t argb) {
  CEngineObject::SetColor32(argb);
  PushColour();
}

void CModelInstance::SetColorR(uint8_t r) {
  CEngineObject::SetColorR(r);
  PushColour();
}

void CModelInstance::SetColorG(uint8_t g) {
  CEngineObject::SetColorG(g);
  PushColour();
}

void CModelInstance::SetColorB(uint8_t b) {
  CEngineObject::SetColorB(b);
  PushColour();
}

void CModelInstance::SetColorA(uint8_t a) {
  CEngineObject::SetColorA(a);
  PushColour();
}

void CModelInstance::SetPosition(const Vec3& position) {
  CEngineObject::SetPosition(position);
  PushPlacement();
}

void CModelInstance::SetRotation(const Quaternion& rotation) {
  CEngineObject::SetRotation(rotation);
  PushPlacement();
}

void CModelInstance::SetRotationSilent(const Quaternion& rotation) {
  CEngineObject::SetRotationSilent(rotation);
  PushPlacement();
}

void CModelInstance::SetScale(float scale) {
  CEngineObject::SetScale(scale);
  PushPlacement();
}

void CModelInstance::SetRigidTransform(const RigidTransform& transform) {
  CEngineObject::SetRigidTransform(transform);
  PushPlacement();
}

void CModelInstance::SetFlags(uint32_t engineFlags) {
  CEngineObject::SetFlags(engineFlags);
  if (renderObject != nullptr) renderObject->SetVisible((engineFlags_ & kEngineFlagVisible) != 0);
}

void CModelInstance::PreUpdate(uint32_t /*frameMs*/, ModelKeyStringCallback /*keyStringCallback*/) {}

void CModelInstance::Update(uint32_t /*frameMs*/) {}

void CModelInstance::GetBoneTransform(uint32_t /*bone*/, ScaledTransform& out, bool /*worldSpace*/) const {
  // No model, so every index is out of range.
  out.position = Vec3{};
  out.rotation = Quaternion{0.0f, 0.0f, 0.0f, 0.0f};
  out.scale = 0.0f;
}

void CModelInstance::GetSocketTransform(uint32_t /*socket*/, ScaledTransform& out,
                                        bool /*worldSpace*/) const {
  out.position = Vec3{};
  out.rotation = Quaternion{0.0f, 0.0f, 0.0f, 0.0f};
  out.scale = 1.0f;
}

}  // namespace qv
