/*
 * Carries light changes from the game thread to the embedded scene light: each setter posts one
 * command naming the scene method the render thread will run. The shared setters work on every
 * kind of light, and the derived handles add those that need their own scene type. Each derived
 * constructor passes the address of its own scene object to the base, which is how the shared code
 * reaches it. Names and materials need special wrappers, as their commands run after the setter
 * has returned.
 */
#include "engine/render/handles/SceneLightHandles.h"

#include "engine/render/params/RenderRef.h"
#include "engine/resource/core/ResourceHandle.h"

namespace qv {

// Read straight from the scene object on the calling thread, not through the ring. The downcast in
// GetLight holds because the constructor accepts only a CSceneLight.
uint8_t CSceneLightHandle::GetType() const { return GetLight().GetLightType(); }

void CSceneLightHandle::SetRange(float range) { Post(&CSceneLight::SetRange, range); }

void CSceneLightHandle::SetFloatPair(float nearDistance, float farDistance) {
  Post(&CSceneLight::SetFloatPair, nearDistance, farDistance);
}

// Overrides the base handle's setter so that the command names CSceneLight::SetColor rather than
// CSceneObject::SetColor; the object's colour word is left to SetTagWord.
void CSceneLightHandle::SetColor(uint8_t red, uint8_t green, uint8_t blue) {
  Post(&CSceneLight::SetColor, red, green, blue);
}

void CSceneLightHandle::SetSecondColor(uint8_t red, uint8_t green, uint8_t blue) {
  Post(&CSceneLight::SetSecondColor, red, green, blue);
}

// One command carries all three levels, so no other command can run between their changes.
void CSceneLightHandle::SetSettingBytes(uint32_t minimumDetail, uint32_t sectionShadow, uint32_t objectShadow) {
  Post(&CSceneLight::SetSettingBytes, minimumDetail, sectionShadow, objectShadow);
}

void CSceneLightHandle::SetFloat(float intensity) { Post(&CSceneLight::SetFloat, intensity); }

void CSceneLightHandle::SetSettingByte1(uint8_t value) { Post(&CSceneLight::SetSettingByte1, value); }

void CSceneLightHandle::SetSettingByte3(uint8_t value) { Post(&CSceneLight::SetSettingByte3, value); }

void CSceneLightHandle::SetMaterial(ResourceHandle* material) {
  // The reference travels inside the command, so the caller may drop its own as soon as this
  // returns, even if the command has not run yet.
  Post(&CSceneLight::SetMaterial, TRenderRef<ResourceHandle>(material));
}

// The value is posted as given; this side applies no 0..1 limit.
void CSceneLightHandle::SetUnitValue(float value) { Post(&CSceneLight::SetUnitValue, value); }

// ---- Point light.

CScenePointLightHandle::CScenePointLightHandle(const ScenePointLightDescription& description)
    : CSceneLightHandle(&scene_), scene_(description) {}

// ---- Spot projector.

CSceneSpotProjectorHandle::CSceneSpotProjectorHandle(const SceneSpotProjectorDescription& description)
    : CSceneLightHandle(&scene_), scene_(description) {}

void CSceneSpotProjectorHandle::SetTexture(const char* name) {
  // RingText marks the name as text to copy. A bare pointer would be followed only when the
  // command runs, by which time the caller's buffer may be gone.
  Post(&CSceneSpotProjector::SetTexture, RingText{name});
}

void CSceneSpotProjectorHandle::SetProjectionPair(float angle0, float angle1) {
  Post(&CSceneSpotProjector::SetProjectionPair, angle0, angle1);
}

void CSceneSpotProjectorHandle::SetProjectionFloat(float nearDistance) {
  Post(&CSceneSpotProjector::SetProjectionFloat, nearDistance);
}

void CSceneSpotProjectorHandle::SetShadowFadePair(float nearDistance, float farDistance) {
  Post(&CSceneSpotProjector::SetShadowFadePair, nearDistance, farDistance);
}

// ---- Cube projector.

CSceneCubeProjectorHandle::CSceneCubeProjectorHandle(const SceneCubeProjectorDescription& description)
    : CSceneLightHandle(&scene_), scene_(description) {}

void CSceneCubeProjectorHandle::SetTexture(const char* name) {
  Post(&CSceneCubeProjector::SetTexture, RingText{name});
}

// ---- Directional light.

CSceneDirectionalLightHandle::CSceneDirectionalLightHandle(const SceneDirectionalLightDescription& description)
    : CSceneLightHandle(&scene_), scene_(description) {}

void CSceneDirectionalLightHandle::SetBoxSize(const Vec3& size) { Post(&CSceneDirectionalLight::SetBoxSize, size); }

void CSceneDirectionalLightHandle::SetVector(const Vec3& vector) { Post(&CSceneDirectionalLight::SetVector, vector); }

void CSceneDirectionalLightHandle::SetShadowFadePair(float nearDistance, float farDistance) {
  // The scene method's name differs from the handle's. SetShadowFadePair(50, 80) ends in
  // CSceneDirectionalLight::SetFloatPair(50, 80), while the inherited SetFloatPair posts
  // CSceneLight::SetFloatPair for the intensity fade. Swapping the two class names here would
  // change the wrong pair.
  Post(&CSceneDirectionalLight::SetFloatPair, nearDistance, farDistance);
}

// Slot 1 is the attenuation texture and slot 0 the projection texture.
void CSceneDirectionalLightHandle::SetTexture1(const char* name) {
  Post(&CSceneDirectionalLight::SetTexture1, RingText{name});
}

void CSceneDirectionalLightHandle::SetTexture0(const char* name) {
  Post(&CSceneDirectionalLight::SetTexture0, RingText{name});
}

// ---- Static light volume.

CSceneStaticLightVolumeHandle::CSceneStaticLightVolumeHandle(const SceneStaticLightVolumeDescription& description)
    : CSceneLightHandle(&scene_), scene_(description) {}

// Slots 0, 1 and 2 hold the negative, positive and colour volumes. Each is posted by itself, so
// changing the whole set takes three calls.
void CSceneStaticLightVolumeHandle::SetTexture0(const char* name) {
  Post(&CSceneStaticLightVolume::SetTexture0, RingText{name});
}

void CSceneStaticLightVolumeHandle::SetTexture1(const char* name) {
  Post(&CSceneStaticLightVolume::SetTexture1, RingText{name});
}

void CSceneStaticLightVolumeHandle::SetTexture2(const char* name) {
  Post(&CSceneStaticLightVolume::SetTexture2, RingText{name});
}

void CSceneStaticLightVolumeHandle::SetHalfSize(const Vec3& halfSize) {
  Post(&CSceneStaticLightVolume::SetHalfSize, halfSize);
}

}  // namespace qv
