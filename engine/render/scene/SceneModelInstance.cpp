/*
 * Ties a model's mesh to the pose buffer that holds bits for its nodes, and keeps the model's
 * bounds, distance fade and material overrides. The pose handle lives as long as the object and is
 * shared by reference count, while the buffer inside it is replaced when the mesh changes. SetMesh
 * tries to build that buffer at once; if the mesh is not loaded yet, GetPoseBuffer tries again
 * when asked. poseLock_ covers both paths, so a mesh change and a buffer build cannot interleave.
 */
#include "engine/render/scene/SceneModelInstance.h"

#include <cmath>
#include <new>

#include "engine/core/string/Strings.h"
#include "engine/render/material/Material.h"
#include "engine/render/mesh/MeshData.h"
#include "engine/render/scene/SceneBoundsMath.h"
#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/world/PoseBuffer.h"

namespace qv {
namespace {

// A fade band this narrow or inverted fades nothing.
constexpr float kNarrowInstanceFadeBand = 0.01f;

// Stores the fade as a start and the inverse of its length, so a reader can multiply instead of
// divide. Start 100 and end 150 give 0.02; start 100 and end 100.005 give 0, as the band is too
// narrow. A negative start means no fade, whatever the end is.
void SetFade(float start, float end, float* fadeStart, float* fadeInverse) {
  if (start < 0.0f) {
    *fadeStart = kSceneUnlimited;
    *fadeInverse = 0.0f;
    return;
  }
  *fadeStart = start;
  *fadeInverse = start + kNarrowInstanceFadeBand >= end ? 0.0f : 1.0f / (end - start);
}

}  // namespace

CSceneModelInstance::CSceneModelInstance(const SceneModelInstanceDescription& description)
    : CSceneRenderable(kSceneRenderableModelInstance, description),
      value_(description.value),
      poseHandle_(new CPoseBufferHandle()),
      localSphere_(description.localSphere),
      renderScalar_(description.renderScalar) {
  SetFade(description.fadeStart, description.fadeEnd, &fadeStart_, &fadeInverse_);
  PostRingLink();
}

CSceneModelInstance::~CSceneModelInstance() {
  // The game side may still hold the handle; its buffer goes with its last reference.
  poseHandle_->Release();
  ClearMaterialOverrides();
  mesh_.Reset();
}

void CSceneModelInstance::UpdateBounds() {
  StoreSphereBounds(PlaceScenePoint(transform_, localSphere_.centre),
                    localSphere_.radius * std::fabs(transform_.scale));
}

// The caller must hold poseLock_. True means that a new buffer sized for the current mesh is in
// the handle. On false the handle keeps whatever it had, which is why SetMesh clears it itself.
bool CSceneModelInstance::MakePoseBufferLocked() {
  ResourceHandle* mesh = mesh_.Get();
  if (mesh == nullptr || (mesh->GetFlags() & ResourceHandle::kFailed) != 0 || !mesh->IsLoaded()) return false;
  // A use on the data keeps an unload pass from freeing it while the node count is read (this may
  // run on the game thread).
  if (mesh->AcquireData() == nullptr) return false;
  const CMeshData* data = GetLoadedMesh(mesh);
  const CMeshNodeHierarchy* nodes = data != nullptr ? data->GetNodeHierarchy() : nullptr;
  // A loaded mesh without a hierarchy counts as zero nodes and still goes on to get a buffer; only
  // missing data is a failure.
  const uint32_t nodeCount = nodes != nullptr ? nodes->nodeCount : 0;
  // The count has been copied by now. After this release the data may be freed, so the pointer is
  // only compared with null, never followed.
  mesh->ReleaseData();
  if (data == nullptr) return false;

  auto* buffer = new (std::nothrow) CPoseBuffer();
  if (buffer == nullptr) return false;
  const bool made = buffer->Resize(nodeCount, kPoseBits);
  if (made) poseHandle_->SetBuffer(buffer);
  buffer->Release();  // the handle holds its own reference
  return made;
}

void CSceneModelInstance::SetMesh(const char* name) {
  {
    std::lock_guard<std::mutex> lock(poseLock_);
    // The name comes with the command; a resource of another kind is no model's mesh.
    if (name != nullptr && HasExtension(name, kMeshTypeName)) {
      mesh_.AssignByName(name, 0);
    } else {
      mesh_.Reset();
    }
    // The old buffer was sized for the previous mesh, so it must not stay when no new one can be
    // made.
    if (!MakePoseBufferLocked()) poseHandle_->SetBuffer(nullptr);
  }
  Relink();
}

void CSceneModelInstance::SetLocalSphere(const Vec3& centre, float radius) {
  localSphere_.centre = centre;
  localSphere_.radius = radius;
  Relink();
}

void CSceneModelInstance::SetDistanceFade(float start, float end) { SetFade(start, end, &fadeStart_, &fadeInverse_); }

// An index out of range is ignored, and a null or empty name removes the override.
void CSceneModelInstance::SetMaterialOverride(uint32_t index, const char* name) {
  if (index >= kMaterialOverrideCount) return;
  if (name == nullptr || name[0] == '\0') {
    materialOverrides_[index].Reset();
    return;
  }
  GetMaterialRegistry().FindResource(name, materialOverrides_[index]);
}

void CSceneModelInstance::ClearMaterialOverrides() {
  for (ResourceHandleRef& entry : materialOverrides_) entry.Reset();
}

// The name is ignored: the load is for the mesh that SetMesh last assigned, so SetMesh has to come
// first.
void CSceneModelInstance::RequestMeshLoad(const char* /*name*/) {
  ResourceHandle* mesh = mesh_.Get();
  if (mesh != nullptr && !mesh->IsLoaded()) mesh->RequestLoad();
}

const CMeshNodeHierarchy* CSceneModelInstance::GetNodeHierarchy() const { return mesh_.GetNodeHierarchy(); }

// The acquired reference keeps the buffer alive during the read, even if SetMesh replaces it
// meanwhile. Without a buffer every bit reads as unset.
bool CSceneModelInstance::IsPoseBitSet(uint32_t bit) const {
  CPoseBuffer* buffer = poseHandle_->AcquireBuffer();
  if (buffer == nullptr) return false;
  const bool set = buffer->IsPreviousBitSet(bit);
  buffer->Release();
  return set;
}

// May return null; otherwise the caller owns a reference and must release it, as IsPoseBitSet
// does.
CPoseBuffer* CSceneModelInstance::AcquireRenderPose() const { return poseHandle_->AcquireBuffer(); }

// The caller gets its own reference to the handle and must release it. The handle may still be
// without a buffer, for instance while the mesh is not loaded.
CPoseBufferHandle* CSceneModelInstance::GetPoseBuffer() {
  std::lock_guard<std::mutex> lock(poseLock_);
  if (!poseHandle_->HasBuffer()) MakePoseBufferLocked();
  poseHandle_->AddRef();
  return poseHandle_;
}

ResourceHandle* CSceneModelInstance::GetMaterialOverride(uint32_t index) const {
  return index < kMaterialOverrideCount ? materialOverrides_[index].Get() : nullptr;
}

}  // namespace qv
