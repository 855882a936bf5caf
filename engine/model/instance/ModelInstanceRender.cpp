// The render side of model instances: the render object's creation, the values handed on to it and
// the node transforms handed to its pose buffer at each frame start.
#include <vector>

#include "engine/core/string/Strings.h"
#include "engine/model/file/ModelFile.h"
#include "engine/model/instance/ModelInstance.h"
#include "engine/model/render/ModelRenderObject.h"
#include "engine/model/render/PoseSubmissions.h"
#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/world/PoseBuffer.h"

namespace qv {

// The second flag counts only when kEngineFlagRenderMode is set: without that bit the answer is 1
// whatever the other says, with both it is 2, with the first alone 3.
uint32_t ModelRenderMode(uint32_t engineFlags) {
  if ((engineFlags & kEngineFlagRenderMode) == 0) return 1;
  return (engineFlags & kEngineFlagRenderMode2) != 0 ? 2 : 3;
}

CModelRenderObject* CModelInstance::GetModelRenderObject() const {
  // An instance's render object is always a model render object; the type check keeps a stray
  // handle of another kind from being taken for one.
  if (renderObject == nullptr || renderObject->GetType() != kRenderableTypeModelInstance) return nullptr;
  return static_cast<CModelRenderObject*>(renderObject);
}

void CModelInstance::SetRenderScalar(float scalar) {
  // Kept even when there is no render object, so that CreateRenderObject can hand the value to one
  // made later.
  renderScalar_ = scalar;
  if (CModelRenderObject* render = GetModelRenderObject()) render->SetRenderScalar(scalar);
}

void CModelInstance::SetRenderVariant(uint16_t variant) {
  if (variant == renderVariant_) return;
  renderVariant_ = variant;
  Notify(kChangeAppearance);
  if (renderObject != nullptr) renderObject->SetFlagField7(variant);
}

bool CModelInstance::MeshPath(char* path, size_t size) const {
  if (modelFile_ == nullptr) return false;
  StrCopy(path, modelFile_->Name(), size);
  return ReplaceExtension(path, size, "mesh");
}

// Does nothing unless the instance is client-made, not server-made, and has a model file. If
// creation yields nothing, renderObject stays as it was; if only the mesh path cannot be built,
// the new object is kept without a mesh load.
void CModelInstance::CreateRenderObject() {
  if (!HasState(kObjectStateClientMade) || HasState(kObjectStateServerMade) || modelFile_ == nullptr) return;
  SceneModelInstanceDescription description;
  description.transform = placement_;
  description.colour = GetColor32();
  description.placed = (engineFlags_ & kEngineFlagVisible) != 0;
  description.lit = (engineFlags_ & kEngineFlagSecondSwitchInverted) == 0;
  description.drawList = static_cast<uint8_t>(ModelRenderMode(engineFlags_));
  // Only the low two bits are used here: variant 6 (binary 110) gives level 2.
  description.shadowLevel = static_cast<uint8_t>(renderVariant_ & 3u);
  description.renderScalar = renderScalar_;
  description.fadeStart = -1.0f;
  description.fadeEnd = -1.0f;

  CSceneRenderableHandle* made = nullptr;
  CreateModelRenderObject(description, made);
  if (made == nullptr) return;
  RefPtrAssignScene(renderObject, made);
  char path[kMaxPathSize];
  if (MeshPath(path, sizeof(path))) static_cast<CModelRenderObject*>(made)->LoadMesh(path);
  // The local reference is given up last, since LoadMesh above still works through this pointer.
  made->Release();
}

void CModelInstance::SendBoundingSphere() {
  CModelRenderObject* render = GetModelRenderObject();
  if (render == nullptr || modelFile_ == nullptr) return;
  // Without physics the sphere sits at the origin with the file's bounding radius. Physics can
  // carry the bones away from there, so the sphere is then centred on the physics root bone.
  if (physicsDriven_ == 0) {
    render->SetBoundingSphere(Vec3{0.0f, 0.0f, 0.0f}, modelFile_->BoundingRadius());
    return;
  }
  ScaledTransform root;
  GetBoneTransform(modelFile_->PhysicsRootBone(), root, false);
  render->SetBoundingSphere(root.position, modelFile_->PhysicsRadius());
}

void CModelInstance::SubmitNodeTransforms() {
  TakePublishedCompletion();
  // Must be read before RequestAll below, which would hide that some bone had not been requested.
  // The loop stops at the first such bone; with no bones the answer stays true.
  bool allRequested = true;
  for (uint32_t bone = 0; bone < nodeCache_.BoneCount() && allRequested; ++bone)
    allRequested = nodeCache_.IsRequested(bone);
  nodeCache_.RequestAll();
  CModelRenderObject* render = GetModelRenderObject();
  if (render == nullptr || modelFile_ == nullptr) return;
  CPoseBufferHandle* pose = render->GetPoseBuffer();
  if (pose == nullptr) return;
  const uint32_t bones = nodeCache_.BoneCount();
  bool posed = false;
  if (physicsDriven_ != 0) {
    // A pending job is stopped before UpdatePose works on the same node cache.
    StopPendingJob();
    physics_.MarkPoseDirty();
    if (physics_.UpdatePose(nodeCache_, TrackerList(), InstanceTransform()) && physics_.Pose() != nullptr) {
      // Main thread only: one scratch array serves every instance.
      static std::vector<ScaledTransform> world;
      world.resize(bones);
      for (uint32_t i = 0; i < bones; ++i) {
        const RigidTransform& node = physics_.Pose()[i];
        world[i] = ScaledTransform(node.position, node.rotation, 1.0f);
      }
      pose->StoreNodeTransforms(placement_, world.data(), bones);
      posed = true;
    }
  } else {
    // A fresh cache that covered every bone already holds this pose.
    bool evaluated = !nodeCache_.IsStale() && allRequested;
    if (!evaluated) {
      StopPendingJob();
      evaluated = nodeCache_.Evaluate(TrackerList());
    }
    if (evaluated) {
      pose->WriteTransforms(nodeCache_.Transforms(), bones);
      posed = true;
    }
  }
  if (posed) {
    // The 64-bit mask goes out as two words, low half first: bit 35 becomes bit 3 of the second
    // word.
    const uint32_t hidden[2] = {static_cast<uint32_t>(hiddenPieces_),
                                static_cast<uint32_t>(hiddenPieces_ >> 32)};
    pose->WriteBits(hidden, 2);
    // Flips only after both the transforms and the hidden bits are written, so they go out
    // together; without a pose neither the bits nor the flip happen.
    pose->Flip();
    NotePoseBufferSubmitted();
  }
  pose->Release();
}

}  // namespace qv
