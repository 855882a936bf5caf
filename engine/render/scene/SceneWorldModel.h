// CSceneWorldModel: the scene object of a world model (renderable type 0). It draws its prefab
// (an "inst" resource, or none) from a root level-of-detail node with a fade length, and is
// bounded by a box around its local box: the box's centre placed by the transform, its half
// extents rotated by |M| and scaled.
//
// Threads: as every scene object (SceneObject.h).
#pragma once

#include <cstdint>

#include "engine/render/scene/SceneRenderable.h"
#include "engine/resource/core/ResourceHandle.h"

namespace qv {

struct SceneWorldModelDescription;

class CSceneWorldModel : public CSceneRenderable {
 public:
  // Game thread.
  explicit CSceneWorldModel(const SceneWorldModelDescription& description);
  ~CSceneWorldModel() override;

  // Box: centre = the transform applied to the local centre; half extents = |M| (e x scale).
  void UpdateBounds() override;

  uint32_t GetValue() const { return value_; }
  ResourceHandle* GetPrefab() const { return prefab_.Get(); }
  uint16_t GetRootNode() const { return rootNode_; }
  float GetFadeLength() const { return fadeLength_; }
  const Vec3& GetLocalCentre() const { return localCentre_; }
  const Vec3& GetLocalHalfExtents() const { return localHalfExtents_; }

 private:
  uint32_t value_;
  ResourceHandleRef prefab_;
  uint16_t rootNode_;
  float fadeLength_;
  Vec3 localCentre_;
  Vec3 localHalfExtents_;
};

}  // namespace qv
