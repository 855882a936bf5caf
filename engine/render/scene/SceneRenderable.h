// CSceneRenderable: the base of the scene objects that draw (world models, model instances and
// custom meshes). It adds the renderable type, the two setting bytes its description gives (the
// draw list and the object id) and the parameter blocks that override its materials' values,
// which the material code reads through IMaterialObject when it draws the object.
//
// Threads: as every scene object (SceneObject.h): built on the game thread, then render thread
// only.
#pragma once

#include <cstdint>

#include "engine/render/material/Material.h"
#include "engine/render/params/RenderRef.h"
#include "engine/render/scene/SceneObject.h"

namespace qv {

class CParameterBlock;
class CParameterOverrideList;
struct SceneRenderableDescription;

// Renderable types.
inline constexpr uint8_t kSceneRenderableWorldModel = 0;
inline constexpr uint8_t kSceneRenderableModelInstance = 1;
inline constexpr uint8_t kSceneRenderableMesh = 2;

class CSceneRenderable : public CSceneObject, public IMaterialObject {
 public:
  // Frees the override list and its blocks' references.
  ~CSceneRenderable() override;

  uint8_t GetType() const { return type_; }
  uint8_t GetDrawList() const { return drawList_; }
  uint8_t GetObjectId() const { return objectId_; }

  // ---- Executors (render thread).
  // The first setting byte: the draw list.
  void SetSettingByte1(uint8_t drawList) { drawList_ = drawList; }
  // The second setting byte: the object id.
  void SetSettingByte(uint8_t objectId) { objectId_ = objectId; }
  // Makes the list on first use, then adds the pair (its own reference on the block). A null
  // block adds nothing.
  void AddParameterOverride(uint32_t key, const TRenderRef<CParameterBlock>& block);
  // Removes the pair; the list goes when it becomes empty.
  void RemoveParameterOverride(uint32_t key, const TRenderRef<CParameterBlock>& block);
  void ClearParameterOverrides();

  // ---- IMaterialObject.
  // Null while the object has no override.
  const CParameterOverrideList* GetMaterialOverrides() const override { return overrides_; }
  // Texture animations on the object count from its creation.
  uint32_t GetTimeBaseMs() const override { return creationStamp_; }

 protected:
  CSceneRenderable(uint8_t type, const SceneRenderableDescription& description);

 private:
  uint8_t type_;
  uint8_t drawList_;
  uint8_t objectId_;
  CParameterOverrideList* overrides_ = nullptr;
};

}  // namespace qv
