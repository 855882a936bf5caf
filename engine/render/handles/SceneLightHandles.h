// The light handles: CSceneLightHandle (the operations every light has) and one class per kind
// of light, each embedding its scene object (SceneLights.h). Texture setters copy the name into
// the command (inline in the ring), so the caller's text may go as soon as the setter returns.
//
// Two operations keep a light's meaning where a base operation of the same form exists:
// - SetColor through a light handle sets the light's three colour bytes that no pass reads (as
//   the scene light's own SetColor does); the light's colour is the object's colour word, set
//   whole with SetTagWord and its alpha with SetAlpha.
// - The directional light's shadow fade distances are SetShadowFadePair (as on the spot
//   projector), so SetFloatPair keeps setting its intensity fade distances as on every light.
//
// Threads: as every handle (SceneObjectHandle.h): the ring's producer (game thread).
#pragma once

#include <cstdint>

#include "engine/render/handles/SceneObjectHandle.h"
#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/scene/SceneLights.h"

namespace qv {

class ResourceHandle;

class CSceneLightHandle : public CSceneObjectHandle {
 public:
  // The light type (0 point, 1 directional, 2 spot, 3 cube, 4 static light volume).
  uint8_t GetType() const override;
  virtual void SetRange(float range);
  // The intensity fade distances.
  virtual void SetFloatPair(float nearDistance, float farDistance);
  void SetColor(uint8_t red, uint8_t green, uint8_t blue) override;
  // The specular colour.
  virtual void SetSecondColor(uint8_t red, uint8_t green, uint8_t blue);
  // Minimum light detail level, section shadow level, object shadow level.
  virtual void SetSettingBytes(uint32_t minimumDetail, uint32_t sectionShadow, uint32_t objectShadow);
  // The intensity.
  virtual void SetFloat(float intensity);
  // The sort key.
  virtual void SetSettingByte1(uint8_t value);
  // The shadow receiver.
  virtual void SetSettingByte3(uint8_t value);
  // The deferred pass's material (the command holds its own reference; null clears it).
  virtual void SetMaterial(ResourceHandle* material);
  // The light's float parameter, kept in 0..1.
  virtual void SetUnitValue(float value);

  CSceneLight& GetLight() const { return static_cast<CSceneLight&>(GetSceneObject()); }

 protected:
  explicit CSceneLightHandle(CSceneLight* scene) : CSceneObjectHandle(scene) {}
};

class CScenePointLightHandle final : public CSceneLightHandle {
 public:
  explicit CScenePointLightHandle(const ScenePointLightDescription& description);

 private:
  ~CScenePointLightHandle() override = default;
  alignas(16) CScenePointLight scene_;
};

// The projector handles are not final: the game module calls their setters through its own
// pointers, and a final class's calls would bind straight to the engine's symbols, which the
// module cannot resolve, instead of going through the table.
class CSceneSpotProjectorHandle : public CSceneLightHandle {
 public:
  explicit CSceneSpotProjectorHandle(const SceneSpotProjectorDescription& description);
  virtual void SetTexture(const char* name);
  virtual void SetProjectionPair(float angle0, float angle1);
  virtual void SetProjectionFloat(float nearDistance);
  virtual void SetShadowFadePair(float nearDistance, float farDistance);

 private:
  ~CSceneSpotProjectorHandle() override = default;
  alignas(16) CSceneSpotProjector scene_;
};

class CSceneCubeProjectorHandle : public CSceneLightHandle {
 public:
  explicit CSceneCubeProjectorHandle(const SceneCubeProjectorDescription& description);
  virtual void SetTexture(const char* name);

 private:
  ~CSceneCubeProjectorHandle() override = default;
  alignas(16) CSceneCubeProjector scene_;
};

class CSceneDirectionalLightHandle final : public CSceneLightHandle {
 public:
  explicit CSceneDirectionalLightHandle(const SceneDirectionalLightDescription& description);
  // Half width, half height, length.
  virtual void SetBoxSize(const Vec3& size);
  virtual void SetVector(const Vec3& vector);
  virtual void SetShadowFadePair(float nearDistance, float farDistance);
  // The attenuation and the projection texture.
  virtual void SetTexture1(const char* name);
  virtual void SetTexture0(const char* name);

 private:
  ~CSceneDirectionalLightHandle() override = default;
  alignas(16) CSceneDirectionalLight scene_;
};

class CSceneStaticLightVolumeHandle final : public CSceneLightHandle {
 public:
  explicit CSceneStaticLightVolumeHandle(const SceneStaticLightVolumeDescription& description);
  // The negative, positive and colour volume textures.
  virtual void SetTexture0(const char* name);
  virtual void SetTexture1(const char* name);
  virtual void SetTexture2(const char* name);
  virtual void SetHalfSize(const Vec3& halfSize);

 private:
  ~CSceneStaticLightVolumeHandle() override = default;
  alignas(16) CSceneStaticLightVolume scene_;
};

}  // namespace qv
