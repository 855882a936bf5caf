/*
 * Holds the state that the kinds of light share and the setters that change it. The constructor
 * copies the description and looks up the deferred material, but posts no link: each kind's
 * constructor does that last, once its own fields are set. Setters whose values play no part in
 * the bounds only store them, while SetRange also relinks.
 */
#include <cmath>

#include "engine/render/scene/SceneBoundsMath.h"
#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/scene/SceneEngineMaterial.h"
#include "engine/render/scene/SceneLights.h"

namespace qv {
namespace {

// For example, 1.5 becomes 1, 0.25 stays as it is and -2 becomes 0.
float ClampUnit(float value) {
  // NaN fails both tests and would pass a plain min/max through unchanged.
  if (!(value > 0.0f)) return 0.0f;
  return value < 1.0f ? value : 1.0f;
}

}  // namespace

// The specular word is unpacked with red first: 0x00FF8040 is stored as 0xFF, 0x80, 0x40, and its
// top byte is dropped.
CSceneLight::CSceneLight(uint8_t type, const char* materialFile, const SceneLightDescription& description)
    : CSceneObject(kSceneObjectKindLight, description),
      type_(type),
      sortKey_(description.sortKey),
      listSelector_(description.listSelector),
      shadowReceiver_(description.shadowReceiver),
      specular_{static_cast<uint8_t>(description.specularColour >> 16),
                static_cast<uint8_t>(description.specularColour >> 8),
                static_cast<uint8_t>(description.specularColour)},
      detail_{description.minimumDetailLevel, description.sectionShadowLevel, description.objectShadowLevel},
      unitValue_(ClampUnit(description.unitValue)),
      range_(description.range),
      intensityFade_{description.intensityFadeNear, description.intensityFadeFar},
      intensity_(description.intensity) {
  SetFlagBits(kSceneObjectLit, kSceneObjectLit);
  FindSceneEngineMaterial(materialFile, material_);
}

CSceneLight::~CSceneLight() = default;

void CSceneLight::SetColor(uint8_t red, uint8_t green, uint8_t blue) {
  unreadColour_[0] = red;
  unreadColour_[1] = green;
  unreadColour_[2] = blue;
}

void CSceneLight::SetSecondColor(uint8_t red, uint8_t green, uint8_t blue) {
  specular_[0] = red;
  specular_[1] = green;
  specular_[2] = blue;
}

// Narrowing wraps rather than clamps: 0x102 is stored as 2.
void CSceneLight::SetSettingBytes(uint32_t minimumDetail, uint32_t sectionShadow, uint32_t objectShadow) {
  detail_[0] = static_cast<uint8_t>(minimumDetail);
  detail_[1] = static_cast<uint8_t>(sectionShadow);
  detail_[2] = static_cast<uint8_t>(objectShadow);
}

void CSceneLight::SetFloatPair(float nearDistance, float farDistance) {
  intensityFade_[0] = nearDistance;
  intensityFade_[1] = farDistance;
}

void CSceneLight::SetUnitValue(float value) { unitValue_ = ClampUnit(value); }

void CSceneLight::SetRange(float range) {
  range_ = range;
  Relink();
}

// The absolute value keeps the radius from going negative: range 10 at scale -2 gives 20.
void CSceneLight::StoreRangeSphere() { StoreSphereBounds(transform_.position, std::fabs(range_ * transform_.scale)); }

}  // namespace qv
