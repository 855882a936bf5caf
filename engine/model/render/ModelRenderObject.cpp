/*
 * Turns calls on a model's render object into commands for the scene object embedded in it. Each
 * setter hands Post a CSceneModelInstance member function and its arguments, so the change happens
 * when the command runs, not during the call. Texts travel as RingText with a length limit.
 * GetPoseBuffer is the exception: it asks the scene object directly.
 */
#include "engine/model/render/ModelRenderObject.h"

#include <new>

#include "engine/core/string/Strings.h"
#include "engine/render/ring/RenderCommandQueue.h"

namespace qv {

// The base is built before scene_, so it receives the address of a member not yet constructed and
// may keep it but not use it.
CModelRenderObject::CModelRenderObject(const SceneModelInstanceDescription& description)
    : CSceneRenderableHandle(&scene_), scene_(description) {}

void CModelRenderObject::SetRenderScalar(float scalar) {
  Post(&CSceneModelInstance::SetRenderScalar, scalar);
}

void CModelRenderObject::SetBoundingSphere(const Vec3& centre, float radius) {
  Post(&CSceneModelInstance::SetLocalSphere, centre, radius);
}

void CModelRenderObject::ClearRenderStrings() { Post(&CSceneModelInstance::ClearMaterialOverrides); }

void CModelRenderObject::SetRenderString(uint32_t index, const char* text) {
  // The scene object ignores an index of 16 or more; the text is cut so one record stays small
  // whatever the game module hands in.
  Post(&CSceneModelInstance::SetMaterialOverride, index, RingText{text, kMaxRenderStringLength});
}

void CModelRenderObject::RequestMesh(const char* unused) {
  Post(&CSceneModelInstance::RequestMeshLoad, RingText{unused, kMaxPathSize - 1});
}

void CModelRenderObject::LoadMesh(const char* path) {
  Post(&CSceneModelInstance::SetMesh, RingText{path, kMaxPathSize - 1});
}

void CModelRenderObject::SetDistanceRange(float start, float end) {
  Post(&CSceneModelInstance::SetDistanceFade, start, end);
}

CPoseBufferHandle* CModelRenderObject::GetPoseBuffer() { return scene_.GetPoseBuffer(); }

void CreateModelRenderObject(const SceneModelInstanceDescription& description,
                             CSceneRenderableHandle*& holder) {
  // If the allocation fails, the holder keeps what it had and no error is reported.
  auto* object = new (std::nothrow) CModelRenderObject(description);
  if (object == nullptr) return;
  RefPtrAssignScene<CSceneRenderableHandle>(holder, object);
}

}  // namespace qv
