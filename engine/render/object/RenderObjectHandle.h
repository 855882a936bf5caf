// The game-side handle of a world model's render object: a counted IRenderObject that embeds the
// world model's scene object (CSceneWorldModel). The scene object is built inside the handle on
// the game thread from the world model's description; from then on every operation posts one
// command on the process ring whose body is one of the scene object's executors, and the last
// Release posts the destruction of both, so the handle outlives every command that names it.
//
// What the operations become on the scene object:
// - placement: SetRigidTransform (the scale stays); visible: SetPlaced, which links the object
//   into the render world's sections it overlaps, or unlinks it;
// - colour (0xAARRGGBB): the colour word, whose bytes are blue, green, red, alpha from low to high,
//   the same value;
// - second switch: the lit flag (SetDrawFlag); render mode: the draw list (1 opaque, 2 and 3 the
//   translucent lists); render variant: its low two bits become the shadow level.
// The scene object's local box is the collision element's box (centre and half extents in model
// space), or an empty box at the origin without an element; a world model made here carries no
// prefab.
//
// Threads: created, changed and released on the process ring's producer (the game thread); the
// scene object is touched only by the commands, on the render thread.
#pragma once

#include <cstdint>

#include "engine/render/object/RenderObject.h"
#include "engine/render/object/SceneObjectDesc.h"
#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/scene/SceneWorldModel.h"

namespace qv {

// The scene object's description from a world model's render-object description: transform and
// colour bytes; the enabled byte as the placed flag; the value as the draw distance (negative:
// unlimited); the flags' low byte as the lit flag and their second byte as the draw list; the kind
// as the kept value; the collision element's box as the local box.
SceneWorldModelDescription DescribeWorldModel(const SceneObjectDesc& desc);

class CWorldModelRenderObject final : public IRenderObject {
 public:
  // Builds the scene object and posts its link into the scene; the caller holds the one reference.
  static CWorldModelRenderObject* Create(const SceneObjectDesc& desc);

  void Release() override;
  void AddRef() override { ++references_; }
  void SetPlacement(const RigidTransform& placement) override;
  void SetVisible(bool visible) override;
  void SetColor(uint32_t argb) override;
  void SetSecondSwitch(bool on) override;
  void SetRenderMode(uint32_t mode) override;
  void SetRenderVariant(uint16_t variant) override;

  // The embedded scene object. Render thread only (in single-thread mode, the thread that posts).
  const CSceneWorldModel& GetScene() const { return scene_; }

 private:
  explicit CWorldModelRenderObject(const SceneWorldModelDescription& description) : scene_(description) {}
  ~CWorldModelRenderObject() = default;

  // The render-thread half of the last release.
  static void Destroy(CWorldModelRenderObject* handle);
  // Posts one executor of the scene object and publishes it.
  template <typename Base, typename... Params, typename... Args>
  void Post(void (Base::*executor)(Params...), Args&&... args);

  CSceneWorldModel scene_;
  uint32_t references_ = 1;
};

}  // namespace qv
