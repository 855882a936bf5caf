/*
 * Bounds a world model with a world-space box rebuilt from its local box at each relink.
 */
#include "engine/render/scene/SceneWorldModel.h"

#include "engine/render/scene/SceneBoundsMath.h"
#include "engine/render/scene/SceneDescriptions.h"

namespace qv {

CSceneWorldModel::CSceneWorldModel(const SceneWorldModelDescription& description)
    : CSceneRenderable(kSceneRenderableWorldModel, description),
      value_(description.value),
      rootNode_(description.rootNode),
      fadeLength_(description.fadeLength),
      localCentre_(description.localCentre),
      localHalfExtents_(description.localHalfExtents) {
  prefab_.Assign(description.prefab);
  // Stays last, after the prefab is assigned, because the render thread may use the object from
  // here on.
  PostRingLink();
}

CSceneWorldModel::~CSceneWorldModel() = default;

void CSceneWorldModel::UpdateBounds() {
  const Vec3 centre = PlaceScenePoint(transform_, localCentre_);
  // Half extents (1, 2, 3) at scale 2, turned 90 degrees about z, become (4, 2, 6).
  const Vec3 h = RotatedSceneExtents(transform_.rotation.ToMatrix3x4(), transform_.scale * localHalfExtents_);
  StoreBoxBounds(centre - h, centre + h);
}

}  // namespace qv
