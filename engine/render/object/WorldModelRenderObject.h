// CWorldModelRenderObject: the render object of a world model: a renderable scene-object handle
// (engine/render/handles) that embeds the world model's scene object (CSceneWorldModel), built
// inside the handle on the game thread from the world model's SceneObjectDesc. The world model
// holds it as its engine object's renderObject and changes it only through the handle's setters:
// - placement: SetRigidTransform (the scale stays); visible: SetPlaced, which links the object
//   into the render world's sections it overlaps, or unlinks it;
// - colour (0xAARRGGBB): SetTagWord, the colour word whose bytes are blue, green, red, alpha from
//   low to high, the same value;
// - second switch: SetDrawFlag (the lit flag); render mode: SetSettingByte1 (the draw list: 1
//   opaque, 2 and 3 the translucent lists); render variant: SetFlagField7 (its low two bits become
//   the shadow level).
// The scene object's local box is the collision element's box (centre and half extents in model
// space), or an empty box at the origin without an element; a world model made here carries no
// prefab.
//
// Threads: created, changed and released on the process ring's producer (the game thread); the
// scene object is touched only by the commands, on the render thread.
#pragma once

#include <cstdint>

#include "engine/render/handles/SceneObjectHandle.h"
#include "engine/render/object/SceneObjectDesc.h"
#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/scene/SceneWorldModel.h"

namespace qv {

// The scene object's description from a world model's render-object description: transform and
// colour bytes; the enabled byte as the placed flag; the value as the draw distance (negative:
// unlimited); the flags' low byte as the lit flag and their second byte as the draw list; the kind
// as the kept value; the collision element's box as the local box.
SceneWorldModelDescription DescribeWorldModel(const SceneObjectDesc& desc);

class CWorldModelRenderObject final : public CSceneRenderableHandle {
 public:
  // Builds the handle with its scene object (whose link into the scene is posted) and stores it
  // into the holder with RefPtrAssignScene, releasing what the holder held.
  static void Create(const SceneObjectDesc& desc, CSceneRenderableHandle*& holder);

  // The embedded scene object. Render thread only (in single-thread mode, the thread that posts).
  const CSceneWorldModel& GetScene() const { return scene_; }

 private:
  explicit CWorldModelRenderObject(const SceneWorldModelDescription& description)
      : CSceneRenderableHandle(&scene_), scene_(description) {}
  ~CWorldModelRenderObject() override = default;

  alignas(16) CSceneWorldModel scene_;
};

}  // namespace qv
