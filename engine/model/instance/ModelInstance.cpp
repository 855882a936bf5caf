// Lifecycle, the model file, the engine-object setters and the render hooks of model instances.
#include "engine/model/instance/ModelInstance.h"

#include <new>

#include "engine/animation/engine/AnimationEngine.h"
#include "engine/core/console/ConsoleVars.h"
#include "engine/core/string/Strings.h"
#include "engine/model/file/ModelFile.h"
#include "engine/model/render/ModelRenderObject.h"
#include "engine/physics/body/RigidBody.h"
#include "engine/world/side/SideServices.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

CConsoleVarBool g_animPreUpdate("Anim.PreUpdate", true, "Use pre-update step");
CConsoleVarBool g_animEvalDuringPreUpdate("Anim.EvalDuringPreUpdate", false, "Use pre-update step");

// Adding 7 and clearing the low three bits rounds up: 13 becomes 16, and 16 stays 16.
size_t RoundUp8(size_t bytes) { return (bytes + 7) & ~size_t{7}; }

}  // namespace

CConsoleVarBool& AnimPreUpdateVar() { return g_animPreUpdate; }
CConsoleVarBool& AnimEvalDuringPreUpdateVar() { return g_animEvalDuringPreUpdate; }

CModelInstance::CModelInstance() : CEngineObject(kObjectKindModelInstance) {
  // The built-in tracker starts on set 0, meaning no model, and goes on the list at once, so the
  // list and the count agree at one from the start.
  builtInTracker_.InitFromSet(0, 0);
  builtInTracker_.SetTrackerId(AnimationTracker::kBaseTrackerId);
  trackers_.PushBack(builtInTracker_);
  trackerCount_ = 1;
}

// The job is stopped here as well as in DetachModelFile, which returns before that step when it
// refuses a call from a node controller. Trackers are deleted again because detaching without a
// model leaves them alone. The built-in tracker is a member, so it is only unlinked, never
// returned to the pool.
CModelInstance::~CModelInstance() {
  StopPendingJob();
  DetachModelFile();
  DeleteTrackers();
  FreeDroppedTrackers(true);
  CancelModelRenderUpdate(this);
  physics_.Unbind();
  nodeCache_.Unbind();
  builtInTracker_.Unlink();
}

RigidTransform CModelInstance::InstanceTransform() const {
  return RigidTransform(placement_.position, placement_.rotation);
}

bool CModelInstance::RefuseModelChangeInControllerCall(const char* operation) const {
  if (!nodeCache_.InControllerCall()) return false;
  GetConsoleRepository().Print(kConsoleColourWarning, 0,
                               "model instance: %s refused inside a node controller: the pose being composed "
                               "still uses the model\n",
                               operation);
  return true;
}

void CModelInstance::SetModelFile(CModelFile* file, const ObjectCreateParams* createData) {
  // The same file without bodies does not stop here: it is detached and attached afresh, which
  // gives the bodies another chance to be made.
  if (file != nullptr && file == modelFile_ && physics_.HasBodies()) return;
  // Asked before detaching, because DetachModelFile answers null both for a refusal and for having
  // no model, and going on after a refusal would overwrite a block still in use.
  if (RefuseModelChangeInControllerCall("SetModelFile")) return;
  // When the same file is attached again, this may drop its count to 0 before the AddRef below.
  // The file stays loaded, since a release only decrements and freeing waits for a purge.
  DetachModelFile();
  if (file == nullptr) return;

  // The block holds the node arrays, then the physics arrays, then the strings. Rounding each part
  // keeps the next one on an 8-byte boundary: 100 node bytes and 50 physics bytes become 104 and
  // 56, so the strings start at 160.
  const size_t nodeBytes = RoundUp8(CModelNodeCache::GetBlockSize(file));
  const size_t physicsBytes = RoundUp8(CModelPhysics::GetBlockSize(file));
  const uint32_t stringCount = file->RenderStringCount();
  const size_t size = nodeBytes + physicsBytes + sizeof(CHeapString) * stringCount;
  // The block is aligned for every array in it (transforms, pointers, string objects).
  auto* block = static_cast<uint8_t*>(::operator new(size == 0 ? 1 : size, std::nothrow));
  if (block == nullptr) return;
  // On failure the block is freed before any member points to it, and the instance is left with no
  // model.
  if (!nodeCache_.Bind(file, block)) {
    ::operator delete(block);
    return;
  }
  instanceBlock_ = block;
  physics_.Bind(file, block + nodeBytes);
  renderStrings_ = reinterpret_cast<CHeapString*>(block + nodeBytes + physicsBytes);
  // The block is raw memory, so each string is constructed in place and must be destroyed by hand
  // when detaching.
  for (uint32_t i = 0; i < stringCount; ++i) new (&renderStrings_[i]) CHeapString();
  renderStringCount_ = stringCount;

  // The reference is taken only after the steps that can fail, so the early returns above have
  // none to give back.
  file->AddRef();
  modelFile_ = file;
  animationSet_ = file->AnimationSetHandle();
  // Trackers added while no model was attached are still on the list at this point, so the loop
  // covers them as well as the built-in one.
  for (AnimationTracker& tracker : trackers_) BindTracker(tracker);

  physics_.CreateBodies(this, InstanceTransform(), createData);
  if (HasState(kObjectStateClientMade)) {
    // A second model keeps the render object and only changes its mesh.
    char path[kMaxPathSize];
    CModelRenderObject* render = GetModelRenderObject();
    if (render == nullptr) {
      CreateRenderObject();
    } else if (MeshPath(path, sizeof(path))) {
      render->LoadMesh(path);
    }
  }
  UpdatePhysicsMode();
}

CModelFile* CModelInstance::DetachModelFile() {
  // The composition that called a controller goes on writing the block and walking the controller
  // rings once the controller returns.
  if (RefuseModelChangeInControllerCall("DetachModelFile")) return nullptr;
  // A pending job writes into the block about to be freed: it must be gone first.
  StopPendingJob();
  if (modelFile_ == nullptr) return nullptr;
  // Both users of the block let go of it while it still exists; it is freed only after them and
  // the strings.
  nodeCache_.Unbind();
  physics_.Unbind();
  // Operator delete on the raw block runs no destructors, so the strings are destroyed one by one
  // first.
  for (uint32_t i = 0; i < renderStringCount_; ++i) renderStrings_[i].~CHeapString();
  renderStrings_ = nullptr;
  renderStringCount_ = 0;
  ::operator delete(instanceBlock_);
  instanceBlock_ = nullptr;
  DeleteTrackers();
  animationSet_ = 0;
  // With the set now 0, the built-in tracker is bound again so that it does not stay on the old
  // model's set.
  BindTracker(builtInTracker_);
  physicsDriven_ = 0;
  hiddenPieces_ = 0;
  // ReleaseModelRef clears the member, so the pointer to answer is copied first.
  CModelFile* old = modelFile_;
  ReleaseModelRef(modelFile_);
  return old;
}

void CModelInstance::QueueRenderUpdate() {
  ++renderUpdatesQueued_;
  QueueModelRenderUpdate(this);
}

void CModelInstance::PushColour() {
  // Sends the whole word read back from the base class, so a setter for one channel must store its
  // value there before calling this.
  if (renderObject != nullptr) renderObject->SetTagWord(GetColor32());
}

void CModelInstance::SetColorRGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  CEngineObject::SetColorRGBA(r, g, b, a);
  PushColour();
}

void CModelInstance::SetColorRGB(uint8_t r, uint8_t g, uint8_t b) {
  CEngineObject::SetColorRGB(r, g, b);
  PushColour();
}

void CModelInstance::SetColor32(uint32_t argb) {
  CEngineObject::SetColor32(argb);
  PushColour();
}

void CModelInstance::SetColorR(uint8_t r) {
  CEngineObject::SetColorR(r);
  PushColour();
}

void CModelInstance::SetColorG(uint8_t g) {
  CEngineObject::SetColorG(g);
  PushColour();
}

void CModelInstance::SetColorB(uint8_t b) {
  CEngineObject::SetColorB(b);
  PushColour();
}

void CModelInstance::SetColorA(uint8_t a) {
  CEngineObject::SetColorA(a);
  PushColour();
}

void CModelInstance::SetPosition(const Vec3& position) {
  CEngineObject::SetPosition(position);
  // The stored placement is handed on, not the argument, so the render object follows whatever the
  // base class kept.
  if (renderObject != nullptr) renderObject->SetPosition(placement_.position);
  if (physics_.HasBodies()) physics_.MarkPoseDirty();
}

void CModelInstance::SetRotation(const Quaternion& rotation) {
  CEngineObject::SetRotation(rotation);
  if (renderObject != nullptr) renderObject->SetRotation(placement_.rotation);
  if (physics_.HasBodies()) physics_.MarkPoseDirty();
}

// Silent concerns the base class call only: the render object and the bodies still learn of the
// new rotation.
void CModelInstance::SetRotationSilent(const Quaternion& rotation) {
  CEngineObject::SetRotationSilent(rotation);
  if (renderObject != nullptr) renderObject->SetRotation(placement_.rotation);
  if (physics_.HasBodies()) physics_.MarkPoseDirty();
}

// The pose is not marked dirty here, as InstanceTransform, which places the bodies, carries no
// scale.
void CModelInstance::SetScale(float scale) {
  CEngineObject::SetScale(scale);
  if (renderObject != nullptr) renderObject->SetScale(placement_.scale);
}

void CModelInstance::SetRigidTransform(const RigidTransform& transform) {
  CEngineObject::SetRigidTransform(transform);
  if (renderObject != nullptr) renderObject->SetRigidTransform(InstanceTransform());
  if (physics_.HasBodies()) physics_.MarkPoseDirty();
}

void CModelInstance::SetFlags(uint32_t engineFlags) {
  // Read before the base call overwrites it. Comparing it with the stored result, not with the
  // argument, finds the bits that really changed.
  const uint32_t old = engineFlags_;
  CEngineObject::SetFlags(engineFlags);
  if (renderObject != nullptr) {
    renderObject->SetPlaced((engineFlags_ & kEngineFlagVisible) != 0 ? 1 : 0);
    renderObject->SetDrawFlag((engineFlags_ & kEngineFlagSecondSwitchInverted) == 0 ? 1 : 0);
    renderObject->SetSettingByte1(ModelRenderMode(engineFlags_));
  }
  const uint32_t changed = old ^ engineFlags_;
  // Bodies are touched only when the collision bit flips, so setting the same flags again costs
  // them nothing. A body slot may be empty, hence the null test.
  if ((changed & kEngineFlagCollides) != 0) {
    for (uint32_t i = 0; i < physics_.BodyCount(); ++i) {
      if (CPhysicsRigidBody* body = physics_.GetBody(i))
        body->SetCollisionEnabled((engineFlags_ & kEngineFlagCollides) != 0);
    }
  }
  // Either physics bit can change who drives the bodies, so the mode is worked out again when one
  // of them flips.
  if ((changed & (kEngineFlagServerPhysics | kEngineFlagClientPhysics)) != 0) UpdatePhysicsMode();
}

}  // namespace qv
