/*
 * Controls a custom-drawn mesh from the game thread while its scene object is changed on the
 * render thread. Construction fills the custom-draw record and links it, which lets the collection
 * pass call back into the handle. Most setters only post a command, but owner values also keep a
 * game-side mask, the draw binding hands a reference across threads, and the occlusion result
 * returns through an atomic.
 */
#include "engine/render/handles/SceneMeshHandle.h"

#include "engine/render/customdraw/CustomDrawMemory.h"
#include "engine/render/material/MaterialReference.h"

namespace qv {

CSceneMeshHandle::CSceneMeshHandle(const SceneMeshHandleDescription& description)
    : CSceneRenderableHandle(&scene_), scene_(description) {
  customDraw_.flags = scene_.GetCallbackFlags();
  customDraw_.callback = description.callback;
  customDraw_.owner = this;
  customDraw_.userData = description.customDrawUserData;
  customDraw_.lastDrawFrame.store(description.frameStamp, std::memory_order_relaxed);
  // Linked only after the record's fields are filled, so a walk of the list does not meet a
  // half-built entry.
  LinkCustomDrawObject(customDraw_);
  SetPosition(description.transform.position);
}

CSceneMeshHandle::~CSceneMeshHandle() = default;

// Runs on the releasing thread before the deletion is posted, so the list no longer names the
// handle once the render thread is free to delete it.
void CSceneMeshHandle::OnFinalRelease() { UnlinkCustomDrawObject(customDraw_); }

void CSceneMeshHandle::ClearOwnerValue(uint32_t index) {
  // The range test comes first and keeps the shift valid. With mask 2 (only value 1 set), clearing
  // index 0 returns here, while clearing index 1 posts and leaves mask 0.
  if (index >= CSceneMesh::kOwnerValueCount || (ownerValuesSet_ & (1u << index)) == 0) return;
  Post(&CSceneMesh::ClearOwnerValue, index);
  ownerValuesSet_ = static_cast<uint8_t>(ownerValuesSet_ & ~(1u << index));
}

void CSceneMeshHandle::SetOwnerValue(uint32_t index, uint32_t value) {
  Post(&CSceneMesh::SetOwnerValue, index, value);
  // An index out of range is still posted but marks no bit. Setting index 1 when the mask is 1
  // gives 1 | 2 = 3.
  if (index < CSceneMesh::kOwnerValueCount) ownerValuesSet_ = static_cast<uint8_t>(ownerValuesSet_ | (1u << index));
}

void CSceneMeshHandle::SetLocalBox(const Vec3& min, const Vec3& max) { Post(&CSceneMesh::SetLocalBox, min, max); }

void CSceneMeshHandle::SetLocalSphere(const Vec3& centre, float radius) {
  Post(&CSceneMesh::SetLocalSphere, centre, radius);
}

// Runs on the render thread. The temporary reference keeps the binding alive through the
// assignment, and only then is the reference handed over by the caller dropped; releasing first
// could free the binding before the mesh holds it.
void CSceneMeshHandle::AssignMeshData(CSceneMesh* mesh, CMaterialInstance* binding) {
  mesh->SetMeshData(TRenderRef<CMaterialInstance>(binding));
  if (binding != nullptr) binding->Release();
}

void CSceneMeshHandle::SetMeshData(CMaterialInstance* binding) {
  // The binding's count is plain: it changes hands with the command rather than being counted on
  // both threads, so only the render thread touches it from here on.
  CRenderCommandQueue& queue = GetRenderCommandQueue();
  const bool posted = queue.PostCall(&CSceneMeshHandle::AssignMeshData, &scene_, binding);
  queue.Kick();
  // AssignMeshData will not run for a command that was not posted, so the caller's reference is
  // dropped here instead.
  if (!posted && binding != nullptr) binding->Release();
}

void CSceneMeshHandle::SetSettingByte(uint32_t value) {
  // Only the low 8 bits are kept: 258 would arrive as 2.
  Post(&CSceneMesh::SetSettingByte, static_cast<uint8_t>(value));
}

float CSceneMeshHandle::GetOcclusionResult() const { return occlusionResult_.load(std::memory_order_relaxed); }

void CSceneMeshHandle::CreateOcclusionQuery() { Post(&CSceneMesh::CreateOcclusionQuery); }

void CSceneMeshHandle::UpdateOcclusionQuery() {
  CRenderCommandQueue& queue = GetRenderCommandQueue();
  // Posted on the handle rather than the scene object, because the result has to be copied into
  // the handle's own atomic afterwards.
  queue.PostCall(this, &CSceneMeshHandle::UpdateOcclusionOnRenderThread);
  queue.Kick();
}

void CSceneMeshHandle::UpdateOcclusionOnRenderThread() {
  scene_.UpdateOcclusionQuery();
  occlusionResult_.store(scene_.GetOcclusionResult(), std::memory_order_relaxed);
}

}  // namespace qv
