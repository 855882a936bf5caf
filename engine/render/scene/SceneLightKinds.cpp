/*
 * Builds the five kinds of light on top of CSceneLight, each naming its own deferred material and
 * adding the sizes, fades and textures it needs. Every constructor ends by posting the link, so
 * the fields that UpdateBounds reads are already set. Point, spot and cube lights use the base's
 * range sphere, while the directional light and the static volume work out world boxes from their
 * sizes. The setters of those sizes therefore relink after storing.
 */
#include "engine/render/scene/SceneBoundsMath.h"
#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/scene/SceneLights.h"

namespace qv {

// ---- Point.

CScenePointLight::CScenePointLight(const ScenePointLightDescription& description)
    : CSceneLight(kSceneLightPoint, "deferred_pointlight.mat", description) {
  PostRingLink();
}

// ---- Spot projector.

CSceneSpotProjector::CSceneSpotProjector(const SceneSpotProjectorDescription& description)
    : CSceneLight(kSceneLightSpotProjector, "deferred_spotprojector.mat", description),
      shadowFade_{description.shadowFadeNear, description.shadowFadeFar},
      coneAngles_{description.coneAngles[0], description.coneAngles[1]},
      nearDistance_(description.nearDistance) {
  PostRingLink();
}

CSceneSpotProjector::~CSceneSpotProjector() { texture_.Release(); }

void CSceneSpotProjector::SetShadowFadePair(float nearDistance, float farDistance) {
  shadowFade_[0] = nearDistance;
  shadowFade_[1] = farDistance;
}

// The angles have no part in the bounds, which stay the full range sphere, so no relink is needed.
void CSceneSpotProjector::SetProjectionPair(float angle0, float angle1) {
  coneAngles_[0] = angle0;
  coneAngles_[1] = angle1;
}

// ---- Cube projector.

CSceneCubeProjector::CSceneCubeProjector(const SceneCubeProjectorDescription& description)
    : CSceneLight(kSceneLightCubeProjector, "deferred_cubeprojector.mat", description) {
  PostRingLink();
}

CSceneCubeProjector::~CSceneCubeProjector() { texture_.Release(); }

// ---- Directional (box) light.

CSceneDirectionalLight::CSceneDirectionalLight(const SceneDirectionalLightDescription& description)
    : CSceneLight(kSceneLightDirectional, "deferred_directionallight.mat", description),
      shadowFade_{description.shadowFadeNear, description.shadowFadeFar},
      boxSize_(description.boxSize),
      vector_(description.vector) {
  PostRingLink();
}

CSceneDirectionalLight::~CSceneDirectionalLight() {
  for (CParameterValue& texture : textures_) texture.Release();
}

// The light sits on the box's near face, not at its middle, so the centre is moved half a length
// along the third axis. With no rotation, scale 1, the light at the origin and size (2, 3, 10),
// the centre is (0, 0, 5), the extents are (2, 3, 5) and the box runs from (-2, -3, 0) to (2, 3,
// 10).
void CSceneDirectionalLight::UpdateBounds() {
  const float s = transform_.scale;
  const float halfLength = boxSize_.z * s * 0.5f;
  const Matrix3x4 m = transform_.rotation.ToMatrix3x4();
  const Vec3 centre = transform_.position + halfLength * SceneAxis2(m);
  const Vec3 h = RotatedSceneExtents(m, Vec3{boxSize_.x * s, boxSize_.y * s, halfLength});
  StoreBoxBounds(centre - h, centre + h);
}

void CSceneDirectionalLight::SetBoxSize(const Vec3& size) {
  boxSize_ = size;
  Relink();
}

// Hides the base setter rather than overriding it: the same call made through a CSceneLight
// changes the intensity fade instead.
void CSceneDirectionalLight::SetFloatPair(float nearDistance, float farDistance) {
  shadowFade_[0] = nearDistance;
  shadowFade_[1] = farDistance;
}

// ---- Static light volume.

CSceneStaticLightVolume::CSceneStaticLightVolume(const SceneStaticLightVolumeDescription& description)
    : CSceneLight(kSceneLightStaticVolume, "deferred_slv.mat", description), halfSize_(description.halfSize) {
  PostRingLink();
}

CSceneStaticLightVolume::~CSceneStaticLightVolume() {
  for (CParameterValue& texture : textures_) texture.Release();
}

// The stored box is aligned to the world axes and encloses the rotated volume. A quarter turn
// about the third axis takes half size (1, 4, 2) at scale 1 to extents (4, 1, 2).
void CSceneStaticLightVolume::UpdateBounds() {
  const Vec3 h = RotatedSceneExtents(transform_.rotation.ToMatrix3x4(), transform_.scale * halfSize_);
  StoreBoxBounds(transform_.position - h, transform_.position + h);
}

void CSceneStaticLightVolume::SetHalfSize(const Vec3& halfSize) {
  halfSize_ = halfSize;
  Relink();
}

}  // namespace qv
