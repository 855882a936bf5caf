// Scene rendering as the world code reaches it: the render-thread scene object of a world model.
// It is made from the world model's SceneObjectDesc when the creation command of its render
// object runs, and changed only by that render object's later commands (RenderObjectHandle.h).
// It keeps what those commands set; drawing it belongs to the scene renderer.
//
// Threads: render thread only (in single-thread mode, the thread that kicks the ring).
#pragma once

#include <cstdint>

#include "engine/render/object/SceneObjectDesc.h"

namespace qv {

// Renderable type of a world model's scene object.
inline constexpr uint32_t kRenderableWorldModel = 0;

// Scene-object flag bits the render object's commands set.
inline constexpr uint32_t kSceneFlagVisible = 0x1;
inline constexpr uint32_t kSceneFlagSecondSwitch = 0x2;

class CSceneWorldModel {
 public:
  explicit CSceneWorldModel(const SceneObjectDesc& desc);
  CSceneWorldModel(const CSceneWorldModel&) = delete;
  CSceneWorldModel& operator=(const CSceneWorldModel&) = delete;

  uint32_t GetRenderableType() const { return kRenderableWorldModel; }
  const SceneObjectDesc& GetDesc() const { return desc_; }

  void SetPlacement(const RigidTransform& placement);
  void SetFlag(uint32_t bit, bool on);
  void SetColor(uint32_t argb) { argb_ = argb; }
  void SetRenderMode(uint8_t mode) { renderMode_ = mode; }
  void SetRenderVariant(uint16_t variant) { variant_ = variant; }

  const ScaledTransform& GetTransform() const { return desc_.transform; }
  bool HasFlag(uint32_t bit) const { return (flags_ & bit) != 0; }
  uint32_t GetColor() const { return argb_; }
  uint8_t GetRenderMode() const { return renderMode_; }
  uint16_t GetRenderVariant() const { return variant_; }
  // Set by placement changes; the scene renderer recomputes the bounds and clears it.
  bool NeedsBoundsUpdate() const { return boundsDirty_; }
  void ClearBoundsUpdate() { boundsDirty_ = false; }

 private:
  SceneObjectDesc desc_;
  uint32_t flags_ = 0;
  uint32_t argb_;
  uint8_t renderMode_ = 1;
  uint16_t variant_ = 0;
  bool boundsDirty_ = true;
};

}  // namespace qv
