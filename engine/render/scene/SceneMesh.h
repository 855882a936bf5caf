// CSceneMesh: the scene object of a custom-drawn mesh (renderable type 2). Its owner draws it
// through the custom-draw interface with the material its draw binding holds; the object keeps
// the owner's two values, the transform space its draw uses, its local bounds (a sphere, or a box
// that ignores the rotation) and, when asked, an occlusion-query slot through which it learns how
// much of it was visible.
//
// Threads: as every scene object (SceneObject.h). The owner's callbacks run on the render thread.
#pragma once

#include <cstdint>

#include "engine/core/math/Shapes.h"
#include "engine/render/customdraw/CustomDrawObject.h"
#include "engine/render/material/MaterialReference.h"
#include "engine/render/params/RenderRef.h"
#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/scene/SceneRenderable.h"

namespace qv {

class COcclusionQuerySlot;

// Flags the owner's callback object reports at construction (with the custom-draw flags 0x10 and
// 0x20 that the collection reads).
inline constexpr uint8_t kSceneMeshNotifyValueChange = 0x02;
inline constexpr uint8_t kSceneMeshNotifyDestroyed = 0x04;

// The owner's side of a custom mesh: the custom-draw callbacks plus what the scene object tells.
class ISceneMeshCallback : public ICustomDrawCallback {
 public:
  // Asked once, when the mesh is made (game thread).
  virtual uint8_t GetFlags() = 0;
  // Render thread: owner value `index` (0 or 1) went from `previous` to `value`.
  virtual void OnOwnerValueChanged(uint32_t index, uint32_t previous, uint32_t value) = 0;
  // Render thread: the mesh is being destroyed (its owner values already cleared).
  virtual void OnMeshDestroyed() = 0;

 protected:
  ~ISceneMeshCallback() = default;
};

class CSceneMesh : public CSceneRenderable {
 public:
  static constexpr uint32_t kOwnerValueCount = 2;

  // Game thread: asks the callback for its flags.
  explicit CSceneMesh(const SceneMeshDescription& description);
  // Clears both owner values (telling the owner as for any change to 0), tells the owner of the
  // destruction when its flags ask, returns the occlusion-query slot to the pool and releases the
  // draw binding, in that order.
  ~CSceneMesh() override;

  // Local sphere: centre placed by the transform, radius x scale. Local box: position + scale x
  // the local corners; the rotation is not applied to the box. No local bounds: nothing stored.
  void UpdateBounds() override;

  // ---- Executors (render thread).
  // Index 0 or 1 (others ignored): when the flags ask for it and the value differs, the owner is
  // told (index, old, new); then the value is stored.
  void SetOwnerValue(uint32_t index, uint32_t value);
  void ClearOwnerValue(uint32_t index) { SetOwnerValue(index, 0); }
  void SetLocalBox(const Vec3& min, const Vec3& max);
  void SetLocalSphere(const Vec3& centre, float radius);
  // The transform space byte.
  void SetSettingByte(uint8_t space) { transformSpace_ = space; }
  void SetMeshData(const TRenderRef<CMaterialInstance>& binding) { drawBinding_ = binding; }
  // Takes a slot from the scene context's pool (kept when one is held) and draws from then on with
  // "occlusionquery.mat"; with the pool exhausted nothing changes.
  void CreateOcclusionQuery();
  // Reads the slot's latest result, when a slot is held.
  void UpdateOcclusionQuery();
  // The custom draw stamps the renderer's frame number.
  void SetFrameStamp(uint32_t frame) { frameStamp_ = frame; }

  uint32_t GetFrameStamp() const { return frameStamp_; }
  uint32_t GetOwnerValue(uint32_t index) const { return index < kOwnerValueCount ? ownerValues_[index] : 0; }
  ISceneMeshCallback* GetCallback() const { return callback_; }
  uint8_t GetCallbackFlags() const { return callbackFlags_; }
  uint8_t GetTransformSpace() const { return transformSpace_; }
  SceneMeshBoundsKind GetLocalBoundsKind() const { return boundsKind_; }
  const Sphere& GetLocalSphere() const { return localSphere_; }
  const Aabb& GetLocalBox() const { return localBox_; }
  CMaterialInstance* GetDrawBinding() const { return drawBinding_.Get(); }
  COcclusionQuerySlot* GetOcclusionQuerySlot() const { return slot_; }

 protected:
  const COcclusionQuerySlot* GetOcclusionSlot() const override { return slot_; }

 private:
  uint32_t frameStamp_;
  uint32_t ownerValues_[kOwnerValueCount] = {0, 0};
  ISceneMeshCallback* callback_;
  uint8_t callbackFlags_;
  uint8_t transformSpace_;
  SceneMeshBoundsKind boundsKind_;
  Sphere localSphere_;
  Aabb localBox_;
  TRenderRef<CMaterialInstance> drawBinding_;
  COcclusionQuerySlot* slot_ = nullptr;
};

}  // namespace qv
