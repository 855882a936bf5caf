// CSceneMeshHandle: the handle of a custom-drawn mesh (renderable type 2), embedding its
// CSceneMesh. Besides the renderable operations it sets the mesh's two owner values, local
// bounds, draw binding, transform space and occlusion query, and it is the mesh's custom-draw
// object: made linked at the front of the process custom-draw list, so the collection pass of
// each view reaches it, and unlinked by its final release.
//
// Owner values: the handle remembers, per index, whether the value was set since its last clear.
// A clear of a value not set posts nothing, so the collection's clears of meshes nobody gave
// values cost no command each view; each set value is cleared once (one flag for both values
// would let the clear of value 0 forget that value 1 still needs one).
//
// Occlusion: the render thread copies the slot's visible fraction into the handle after each
// UpdateOcclusionQuery has run; GetOcclusionResult reads that copy (atomic, relaxed: a lone float
// with no other data hanging on it), 1.0 until a measurement exists.
//
// Threads: as every handle (SceneObjectHandle.h): the ring's producer (game thread).
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/render/customdraw/CustomDrawObject.h"
#include "engine/render/handles/SceneHandleFactories.h"
#include "engine/render/handles/SceneObjectHandle.h"
#include "engine/render/scene/SceneMesh.h"

namespace qv {

class CMaterialInstance;

class CSceneMeshHandle : public CSceneRenderableHandle, private ICustomDrawOwner {
 public:
  // Builds the scene object, links the handle at the front of the custom-draw list and posts the
  // description's position. Count 0: the factory's holder adds the first reference.
  explicit CSceneMeshHandle(const SceneMeshHandleDescription& description);

  // Index 0 or 1 (others do nothing): posts the clear only while that value is set.
  virtual void ClearOwnerValue(uint32_t index);
  virtual void SetOwnerValue(uint32_t index, uint32_t value);
  virtual void SetLocalBox(const Vec3& min, const Vec3& max);
  virtual void SetLocalSphere(const Vec3& centre, float radius);
  // Hands the caller's reference on the binding to the mesh (the caller must not use it after).
  // Null clears the binding.
  virtual void SetMeshData(CMaterialInstance* binding);
  // The transform space (0 object, 1 world, 2 view, 3 clip space).
  virtual void SetSettingByte(uint32_t value);
  virtual float GetOcclusionResult() const;
  virtual void CreateOcclusionQuery();
  virtual void UpdateOcclusionQuery();

  CSceneMesh& GetMeshScene() { return scene_; }
  CustomDrawObject& GetCustomDrawObject() { return customDraw_; }
  // Bit i: owner value i was set since its last clear.
  uint8_t GetOwnerValuesSet() const { return ownerValuesSet_; }

 protected:
  ~CSceneMeshHandle() override;
  // Leaves the custom-draw list.
  void OnFinalRelease() override;

 private:
  // The collection found the mesh not drawn recently.
  void OnNotDrawnRecently(uint32_t index) override { ClearOwnerValue(index); }
  // Render thread.
  void UpdateOcclusionOnRenderThread();
  static void AssignMeshData(CSceneMesh* mesh, CMaterialInstance* binding);

  alignas(16) CSceneMesh scene_;
  uint8_t ownerValuesSet_ = 0;
  CustomDrawObject customDraw_;
  std::atomic<float> occlusionResult_{1.0f};
};

}  // namespace qv
