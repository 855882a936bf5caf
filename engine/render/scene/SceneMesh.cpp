/*
 * Runs the life of a custom-drawn mesh: its local bounds, the owner's two values, and the
 * occlusion query that can take over its drawing. The callback's flags are read once at
 * construction and later decide which notices the owner gets. Changing the local sphere or box
 * also selects which of the two UpdateBounds uses, then relinks. An occlusion slot, once taken,
 * stays with the mesh until the destructor gives it back to the pool.
 */
#include "engine/render/scene/SceneMesh.h"

#include <cmath>

#include "engine/core/string/Strings.h"
#include "engine/render/material/MaterialReference.h"
#include "engine/render/scene/SceneBoundsMath.h"
#include "engine/render/scene/SceneContext.h"
#include "engine/render/world/OcclusionQueryPool.h"
#include "engine/resource/files/EngineResourcePath.h"

namespace qv {

// Without a callback the flags are 0. Both local shapes are copied whatever the kind, but only the
// one that boundsKind_ names is read for the bounds.
CSceneMesh::CSceneMesh(const SceneMeshDescription& description)
    : CSceneRenderable(kSceneRenderableMesh, description),
      frameStamp_(description.frameStamp),
      callback_(description.callback),
      callbackFlags_(description.callback != nullptr ? description.callback->GetFlags() : 0),
      transformSpace_(description.transformSpace),
      boundsKind_(description.boundsKind),
      localSphere_(description.localSphere),
      localBox_(description.localBox),
      drawBinding_(description.drawBinding) {
  PostRingLink();
}

CSceneMesh::~CSceneMesh() {
  for (uint32_t i = 0; i < kOwnerValueCount; ++i) SetOwnerValue(i, 0);
  if (callback_ != nullptr && (callbackFlags_ & kSceneMeshNotifyDestroyed) != 0) callback_->OnMeshDestroyed();
  if (slot_ != nullptr) GetSceneContext().GetOcclusionQueryPool().Free(slot_);
  slot_ = nullptr;
  drawBinding_.Reset();
}

void CSceneMesh::UpdateBounds() {
  if (boundsKind_ == SceneMeshBoundsKind::kSphere) {
    StoreSphereBounds(PlaceScenePoint(transform_, localSphere_.centre),
                      localSphere_.radius * std::fabs(transform_.scale));
  } else if (boundsKind_ == SceneMeshBoundsKind::kBox) {
    // Deliberately without the rotation: the owner places a rotated mesh's box itself.
    Aabb box;
    // With position x 10 and scale 2, local x from -1 to 3 becomes 8 to 16.
    SetSceneBoxFromCorners(box, transform_.position + transform_.scale * localBox_.min,
                           transform_.position + transform_.scale * localBox_.max);
    StoreBoxBounds(box.min, box.max);
  }
}

// The owner is told before the store, so during the callback GetOwnerValue still returns the
// previous value. Setting an equal value sends no notice.
void CSceneMesh::SetOwnerValue(uint32_t index, uint32_t value) {
  if (index >= kOwnerValueCount) return;
  const uint32_t previous = ownerValues_[index];
  if (previous != value && callback_ != nullptr && (callbackFlags_ & kSceneMeshNotifyValueChange) != 0) {
    callback_->OnOwnerValueChanged(index, previous, value);
  }
  ownerValues_[index] = value;
}

void CSceneMesh::SetLocalBox(const Vec3& min, const Vec3& max) {
  boundsKind_ = SceneMeshBoundsKind::kBox;
  localBox_.min = min;
  localBox_.max = max;
  Relink();
}

void CSceneMesh::SetLocalSphere(const Vec3& centre, float radius) {
  boundsKind_ = SceneMeshBoundsKind::kSphere;
  localSphere_.centre = centre;
  localSphere_.radius = radius;
  Relink();
}

// A repeated call keeps the held slot but makes a new material instance. The draw binding is
// replaced only after every step has succeeded, so a failure on the way leaves the mesh drawing
// with the material it had.
void CSceneMesh::CreateOcclusionQuery() {
  if (slot_ == nullptr) slot_ = GetSceneContext().GetOcclusionQueryPool().Allocate();
  // Drawn with the query's material but without a slot, the mesh would show in the scene as the
  // query's flat fill: with the pool exhausted it keeps drawing as it did.
  if (slot_ == nullptr) return;
  char path[kMaxPathSize];
  if (FormatEngineResourcePath(kEngineResourceMaterials, "occlusionquery.mat", path, sizeof(path)) < 0) return;
  CMaterialReference* reference = CMaterialReference::Create(path);
  if (reference == nullptr) return;
  CMaterialInstance* binding = CMaterialInstance::Create(reference);
  // The local count on the reference is given up here, before the null test, so that both outcomes
  // release it.
  reference->Release();
  if (binding == nullptr) return;
  drawBinding_ = TRenderRef<CMaterialInstance>(binding);
  binding->Release();  // the creator's count; drawBinding_ holds its own
}

void CSceneMesh::UpdateOcclusionQuery() {
  if (slot_ != nullptr) slot_->Update();
}

}  // namespace qv
