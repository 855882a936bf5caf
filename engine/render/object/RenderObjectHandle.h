// The game-side handle of a world model's render object: a counted IRenderObject whose every
// operation posts one command through a render command ring to the scene object it stands for.
// Its creation posts the making of the render-thread scene object (CSceneWorldModel) from the
// description; the last Release posts its destruction, which also frees the handle, so the
// handle outlives every command that names it.
//
// Threads: created, changed and released on the ring's producer thread; the scene object is
// touched only by the commands, on the render thread.
#pragma once

#include <cstdint>

#include "engine/render/object/RenderObject.h"
#include "engine/render/object/SceneObjectDesc.h"

namespace qv {

class CRenderCommandQueue;
class CSceneWorldModel;

class CWorldModelRenderObject final : public IRenderObject {
 public:
  // Posts the creation; the caller holds the one reference.
  static CWorldModelRenderObject* Create(CRenderCommandQueue& queue, const SceneObjectDesc& desc);

  void Release() override;
  void AddRef() override { ++references_; }
  void SetPlacement(const RigidTransform& placement) override;
  void SetVisible(bool visible) override;
  void SetColor(uint32_t argb) override;
  void SetSecondSwitch(bool on) override;
  void SetRenderMode(uint32_t mode) override;
  void SetRenderVariant(uint16_t variant) override;

  // The render-thread object (null until its creation command has run). Render thread only.
  const CSceneWorldModel* GetScene() const { return scene_; }

 private:
  explicit CWorldModelRenderObject(CRenderCommandQueue& queue) : queue_(queue) {}
  ~CWorldModelRenderObject() = default;

  // Render-thread halves of the commands.
  void MakeScene(SceneObjectDesc desc);
  void DestroyScene();
  void PlaceScene(RigidTransform placement);
  void FlagScene(uint32_t bit, bool on);
  void ColourScene(uint32_t argb);
  void ModeScene(uint8_t mode);
  void VariantScene(uint16_t variant);

  CRenderCommandQueue& queue_;
  uint32_t references_ = 1;
  CSceneWorldModel* scene_ = nullptr;
};

}  // namespace qv
