/*
 * Carries the batch draw loop's requests through to materials, effects, global constants and mesh
 * draws. FindTechnique hands out an opaque id and records which effect it belongs to;
 * BeginTechnique looks that id up and makes the effect active. Passes, commits and the questions
 * about bound constants then go to the active effect until EndTechnique clears it. A skinning pose
 * is likewise held from a successful BeginSkinningPose to EndSkinningPose. Resolving the frame
 * copy and drawing custom objects are passed on to hooks, and do nothing when no hook is set.
 */
#include "engine/render/batch/EngineBatchBackend.h"

#include <cstring>

#include "engine/render/effect/ShaderEffect.h"
#include "engine/render/material/Material.h"
#include "engine/render/mesh/MeshData.h"
#include "engine/render/scene/SceneMesh.h"
#include "engine/render/scene/SceneModelInstance.h"
#include "engine/render/scene/SceneRenderable.h"
#include "engine/render/shader/StaticShaderConstants.h"
#include "engine/render/states/DepthAndFillStates.h"
#include "engine/render/world/PoseBuffer.h"
#include "engine/resource/core/ResourceHandle.h"

namespace qv {

namespace sc = shader_constants;

namespace {

// Null for kCount or a value outside the enum; SetConstant then does nothing and UsesConstant
// answers false.
CGlobalShaderConstant* ConstantOf(BatchConstant constant) {
  switch (constant) {
    case BatchConstant::kObjectColor:
      return &sc::k_vObjectColor;
    case BatchConstant::kRenderObjectId:
      return &sc::k_fRenderObjectID;
    case BatchConstant::kObjectToWorld:
      return &sc::k_mObjectToWorld;
    case BatchConstant::kObjectToView:
      return &sc::k_mObjectToView;
    case BatchConstant::kObjectToClip:
      return &sc::k_mObjectToClip;
    case BatchConstant::kObjectSpaceEyePos:
      return &sc::k_vObjectSpaceEyePos;
    case BatchConstant::kModelObjectNodes:
      return &sc::k_mModelObjectNodes;
    case BatchConstant::kCount:
      break;
  }
  return nullptr;
}

CGlobalShaderConstant* FrameMapOf(BatchFrameMap map) {
  switch (map) {
    case BatchFrameMap::kCurrent:
      return &sc::tCurFrameMap;
    case BatchFrameMap::kForcedCurrent:
      return &sc::tForcedCurFrameMap;
    case BatchFrameMap::kCurrentDiscard:
      return &sc::tCurFrameMapDiscard;
  }
  return nullptr;
}

// The kind check is what makes the downcast valid. A null object gives null, so callers can pass a
// batch's object without testing it first.
const CSceneRenderable* AsRenderable(const CSceneObject* object) {
  if (object == nullptr || object->GetKind() != kSceneObjectKindRenderable) return nullptr;
  return static_cast<const CSceneRenderable*>(object);
}

}  // namespace

// Does not wait for a load: the call that requests it still returns null, and a later call picks
// the mesh up. A handle that is loaded but yields no mesh data also gives null, without another
// request.
const CMeshData* CEngineBatchBackend::ResolveMesh(ResourceHandle* mesh) {
  if (mesh == nullptr) return nullptr;
  CMeshData* data = GetLoadedMesh(mesh);
  if (data == nullptr && !mesh->IsLoaded()) mesh->RequestLoad();
  return data;
}

// Works as ResolveMesh does: null until the material is loaded, with the load requested on the
// way.
CMaterialBinding* CEngineBatchBackend::ResolveMaterial(ResourceHandle* material) {
  if (material == nullptr) return nullptr;
  CMaterialBinding* binding = GetLoadedMaterial(material);
  if (binding == nullptr && !material->IsLoaded()) material->RequestLoad();
  return binding;
}

uint32_t CEngineBatchBackend::GetMeshPartCount(const CMeshData& mesh) { return mesh.GetChunk().drawCount; }

// The record points into the mesh's own chunk, so it must not be used after that chunk is gone. An
// index at or past drawCount gives null.
const MeshDrawRecord* CEngineBatchBackend::GetMeshPart(const CMeshData& mesh, uint32_t index) {
  const CGeometryChunk& chunk = mesh.GetChunk();
  return index < chunk.drawCount ? &chunk.draws[index] : nullptr;
}

// Fills in what the object's kind supports and leaves the rest at the defaults of BatchObjectInfo:
// an object that is not a renderable keeps draw list 0, id 0, no overrides and no occlusion slot.
BatchObjectInfo CEngineBatchBackend::DescribeObject(const CSceneObject& object) {
  BatchObjectInfo info;
  info.transform = object.GetTransform();
  info.colour = object.GetColour();
  info.depthBiasPreset = static_cast<uint8_t>(object.GetDepthBiasPreset());
  if (const CSceneRenderable* renderable = AsRenderable(&object)) {
    info.drawList = renderable->GetDrawList();
    info.objectId = renderable->GetObjectId();
    info.hasOverrides = renderable->GetMaterialOverrides() != nullptr;
    if (renderable->GetType() == kSceneRenderableMesh) {
      const auto* mesh = static_cast<const CSceneMesh*>(renderable);
      info.transformSpace = mesh->GetTransformSpace();
      info.occlusionSlot = mesh->GetOcclusionQuerySlot();
    }
  }
  return info;
}

// On success the id written to technique is the one BeginTechnique accepts, with the same vertex
// kind, pass group and mesh type. On false, technique is left untouched.
bool CEngineBatchBackend::FindTechnique(CMaterialBinding& material, uint32_t vertexKind, uint32_t passGroup,
                                        uint32_t meshType, BatchTechnique* technique) {
  CShaderEffect* bound = material.GetBoundEffect();
  if (bound == nullptr) {
    // The effect has not loaded: ask for it so that the material binds and draws later.
    ResourceHandle* effect = material.GetActiveEffect();
    if (effect != nullptr && !effect->IsLoaded()) effect->RequestLoad();
    return false;
  }
  CShaderEffect* effect = bound->FindTechnique(vertexKind, passGroup, meshType);
  if (effect == nullptr) return false;
  // The technique's entry is its identity; a key without a mesh-type token falls back to the
  // effect's entry of mesh type 0, which Begin then chooses as well.
  const uint32_t key = TechniqueKey(vertexKind, passGroup, meshType < kMeshTypeCount ? meshType : 0);
  // Starts as the effect itself, so the id is non-null even when no entry has the key; such
  // batches then group by effect.
  const void* id = effect;
  for (uint32_t i = 0; i < effect->GetTechniqueCount(); ++i) {
    if (effect->GetTechniques()[i].key == key) {
      id = &effect->GetTechniques()[i];
      break;
    }
  }
  // BeginTechnique refuses an id that was not recorded here.
  effectOfTechnique_[id] = effect;
  technique->id = id;
  technique->solidSortIndex = effect->GetSolidSortIndex();
  return true;
}

// active_ changes only after Begin succeeds, so a caller that gets false has nothing to end.
bool CEngineBatchBackend::BeginTechnique(const void* technique, uint32_t vertexKind, uint32_t passGroup,
                                         uint32_t meshType, uint32_t* passCount) {
  const auto found = effectOfTechnique_.find(technique);
  if (found == effectOfTechnique_.end()) return false;
  if (!found->second->Begin(vertexKind, passGroup, passCount, meshType)) return false;
  active_ = found->second;
  return true;
}

bool CEngineBatchBackend::BeginPass(uint32_t pass) { return active_ != nullptr && active_->BeginPass(pass); }

void CEngineBatchBackend::EndPass() {
  if (active_ != nullptr) active_->EndPass();
}

void CEngineBatchBackend::EndTechnique() {
  if (active_ != nullptr) active_->End();
  // From here until the next successful BeginTechnique, BeginPass, UsesConstant and
  // SamplesFrameMap answer false, and CommitChanges does nothing.
  active_ = nullptr;
}

// Whether the active effect (any of its techniques) binds the constant: skinning matrices and frame
// copies are asked of the effect, not of the one technique begun.
bool CEngineBatchBackend::UsesConstant(BatchConstant constant) {
  // Constants are global objects, so a binding is matched by address, not by name or value.
  const CGlobalShaderConstant* wanted = ConstantOf(constant);
  if (active_ == nullptr || wanted == nullptr) return false;
  for (uint32_t i = 0; i < active_->GetGlobalBindingCount(); ++i) {
    const CShaderEffect::GlobalBinding& binding = active_->GetGlobalBindings()[i];
    if (binding.constant == wanted) return true;
  }
  return false;
}

// Frame maps are bound as global constants too, so this is the same scan by address as in
// UsesConstant.
bool CEngineBatchBackend::SamplesFrameMap(BatchFrameMap map) {
  const CGlobalShaderConstant* wanted = FrameMapOf(map);
  if (active_ == nullptr || wanted == nullptr) return false;
  for (uint32_t i = 0; i < active_->GetGlobalBindingCount(); ++i) {
    const CShaderEffect::GlobalBinding& binding = active_->GetGlobalBindings()[i];
    if (binding.constant == wanted) return true;
  }
  return false;
}

void CEngineBatchBackend::SetDrawContext(const CViewState*) {}

// count is in floats, not bytes or registers: a 3x4 matrix is 12, hence 48 bytes.
void CEngineBatchBackend::SetConstant(BatchConstant constant, const float* values, uint32_t count) {
  CGlobalShaderConstant* target = ConstantOf(constant);
  if (target == nullptr) return;
  uint32_t size = count * static_cast<uint32_t>(sizeof(float));
  // Cuts the copy to the constant's storage, so surplus values are dropped: 384 floats are 1536
  // bytes, and a constant of 1200 bytes would take the first 1200. Commit is given the cut size as
  // well.
  if (size > target->GetValueSize()) size = target->GetValueSize();
  std::memcpy(target->GetValue(), values, size);
  target->Commit(size);
}

bool CEngineBatchBackend::ApplyMaterial(CMaterialBinding& material, const CSceneObject* object,
                                        bool withOverrides) {
  // Overrides reach the material through the renderable, so passing null is how an apply without
  // them is made. An object that is not a renderable gives null here too.
  const CSceneRenderable* renderable = withOverrides ? AsRenderable(object) : nullptr;
  return material.Apply(renderable, context_, nullptr);
}

void CEngineBatchBackend::ApplyAnimatedTextures(CMaterialBinding& material, const CSceneObject* object) {
  material.ApplyAnimatedTextures(AsRenderable(object), context_, nullptr);
}

// The qv:: is needed: inside the class the plain name finds this method, which would call itself
// without end.
void CEngineBatchBackend::SetDepthBias(float bias, float slopeScale) { qv::SetDepthBias(bias, slopeScale); }

void CEngineBatchBackend::ResolveFrameCopy(uint32_t mode) {
  if (resolve_ != nullptr) resolve_(mode, resolveData_);
}

void CEngineBatchBackend::CommitChanges() {
  if (active_ != nullptr) active_->CommitChanges();
}

// The checks on the object and its nodes come before the buffer is acquired, so a false return
// holds nothing. After true the caller must call EndSkinningPose, which releases the buffer; pose_
// has room for one at a time.
bool CEngineBatchBackend::BeginSkinningPose(const CSceneObject& object, BatchSkinningPose* pose) {
  const CSceneRenderable* renderable = AsRenderable(&object);
  if (renderable == nullptr || renderable->GetType() != kSceneRenderableModelInstance) return false;
  const auto* model = static_cast<const CSceneModelInstance*>(renderable);
  const CMeshNodeHierarchy* nodes = model->GetNodeHierarchy();
  if (nodes == nullptr || nodes->inverse == nullptr) return false;
  // The render side's own look at the buffer: no lock, nothing made here (the game side makes it).
  CPoseBuffer* buffer = model->AcquireRenderPose();
  if (buffer == nullptr) return false;
  pose_ = buffer;
  // The half the game side flipped over; it is writing the other one meanwhile.
  pose->current = buffer->GetTransforms(buffer->GetPreviousIndex());
  pose->stored = nodes->inverse;  // the node's inverse rest placement
  // The smaller count keeps an index below nodeCount valid in both arrays: 60 transforms against
  // 64 nodes gives 60.
  pose->nodeCount = buffer->GetNodeCount() < nodes->nodeCount ? buffer->GetNodeCount() : nodes->nodeCount;
  return true;
}

// Releases the buffer kept in pose_, whichever object is passed. The pointers in BatchSkinningPose
// must not be used afterwards.
void CEngineBatchBackend::EndSkinningPose(const CSceneObject&) {
  if (pose_ != nullptr) pose_->Release();
  pose_ = nullptr;
}

// The part's node list is stored as one byte per node in the mesh's raw data, so offset and count
// add up directly in bytes: offset 4000 with 20 nodes needs 4020. The result points into that data
// and is not a copy.
const uint8_t* CEngineBatchBackend::GetSkinningNodes(const CMeshData& mesh, const MeshDrawRecord& part) {
  if (mesh.GetRawData() == nullptr || part.skinningOffset + part.skinningNodeCount > mesh.GetRawDataSize()) {
    return nullptr;
  }
  return mesh.GetRawData() + part.skinningOffset;
}

// Draws the whole part, with the primitive and vertex counts of its own record.
void CEngineBatchBackend::DrawMeshPart(const CMeshData& mesh, const MeshDrawRecord& part) {
  DrawMeshRecord(mesh.GetChunk(), part, part.GetPrimitiveCount(), part.vertexCount);
}

void CEngineBatchBackend::DrawGeometryPart(const CGeometryChunk& geometry, const MeshDrawRecord& part) {
  DrawMeshRecord(geometry, part, part.GetPrimitiveCount(), part.vertexCount);
}

// The slot is passed through as it is and may be null, as it is for an object that is not a custom
// mesh.
void CEngineBatchBackend::DrawCustomObject(const CSceneObject& object, COcclusionQuerySlot* slot,
                                           const Vec3& eye) {
  if (customDraw_ != nullptr) customDraw_(object, slot, eye, customDrawData_);
}

}  // namespace qv
