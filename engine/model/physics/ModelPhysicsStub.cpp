// Placeholder bodies: no body is ever made, so every instance stays animation-driven. The arrays
// are still taken from the instance block so the block layout is the final one.
#include <new>

#include "engine/core/console/ConsoleVars.h"
#include "engine/model/file/ModelFile.h"
#include "engine/model/physics/ModelPhysics.h"

namespace qv {

namespace {

// Adding 7 and clearing the low three bits moves up to the next multiple of 8: 0 stays 0, 8 stays
// 8 and 12 becomes 16.
size_t RoundUp8(size_t bytes) { return (bytes + 7) & ~size_t{7}; }

CConsoleVarBool g_updateCharacterRigidBody(
    "UpdateCharacterRigidBody", false,
    "Determines whether the physics of a model should be updated while alive. This should be deprecated and moved "
    "into game code.");

}  // namespace

CConsoleVarBool& UpdateCharacterRigidBodyVar() { return g_updateCharacterRigidBody; }

// The arrays lie in the block given to Bind, so they are let go here but not freed; the block's
// memory stays the caller's.
CModelPhysics::~CModelPhysics() { Unbind(); }

// The three terms must match the steps Bind takes through the block, rounding included, or the
// last array would run past its end. With 8-byte pointers, 3 bodies take 24 bytes.
size_t CModelPhysics::GetBlockSize(const CModelFile* file) {
  if (file == nullptr) return 0;
  return RoundUp8(sizeof(CPhysicsRigidBody*) * file->BodyCount()) +
         RoundUp8(sizeof(CPhysicsConstraint*) * file->ConstraintCount()) +
         RoundUp8(sizeof(RigidTransform) * file->BoneTableCount());
}

// The block needs at least GetBlockSize(file) bytes, aligned for the arrays, and must outlive the
// binding. The old binding is dropped before the arguments are tested, so a null file or block
// leaves the object unbound.
void CModelPhysics::Bind(const CModelFile* file, uint8_t* block) {
  Unbind();
  if (file == nullptr || block == nullptr) return;
  file_ = file;
  bodyCount_ = file->BodyCount();
  constraintCount_ = file->ConstraintCount();
  boneCount_ = file->BoneTableCount();
  // The trailing parentheses zero the slots, so GetBody gives null rather than leftover block
  // contents.
  bodies_ = new (block) CPhysicsRigidBody*[bodyCount_]();
  block += RoundUp8(sizeof(CPhysicsRigidBody*) * bodyCount_);
  constraints_ = new (block) CPhysicsConstraint*[constraintCount_]();
  block += RoundUp8(sizeof(CPhysicsConstraint*) * constraintCount_);
  pose_ = new (block) RigidTransform[boneCount_]();
  poseDirty_ = 1;
}

// Only resets fields, so it may be repeated or run on an unbound object; Bind and the destructor
// both count on that.
void CModelPhysics::Unbind() {
  DestroyBodies();
  state_ = kNoPhysicsState;
  file_ = nullptr;
  bodies_ = nullptr;
  constraints_ = nullptr;
  pose_ = nullptr;
  bodyCount_ = constraintCount_ = boneCount_ = 0;
}

bool CModelPhysics::CreateBodies(CEngineObject*, const RigidTransform&, const ObjectCreateParams*) {
  DestroyBodies();
  return false;
}

// Leaves the arrays and counts alone, so the object stays bound and CreateBodies can be called
// again.
void CModelPhysics::DestroyBodies() {
  world_ = nullptr;
  active_ = 0;
  constraintsMade_ = 0;
}

void CModelPhysics::SetPhysicsState(int32_t index) { state_ = index; }
bool CModelPhysics::SetKinematicFlags(bool) { return false; }
bool CModelPhysics::Activate(bool) { return false; }
void CModelPhysics::Deactivate() { active_ = 0; }

// Clears the mark set by Bind, but leaves pose_ as it was and returns false.
bool CModelPhysics::UpdatePose(CModelNodeCache&, const AnimationTrackerList&, const RigidTransform&) {
  poseDirty_ = 0;
  return false;
}

// With no bodies to move, this and the four calls after it change nothing and return false.
bool CModelPhysics::TeleportRootBody(const RigidTransform&) { return false; }
bool CModelPhysics::DriveRootBody(uint32_t, const RigidTransform&) { return false; }
bool CModelPhysics::TeleportBodiesToPose(const RigidTransform&, CModelNodeCache&, const AnimationTrackerList&) {
  return false;
}
bool CModelPhysics::DriveBodiesToPose(uint32_t, const RigidTransform&, CModelNodeCache&,
                                      const AnimationTrackerList&) {
  return false;
}
bool CModelPhysics::BlendBodiesToPose(uint32_t, const RigidTransform&, CModelNodeCache&,
                                      const AnimationTrackerList&) {
  return false;
}

// Writes nothing, and Load reads nothing, so the stream position stays in step on both sides.
bool CModelPhysics::Save(IStreamOut&) const { return true; }
bool CModelPhysics::Load(IStreamIn&) { return true; }

// An index past the count and an unbound object both give null.
CPhysicsRigidBody* CModelPhysics::GetBody(uint32_t index) const {
  return index < bodyCount_ && bodies_ != nullptr ? bodies_[index] : nullptr;
}

}  // namespace qv
