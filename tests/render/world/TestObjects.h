// Scene objects for the render world's tests, the real classes with a count of their bounds
// updates (each is one relink into the render world):
// - TestLight: a point light of range 1 whose scale is its radius, so MoveTo places exactly the
//   sphere asked for;
// - TestMesh: a custom mesh at the origin, unscaled, whose local box is its world box.
// Both start placed. Construction posts the ring-link command: the test's thread must own the
// process ring (WorldTest does).
#pragma once

#include <cstdint>

#include "engine/core/math/Shapes.h"
#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/scene/SceneLights.h"
#include "engine/render/scene/SceneMesh.h"

namespace qv::test {

class TestLight final : public CScenePointLight {
 public:
  TestLight() : CScenePointLight(Description()) {}
  void MoveTo(const Sphere& sphere) { SetTransform(ScaledTransform(sphere.centre, Quaternion(), sphere.radius)); }
  void UpdateBounds() override {
    ++relinks;
    CScenePointLight::UpdateBounds();
  }
  uint32_t relinks = 0;

 private:
  static ScenePointLightDescription Description() {
    ScenePointLightDescription description;
    description.placed = true;
    description.range = 1.0f;
    return description;
  }
};

class TestMesh final : public CSceneMesh {
 public:
  TestMesh() : CSceneMesh(Description()) {}
  void MoveTo(const Aabb& box) { SetLocalBox(box.min, box.max); }
  void UpdateBounds() override {
    ++relinks;
    CSceneMesh::UpdateBounds();
  }
  uint32_t relinks = 0;

 private:
  static SceneMeshDescription Description() {
    SceneMeshDescription description;
    description.placed = true;
    description.boundsKind = SceneMeshBoundsKind::kBox;
    return description;
  }
};

// The object list of a draw distance set through the executors (negative: unlimited).
inline void SetDistance(CSceneObject& object, float distance) {
  if (distance < 0.0f) {
    object.ClearDrawDistance();
  } else {
    object.SetDrawDistance(distance);
  }
}

}  // namespace qv::test
