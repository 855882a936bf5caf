// IBatchDrawBackend: everything the render batch queue asks of the engine around it, in one seam:
// resolving meshes and materials, finding and running effect techniques, pushing the per-object
// constants, applying materials with or without an object's overrides, depth bias, resolves into
// the current-frame copy, and the draws themselves. The queue decides what changes and when; the
// back end only carries it out. The engine's back end (EngineBatchBackend.h) drives the shader
// effects, materials, mesh data and device; tests record the calls.
//
// Threads: render thread only.
#pragma once

#include <cstdint>

#include "engine/render/batch/RenderBatch.h"

namespace qv {

struct CViewState;
struct Vec3;

// The per-object constants the draw loop sets.
enum class BatchConstant : uint32_t {
  kObjectColor,        // k_vObjectColor, 4 floats
  kRenderObjectId,     // k_fRenderObjectID, 1 float
  kObjectToWorld,      // k_mObjectToWorld, 12 floats (3 rows of 4)
  kObjectToView,       // k_mObjectToView, 12 floats
  kObjectToClip,       // k_mObjectToClip, 16 floats (4 rows of 4)
  kObjectSpaceEyePos,  // k_vObjectSpaceEyePos, 3 floats
  kModelObjectNodes,   // k_mModelObjectNodes, 12 floats per matrix
  kCount
};

// The frame-copy textures an effect may sample.
enum class BatchFrameMap : uint32_t {
  kCurrent,        // tCurFrameMap
  kForcedCurrent,  // tForcedCurFrameMap
  kCurrentDiscard  // tCurFrameMapDiscard
};

class IBatchDrawBackend {
 public:
  // ---- Adding (null: not loaded; the back end requests the load).
  virtual const CMeshData* ResolveMesh(ResourceHandle* mesh) = 0;
  virtual CMaterialBinding* ResolveMaterial(ResourceHandle* material) = 0;
  virtual uint32_t GetMeshPartCount(const CMeshData& mesh) = 0;
  virtual const MeshDrawRecord* GetMeshPart(const CMeshData& mesh, uint32_t index) = 0;
  virtual BatchObjectInfo DescribeObject(const CSceneObject& object) = 0;

  // ---- Techniques (false: the material's effect has none for the key or is not loaded).
  virtual bool FindTechnique(CMaterialBinding& material, uint32_t vertexKind, uint32_t passGroup,
                             uint32_t meshType, BatchTechnique* technique) = 0;
  virtual bool BeginTechnique(const void* technique, uint32_t vertexKind, uint32_t passGroup,
                              uint32_t meshType, uint32_t* passCount) = 0;
  virtual bool BeginPass(uint32_t pass) = 0;
  virtual void EndPass() = 0;
  virtual void EndTechnique() = 0;
  // Whether the active technique's effect uses the constant / samples the frame copy.
  virtual bool UsesConstant(BatchConstant constant) = 0;
  virtual bool SamplesFrameMap(BatchFrameMap map) = 0;

  // ---- State.
  virtual void SetDrawContext(const CViewState* view) = 0;
  virtual void SetConstant(BatchConstant constant, const float* values, uint32_t count) = 0;
  // True when the material must be applied again for each draw (animated textures).
  virtual bool ApplyMaterial(CMaterialBinding& material, const CSceneObject* object, bool withOverrides) = 0;
  virtual void ApplyAnimatedTextures(CMaterialBinding& material, const CSceneObject* object) = 0;
  // Depth-range units, as the depth-bias table holds them; the device layer converts to its own.
  virtual void SetDepthBias(float bias, float slopeScale) = 0;
  virtual bool IsFrameMapStale() = 0;
  // The frame pipeline marks the current-frame copy stale before each stage that may sample it.
  virtual void MarkFrameMapStale() {}
  virtual void ClearFrameMapStale() = 0;
  // Mode 0: into the current-frame copy; mode 1: the discard copy.
  virtual void ResolveFrameCopy(uint32_t mode) = 0;
  virtual void CommitChanges() = 0;

  // ---- Skinning (Begin false: no pose; End only after a true Begin).
  virtual bool BeginSkinningPose(const CSceneObject& object, BatchSkinningPose* pose) = 0;
  virtual void EndSkinningPose(const CSceneObject& object) = 0;
  // The node-index bytes of a skinned part.
  virtual const uint8_t* GetSkinningNodes(const CMeshData& mesh, const MeshDrawRecord& part) = 0;

  // ---- Draws.
  virtual void DrawMeshPart(const CMeshData& mesh, const MeshDrawRecord& part) = 0;
  // A part of geometry that has no mesh data around it (a prefab's chunk); never skinned.
  virtual void DrawGeometryPart(const CGeometryChunk& geometry, const MeshDrawRecord& part) = 0;
  // A custom object; with an occlusion slot, the two-pass draw that fills its queries.
  virtual void DrawCustomObject(const CSceneObject& object, COcclusionQuerySlot* slot, const Vec3& eye) = 0;

 protected:
  ~IBatchDrawBackend() = default;
};

}  // namespace qv
