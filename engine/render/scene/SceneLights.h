// The lights of the scene: CSceneLight and its five kinds. A light keeps what the deferred light
// passes and the shadow code read (colour and intensity, range, fade distances, detail and shadow
// bytes, the kind's own sizes and textures) and the material of its deferred pass, which each
// kind sets to its own engine material at construction.
//
// Bounds: point, spot and cube lights are spheres of radius range x scale around the position; a
// directional (box) light is a box that starts at the light and runs its length along the third
// axis, size.x and size.y being half widths; a static light volume is a box centred on the light.
//
// Threads: as every scene object (SceneObject.h). Texture setters run on the render thread (a
// movie texture opens there).
#pragma once

#include <cstdint>

#include "engine/render/material/Material.h"
#include "engine/render/params/ParameterValue.h"
#include "engine/render/params/RenderRef.h"
#include "engine/render/scene/SceneObject.h"
#include "engine/resource/core/ResourceHandle.h"

namespace qv {

struct SceneLightDescription;
struct ScenePointLightDescription;
struct SceneSpotProjectorDescription;
struct SceneCubeProjectorDescription;
struct SceneDirectionalLightDescription;
struct SceneStaticLightVolumeDescription;

// Light types.
inline constexpr uint8_t kSceneLightPoint = 0;
inline constexpr uint8_t kSceneLightDirectional = 1;
inline constexpr uint8_t kSceneLightSpotProjector = 2;
inline constexpr uint8_t kSceneLightCubeProjector = 3;
inline constexpr uint8_t kSceneLightStaticVolume = 4;

class CSceneLight : public CSceneObject, public IMaterialObject {
 public:
  ~CSceneLight() override;

  // ---- IMaterialObject (the deferred pass applies the light's material to it).
  // Lights carry no parameter overrides.
  const CParameterOverrideList* GetMaterialOverrides() const override { return nullptr; }
  // Texture animations on the light count from its creation.
  uint32_t GetTimeBaseMs() const override { return creationStamp_; }

  uint8_t GetLightType() const { return type_; }
  uint8_t GetSortKey() const { return sortKey_; }
  uint8_t GetListSelector() const { return listSelector_; }
  uint8_t GetShadowReceiver() const { return shadowReceiver_; }
  const uint8_t* GetUnreadColour() const { return unreadColour_; }  // red, green, blue
  const uint8_t* GetSpecularColour() const { return specular_; }    // red, green, blue
  uint8_t GetMinimumDetailLevel() const { return detail_[0]; }
  uint8_t GetSectionShadowLevel() const { return detail_[1]; }
  uint8_t GetObjectShadowLevel() const { return detail_[2]; }
  float GetUnitValue() const { return unitValue_; }
  float GetRange() const { return range_; }
  float GetIntensityFadeNear() const { return intensityFade_[0]; }
  float GetIntensityFadeFar() const { return intensityFade_[1]; }
  float GetIntensity() const { return intensity_; }
  ResourceHandle* GetMaterial() const { return material_.Get(); }

  // ---- Executors (render thread).
  void SetSettingByte1(uint8_t sortKey) { sortKey_ = sortKey; }
  void SetSettingByte2(uint8_t listSelector) { listSelector_ = listSelector; }
  void SetSettingByte3(uint8_t shadowReceiver) { shadowReceiver_ = shadowReceiver; }
  // The deferred pass's material (null: none).
  void SetMaterial(const TRenderRef<ResourceHandle>& material) { material_.Assign(material.Get()); }
  // The three colour bytes no pass reads. (The light's colour is the object's colour word, which
  // CSceneObject::SetColor sets; this one hides it for calls made through a light.)
  void SetColor(uint8_t red, uint8_t green, uint8_t blue);
  void SetSecondColor(uint8_t red, uint8_t green, uint8_t blue);
  // Minimum light detail level, section shadow level, object shadow level (low bytes kept).
  void SetSettingBytes(uint32_t minimumDetail, uint32_t sectionShadow, uint32_t objectShadow);
  // The intensity fade distances.
  void SetFloatPair(float nearDistance, float farDistance);
  // The intensity.
  void SetFloat(float intensity) { intensity_ = intensity; }
  // Clamped to 0..1; NaN becomes 0.
  void SetUnitValue(float value);
  void SetRange(float range);

 protected:
  // `materialFile`: the kind's engine material, by file name.
  CSceneLight(uint8_t type, const char* materialFile, const SceneLightDescription& description);
  // The sphere of the point, spot and cube lights.
  void StoreRangeSphere();

 private:
  uint8_t type_;
  uint8_t sortKey_;
  uint8_t listSelector_;
  uint8_t shadowReceiver_;
  uint8_t unreadColour_[3] = {255, 255, 255};
  uint8_t specular_[3];
  uint8_t detail_[3];
  float unitValue_ = 0.0f;
  float range_;
  float intensityFade_[2];
  float intensity_;
  ResourceHandleRef material_;
};

class CScenePointLight : public CSceneLight {
 public:
  explicit CScenePointLight(const ScenePointLightDescription& description);
  void UpdateBounds() override { StoreRangeSphere(); }
};

class CSceneSpotProjector : public CSceneLight {
 public:
  explicit CSceneSpotProjector(const SceneSpotProjectorDescription& description);
  ~CSceneSpotProjector() override;
  void UpdateBounds() override { StoreRangeSphere(); }

  void SetShadowFadePair(float nearDistance, float farDistance);
  void SetProjectionPair(float angle0, float angle1);
  void SetProjectionFloat(float nearDistance) { nearDistance_ = nearDistance; }
  // The projected texture by name (cleared for a name no texture answers to).
  void SetTexture(const char* name) { texture_.SetTextureName(name, 0); }

  float GetShadowFadeNear() const { return shadowFade_[0]; }
  float GetShadowFadeFar() const { return shadowFade_[1]; }
  const float* GetConeAngles() const { return coneAngles_; }
  float GetNearDistance() const { return nearDistance_; }
  const CParameterValue& GetTexture() const { return texture_; }

 private:
  float shadowFade_[2];
  CParameterValue texture_;
  float coneAngles_[2];
  float nearDistance_;
};

class CSceneCubeProjector : public CSceneLight {
 public:
  explicit CSceneCubeProjector(const SceneCubeProjectorDescription& description);
  ~CSceneCubeProjector() override;
  void UpdateBounds() override { StoreRangeSphere(); }

  void SetTexture(const char* name) { texture_.SetTextureName(name, 0); }
  const CParameterValue& GetTexture() const { return texture_; }

 private:
  CParameterValue texture_;
};

class CSceneDirectionalLight : public CSceneLight {
 public:
  explicit CSceneDirectionalLight(const SceneDirectionalLightDescription& description);
  ~CSceneDirectionalLight() override;
  // e = (size.x s, size.y s, size.z s / 2); centre = position + axis 2 x size.z s / 2; h = |M| e.
  void UpdateBounds() override;

  // Half width, half height, length; relinks.
  void SetBoxSize(const Vec3& size);
  void SetVector(const Vec3& vector) { vector_ = vector; }
  // The shadow fade distances (the light's own intensity fade is CSceneLight::SetFloatPair).
  void SetFloatPair(float nearDistance, float farDistance);
  // The projection and attenuation textures by name.
  void SetTexture0(const char* name) { textures_[0].SetTextureName(name, 0); }
  void SetTexture1(const char* name) { textures_[1].SetTextureName(name, 0); }

  const Vec3& GetBoxSize() const { return boxSize_; }
  const Vec3& GetVector() const { return vector_; }
  float GetShadowFadeNear() const { return shadowFade_[0]; }
  float GetShadowFadeFar() const { return shadowFade_[1]; }
  const CParameterValue& GetTexture(uint32_t index) const { return textures_[index < 2 ? index : 1]; }

 private:
  CParameterValue textures_[2];
  float shadowFade_[2];
  Vec3 boxSize_;
  Vec3 vector_;
};

class CSceneStaticLightVolume : public CSceneLight {
 public:
  explicit CSceneStaticLightVolume(const SceneStaticLightVolumeDescription& description);
  ~CSceneStaticLightVolume() override;
  // h = scale x |M| half size; the box position - h to position + h.
  void UpdateBounds() override;

  void SetHalfSize(const Vec3& halfSize);
  // The negative, positive and colour volume textures by name.
  void SetTexture0(const char* name) { textures_[0].SetTextureName(name, 0); }
  void SetTexture1(const char* name) { textures_[1].SetTextureName(name, 0); }
  void SetTexture2(const char* name) { textures_[2].SetTextureName(name, 0); }

  const Vec3& GetHalfSize() const { return halfSize_; }
  const CParameterValue& GetTexture(uint32_t index) const { return textures_[index < 3 ? index : 2]; }

 private:
  CParameterValue textures_[3];
  Vec3 halfSize_;
};

}  // namespace qv
