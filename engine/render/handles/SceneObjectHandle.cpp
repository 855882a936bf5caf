/*
 * Gives game code a counted handle whose setters become commands on the scene object, run later by
 * the render thread in posting order. The count is changed on the game thread alone, but the last
 * release posts the handle's deletion instead of deleting it there, because the scene object is
 * embedded in the handle and earlier commands still point at it. The renderable handle adds
 * parameter overrides and draw settings on the same path.
 */
#include "engine/render/handles/SceneObjectHandle.h"

#include <cassert>

#include "engine/render/params/ParameterBlock.h"
#include "engine/render/params/RenderRef.h"
#include "engine/render/proxy/RenderProxy.h"

namespace qv {

CSceneObjectHandle::~CSceneObjectHandle() = default;

// With NDEBUG defined the body is empty, so the check costs nothing and catches nothing in such
// builds.
void CSceneObjectHandle::AssertOwningThread() const {
#ifndef NDEBUG
  // The count is plain: only the ring's producer may touch it. A thread that never claimed the
  // ring (single-thread use, tests) may still use the handles it made itself.
  const CRenderCommandQueue* ring = FindRenderCommandQueue();
  assert(((ring != nullptr && ring->IsProducer()) || std::this_thread::get_id() == creator_) &&
         "scene-object handles are counted on the ring's producer thread only");
#endif
}

uint8_t CSceneObjectHandle::GetKind() const { return static_cast<uint8_t>(scene_->GetKind()); }

// The returned pointer carries a new reference, which the caller must release.
CSceneObjectHandle* CSceneObjectHandle::GetRef() {
  AddRef();
  return this;
}

void CSceneObjectHandle::AddRef() {
  AssertOwningThread();
  ++references_;
}

// With count 2, the first call leaves 1 and returns; the second reaches 0 and starts the teardown.
// OnFinalRelease runs at once on this thread, so a derived handle can leave game-side lists while
// it is still whole. After that the handle must not be used.
void CSceneObjectHandle::Release() {
  AssertOwningThread();
  if (--references_ != 0) return;
  OnFinalRelease();
  // Commands posted earlier still name the scene object; the ring runs them before this one.
  CRenderCommandQueue& queue = GetRenderCommandQueue();
  queue.PostCall(&CSceneObjectHandle::DeleteOnRenderThread, this);
  queue.Kick();
}

// A static member, so the command can call it with a plain pointer and it can still reach a
// destructor that is not public. The virtual destructor then destroys the derived handle together
// with its embedded scene object.
void CSceneObjectHandle::DeleteOnRenderThread(CSceneObjectHandle* handle) { delete handle; }

// As with the setters below, the change is only queued: the scene object may still hold the old
// position when this returns.
void CSceneObjectHandle::SetPosition(const Vec3& position) { Post(&CSceneObject::SetPosition, position); }

void CSceneObjectHandle::SetRotation(const Quaternion& rotation) { Post(&CSceneObject::SetRotation, rotation); }

void CSceneObjectHandle::SetTransform(const ScaledTransform& transform) {
  Post(&CSceneObject::SetTransform, transform);
}

void CSceneObjectHandle::SetRigidTransform(const RigidTransform& transform) {
  Post(&CSceneObject::SetRigidTransform, transform);
}

void CSceneObjectHandle::SetScale(float scale) { Post(&CSceneObject::SetScale, scale); }

// Any nonzero byte becomes true, so 1 and 2 both place the object.
void CSceneObjectHandle::SetPlaced(uint8_t placed) { Post(&CSceneObject::SetPlaced, placed != 0); }

// Replaces the whole colour word, alpha included, so a SetAlpha meant to last must be called after
// it.
void CSceneObjectHandle::SetTagWord(uint32_t colour) { Post(&CSceneObject::SetColorWord, colour); }

void CSceneObjectHandle::SetColor(uint8_t red, uint8_t green, uint8_t blue) {
  Post(&CSceneObject::SetColor, red, green, blue);
}

void CSceneObjectHandle::SetAlpha(uint8_t alpha) { Post(&CSceneObject::SetAlpha, alpha); }

void CSceneObjectHandle::SetDrawDistance(float distance) { Post(&CSceneObject::SetDrawDistance, distance); }

void CSceneObjectHandle::SetFadeRange(float start, float end) { Post(&CSceneObject::SetFadeRange, start, end); }

void CSceneObjectHandle::ClearDrawDistance() { Post(&CSceneObject::ClearDrawDistance); }

// ---- Renderable handle.

uint8_t CSceneRenderableHandle::GetType() const { return GetRenderable().GetType(); }

void CSceneRenderableHandle::AddParameterOverride(uint32_t key, CRenderProxy* block) {
  // A null proxy, or one without a block, posts nothing.
  if (block == nullptr || block->GetBlock() == nullptr) return;
  // The block is taken from the proxy now and the command holds its own reference to it, so the
  // proxy need not live until the command runs.
  Post(&CSceneRenderable::AddParameterOverride, key, TRenderRef<CParameterBlock>(block->GetBlock()));
}

void CSceneRenderableHandle::RemoveParameterOverride(uint32_t key, CRenderProxy* block) {
  if (block == nullptr || block->GetBlock() == nullptr) return;
  // Names the key together with the block the proxy holds at this call. A removal made after its
  // add also runs after it, as both go through the ring.
  Post(&CSceneRenderable::RemoveParameterOverride, key, TRenderRef<CParameterBlock>(block->GetBlock()));
}

void CSceneRenderableHandle::ClearParameterOverrides() { Post(&CSceneRenderable::ClearParameterOverrides); }

// The byte is widened unchanged, not reduced to 0 or 1 as SetPlaced does.
void CSceneRenderableHandle::SetDrawFlag(uint8_t value) { Post(&CSceneObject::SetDrawFlag, uint32_t{value}); }

void CSceneRenderableHandle::SetFadeFlag(uint8_t value) { Post(&CSceneObject::SetFadeFlag, uint32_t{value}); }

void CSceneRenderableHandle::SetSettingByte1(uint32_t value) {
  // The cast keeps the low 8 bits, so 256 would arrive as 0.
  Post(&CSceneRenderable::SetSettingByte1, static_cast<uint8_t>(value));
}

void CSceneRenderableHandle::SetFlagField7(uint32_t value) { Post(&CSceneObject::SetFlagField7, value); }

void CSceneRenderableHandle::SetDepthBiasPreset(uint8_t index) {
  // The preset index is stored through the object's flag field 9; it is passed on without a range
  // check here.
  Post(&CSceneObject::SetFlagField9, uint32_t{index});
}

// Posts the scene method without a number, SetSettingByte, which is separate from the
// SetSettingByte1 used above.
void CSceneRenderableHandle::SetSettingByte2(uint8_t value) { Post(&CSceneRenderable::SetSettingByte, value); }

}  // namespace qv
