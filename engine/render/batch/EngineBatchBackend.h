// CEngineBatchBackend: the batch queue's back end over the engine's own pieces: mesh and material
// resources (a load requested for anything not loaded yet), scene objects (renderables' setting
// bytes and overrides, a custom mesh's space and occlusion slot, a model instance's pose), shader
// effects and their techniques, the global shader constants, material bindings, the depth-bias
// render states (depth-range units; the device turns them into its own) and mesh-part draws.
//
// What belongs to the frame pipeline is handed in: the resolve of the colour target into the
// current-frame copy (and the stale mark it clears, which the pipeline sets before each stage),
// and the draw of a custom object (once, or twice around its occlusion slot's query pairs).
//
// Threads: render thread only.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "engine/render/batch/BatchDrawBackend.h"
#include "engine/render/params/TextureSources.h"

namespace qv {

class CShaderEffect;

class CEngineBatchBackend final : public IBatchDrawBackend {
 public:
  using ResolveHook = void (*)(uint32_t mode, void* data);
  using CustomDrawHook = void (*)(const CSceneObject& object, COcclusionQuerySlot* slot, const Vec3& eye,
                                  void* data);

  void SetResolveHook(ResolveHook hook, void* data) {
    resolve_ = hook;
    resolveData_ = data;
  }
  void SetCustomDrawHook(CustomDrawHook hook, void* data) {
    customDraw_ = hook;
    customDrawData_ = data;
  }
  // The pipeline marks the current-frame copy stale before each stage.
  void MarkFrameMapStale() override { stale_ = true; }
  void SetParameterContext(const ParameterDrawContext& context) { context_ = context; }

  const CMeshData* ResolveMesh(ResourceHandle* mesh) override;
  CMaterialBinding* ResolveMaterial(ResourceHandle* material) override;
  uint32_t GetMeshPartCount(const CMeshData& mesh) override;
  const MeshDrawRecord* GetMeshPart(const CMeshData& mesh, uint32_t index) override;
  BatchObjectInfo DescribeObject(const CSceneObject& object) override;
  bool FindTechnique(CMaterialBinding& material, uint32_t vertexKind, uint32_t passGroup, uint32_t meshType,
                     BatchTechnique* technique) override;
  bool BeginTechnique(const void* technique, uint32_t vertexKind, uint32_t passGroup, uint32_t meshType,
                      uint32_t* passCount) override;
  bool BeginPass(uint32_t pass) override;
  void EndPass() override;
  void EndTechnique() override;
  bool UsesConstant(BatchConstant constant) override;
  bool SamplesFrameMap(BatchFrameMap map) override;
  void SetDrawContext(const CViewState* view) override;
  void SetConstant(BatchConstant constant, const float* values, uint32_t count) override;
  bool ApplyMaterial(CMaterialBinding& material, const CSceneObject* object, bool withOverrides) override;
  void ApplyAnimatedTextures(CMaterialBinding& material, const CSceneObject* object) override;
  void SetDepthBias(float bias, float slopeScale) override;
  bool IsFrameMapStale() override { return stale_; }
  void ClearFrameMapStale() override { stale_ = false; }
  void ResolveFrameCopy(uint32_t mode) override;
  void CommitChanges() override;
  bool BeginSkinningPose(const CSceneObject& object, BatchSkinningPose* pose) override;
  void EndSkinningPose(const CSceneObject& object) override;
  const uint8_t* GetSkinningNodes(const CMeshData& mesh, const MeshDrawRecord& part) override;
  void DrawMeshPart(const CMeshData& mesh, const MeshDrawRecord& part) override;
  void DrawGeometryPart(const CGeometryChunk& geometry, const MeshDrawRecord& part) override;
  void DrawCustomObject(const CSceneObject& object, COcclusionQuerySlot* slot, const Vec3& eye) override;

 private:
  std::unordered_map<const void*, CShaderEffect*> effectOfTechnique_;
  CShaderEffect* active_ = nullptr;
  bool stale_ = false;
  ParameterDrawContext context_;
  ResolveHook resolve_ = nullptr;
  void* resolveData_ = nullptr;
  CustomDrawHook customDraw_ = nullptr;
  void* customDrawData_ = nullptr;
  class CPoseBuffer* pose_ = nullptr;  // held between BeginSkinningPose and EndSkinningPose
};

}  // namespace qv
