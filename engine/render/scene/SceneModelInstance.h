// CSceneModelInstance: the scene object of a model instance (renderable type 1). It draws a "mesh"
// resource, with up to 16 materials overridden by index, hides the pieces whose bits are set in
// its pose buffer and skins from the node transforms the game side writes there. It is bounded by
// its local sphere placed by the transform.
//
// The pose buffer is the one piece of it the game thread touches (PoseBuffer.h):
// - its handle is made here, at construction on the game thread, before the object is shared,
//   and lives until the object goes (the game side may hold more references to it);
// - a buffer is made for the loaded mesh's node count and 64 piece bits, by SetMesh on the render
//   thread or by GetPoseBuffer on the game thread (when the mesh was not loaded yet at SetMesh),
//   and published in the handle by atomic exchange; the render side reads it through the handle
//   (AcquireRenderPose: no lock, never made there), always the previous half;
// - a small lock orders the two makers and guards the game thread's look at the mesh reference,
//   so a request racing a SetMesh never publishes a buffer for the previous mesh after the new
//   one's, and never reads a reference being replaced.
// Everything else is render thread only (SceneObject.h).
#pragma once

#include <cstdint>
#include <mutex>

#include "engine/core/math/Shapes.h"
#include "engine/render/mesh/MeshResourceRef.h"
#include "engine/render/scene/SceneRenderable.h"
#include "engine/resource/core/ResourceHandle.h"

namespace qv {

class CPoseBuffer;
class CPoseBufferHandle;
struct SceneModelInstanceDescription;

class CSceneModelInstance : public CSceneRenderable {
 public:
  static constexpr uint32_t kMaterialOverrideCount = 16;
  // The piece bits of a pose buffer.
  static constexpr uint32_t kPoseBits = 64;

  // Game thread: makes the pose-buffer handle (without a buffer).
  explicit CSceneModelInstance(const SceneModelInstanceDescription& description);
  // Releases the pose-buffer handle, the material overrides and the mesh reference, in that order.
  ~CSceneModelInstance() override;

  // Sphere: centre = the transform applied to the local centre; radius = local radius x scale.
  void UpdateBounds() override;

  // ---- Executors (render thread).
  // The "mesh" resource of the name (none for an empty name, or a name of another kind); when it
  // is loaded, a new pose buffer for its node count and 64 bits; else the handle is emptied (a
  // buffer laid out for the previous mesh would be filled and read as this one's), and the next
  // request once it has loaded makes the buffer. Relinks.
  void SetMesh(const char* name);
  void SetLocalSphere(const Vec3& centre, float radius);
  void SetRenderScalar(float scalar) { renderScalar_ = scalar; }
  // A negative start: no fade (start 3.4028235e38, inverse 0); a band of 0.01 or less: inverse 0.
  void SetDistanceFade(float start, float end);
  // Ignored for an index of 16 or more; an empty name clears the entry, any other holds the
  // material resource of that name.
  void SetMaterialOverride(uint32_t index, const char* name);
  void ClearMaterialOverrides();
  // Asks for the mesh's load when it is not loaded (the name the command carries is not used).
  void RequestMeshLoad(const char* name);

  // ---- Queries.
  // Render thread: the loaded mesh's node hierarchy, or null (no mesh, not loaded, none in it).
  const CMeshNodeHierarchy* GetNodeHierarchy() const;
  // Render thread: false without a buffer or for a bit at or past its bit count; else the bit of
  // the previous bit set.
  bool IsPoseBitSet(uint32_t bit) const;
  // Game thread: the handle with a reference added (the caller releases it); first makes the
  // buffer when the handle has none and the mesh has loaded.
  CPoseBufferHandle* GetPoseBuffer();
  // Render thread: the buffer with a reference added (the caller releases it), or null. Takes no
  // lock and never makes a buffer: the draw reads what the game side has published, and the
  // previous half of it (the current one is being written).
  CPoseBuffer* AcquireRenderPose() const;

  uint32_t GetValue() const { return value_; }
  // The mesh reference (render thread).
  const MeshResourceRef& GetMesh() const { return mesh_; }
  const Sphere& GetLocalSphere() const { return localSphere_; }
  float GetRenderScalar() const { return renderScalar_; }
  float GetFadeStart() const { return fadeStart_; }
  float GetFadeInverseLength() const { return fadeInverse_; }
  // Null for an empty entry or an index of 16 or more.
  ResourceHandle* GetMaterialOverride(uint32_t index) const;

 private:
  // With poseLock_ held: a buffer for the mesh when it has loaded, published in the handle.
  // False when the mesh has not loaded (or failed, or memory ran out).
  bool MakePoseBufferLocked();

  uint32_t value_;
  // Written by SetMesh with poseLock_ held; read there by the game thread.
  MeshResourceRef mesh_;
  CPoseBufferHandle* poseHandle_;
  mutable std::mutex poseLock_;
  Sphere localSphere_;
  float renderScalar_;
  float fadeStart_ = 0.0f;
  float fadeInverse_ = 0.0f;
  ResourceHandleRef materialOverrides_[kMaterialOverrideCount];
};

}  // namespace qv
