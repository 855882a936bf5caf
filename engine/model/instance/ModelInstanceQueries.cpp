// Animation-set queries, pieces, render strings, skeleton lookups, save and restore, and the
// physics hooks of model instances.
#include <cstring>

#include "engine/animation/data/AnimationInfo.h"
#include "engine/animation/engine/AnimationEngine.h"
#include "engine/animation/engine/AnimationSet.h"
#include "engine/animation/skeleton/Skeleton.h"
#include "engine/core/string/Strings.h"
#include "engine/model/file/ModelFile.h"
#include "engine/model/instance/ModelInstance.h"
#include "engine/physics/body/RigidBody.h"
#include "engine/world/side/SideServices.h"

namespace qv {

namespace {

// Looks the set up by handle on each call. A zero handle or a missing engine gives null, which the
// queries below turn into their empty result.
const AnimationSet* SetOf(uint32_t handle) {
  if (handle == 0) return nullptr;
  IAnimationEngine* engine = GetAnimationEngine();
  return engine != nullptr ? engine->GetAnimationSet(handle) : nullptr;
}

uint32_t HashOf(const char* name) {
  IAnimationEngine* engine = GetAnimationEngine();
  return engine != nullptr ? engine->HashName(name) : 0;
}

}  // namespace

// ---- Animation-set queries ----

uint32_t CModelInstance::GetAnimationCount() const {
  const AnimationSet* set = SetOf(animationSet_);
  return set != nullptr ? static_cast<uint32_t>(set->VisibleAnimations().Count()) : 0;
}

// Zero doubles as the failure value, for a missing set as well as for an index at or past
// GetAnimationCount.
uint32_t CModelInstance::GetAnimationHandle(uint32_t index) const {
  const AnimationSet* set = SetOf(animationSet_);
  if (set == nullptr || index >= set->VisibleAnimations().Count()) return 0;
  return set->VisibleAnimations()[index].key;
}

const AnimationInfo* CModelInstance::GetAnimationInfo(uint32_t animationHandle) const {
  const AnimationSet* set = SetOf(animationSet_);
  return set != nullptr ? set->GetAnimationInfo(animationHandle) : nullptr;
}

// Takes the time of the last array entry without searching for the largest, so it relies on the
// keys being stored in time order.
uint32_t CModelInstance::GetLastKeyTime(uint32_t animationHandle) const {
  const AnimationInfo* info = GetAnimationInfo(animationHandle);
  if (info == nullptr || info->keys == nullptr || info->keyCount == 0) return 0;
  return KeyTime(info->keys[info->keyCount - 1]);
}

Vec3 CModelInstance::GetAnimationExtents(uint32_t animationHandle) const {
  if (animationSet_ == 0) return Vec3{};
  // A zero handle selects the animation named "base".
  const AnimationInfo* info = GetAnimationInfo(animationHandle != 0 ? animationHandle : HashOf("base"));
  return info != nullptr ? info->extent : Vec3{};
}

uint32_t CModelInstance::GetBoneMaskCount() const {
  const AnimationSet* set = SetOf(animationSet_);
  return set != nullptr ? set->MaskCount() : 0;
}

const BoneMaskRecord* CModelInstance::FindBoneMask(uint32_t maskHash) const {
  const AnimationSet* set = SetOf(animationSet_);
  return set != nullptr ? set->FindMask(maskHash) : nullptr;
}

uint32_t CModelInstance::GetAnimationId(uint32_t animationHandle) const {
  const AnimationSet* set = SetOf(animationSet_);
  return set != nullptr ? set->GetAnimationId(animationHandle) : 0;
}

// ---- Pieces ----

bool CModelInstance::SetPieceHidden(uint32_t piece, bool hidden) {
  // Both limits are tested before the shift below, since shifting a 64-bit value by 64 or more is
  // undefined.
  if (piece >= kMaxHiddenPieces || modelFile_ == nullptr || piece >= modelFile_->PieceCount()) return false;
  const uint64_t bit = uint64_t{1} << piece;
  const uint64_t before = hiddenPieces_;
  // Piece 3 has the mask 0x8: hiding it sets that bit, showing it clears the bit, and the other
  // pieces keep theirs.
  hiddenPieces_ = hidden ? (hiddenPieces_ | bit) : (hiddenPieces_ & ~bit);
  // Setting a piece to the state it already has still succeeds, but sends no notification.
  if (hiddenPieces_ != before) Notify(kChangePieces);
  return true;
}

bool CModelInstance::IsPieceHidden(uint32_t piece) const {
  // The range test comes first so that a large piece number never reaches the shift.
  return piece < kMaxHiddenPieces && (hiddenPieces_ & (uint64_t{1} << piece)) != 0;
}

// ---- Render strings ----

bool CModelInstance::GetRenderString(uint32_t index, char* buffer, size_t size) const {
  if (index >= renderStringCount_ || buffer == nullptr || size == 0) return false;
  StrCopy(buffer, renderStrings_[index].Get(), size);
  return true;
}

bool CModelInstance::SetRenderString(uint32_t index, const char* text) {
  if (index >= renderStringCount_) return false;
  // Null text is stored as an empty string.
  return renderStrings_[index].Set(text != nullptr ? text : "");
}

// ---- Skeleton lookups ----

int32_t CModelInstance::FindBone(uint32_t nameHash) const {
  const Skeleton* skeleton = nodeCache_.GetSkeleton();
  return skeleton != nullptr ? skeleton->FindBone(nameHash) : -1;
}

uint8_t CModelInstance::GetPhysicsBodyIndex(int32_t bone) const {
  // Accepts the -1 that FindBone returns without a skeleton, so a lookup result can be passed in
  // unchecked.
  if (modelFile_ == nullptr || bone < 0) return kNoPhysicsBody;
  return modelFile_->GetPhysicsBodyIndex(static_cast<uint32_t>(bone));
}

// ---- Save and restore ----

void CModelInstance::SaveState(IStreamOut* stream) {
  if (stream != nullptr) physics_.Save(*stream);
}

bool CModelInstance::LoadState(IStreamIn* stream) { return stream != nullptr && physics_.Load(*stream); }

// ---- Physics ----

bool CModelInstance::IsPhysicsAuthority() const {
  return objectId == 0xFFFF || HasState(kObjectStateServerMade) ||
         (HasState(kObjectStateClientMade) && (engineFlags_ & kEngineFlagClientPhysics) != 0);
}

// Derives physicsDriven_ from the engine flags, the object state and the presence of bodies;
// GetBoneTransform picks its pose source by it. Driven does not imply active: with only the server
// flag set, a client-made instance whose objectId is not 0xFFFF is driven, yet its bodies are
// deactivated.
void CModelInstance::UpdatePhysicsMode() {
  const bool follow = (engineFlags_ & kEngineFlagClientPhysics) != 0 && HasState(kObjectStateClientMade);
  const bool driven = ((engineFlags_ & kEngineFlagServerPhysics) != 0 || follow) && physics_.HasBodies();
  physicsDriven_ = driven ? 1 : 0;
  if (driven && IsPhysicsAuthority()) {
    physics_.SetKinematicFlags(follow);
    physics_.Activate(HasState(kObjectStateServerMade));
  } else {
    physics_.Deactivate();
  }
  SendBoundingSphere();
}

// A physics-driven instance moves only its root body here, while a pose-driven one places its
// bodies from the evaluated pose. With neither mode there is nothing to move, which counts as
// success, unlike in DriveBodies.
bool CModelInstance::TeleportBodies() {
  if (!physics_.HasBodies()) return false;
  if (physicsDriven_ != 0) return physics_.TeleportRootBody(InstanceTransform());
  if (poseDrivenBodies_ == 0) return true;
  StopPendingJob();
  return physics_.TeleportBodiesToPose(InstanceTransform(), nodeCache_, TrackerList());
}

bool CModelInstance::DriveBodies(uint32_t milliseconds) {
  // Zero time leaves no interval to drive over, so pose-driven bodies are teleported instead.
  if (milliseconds == 0) return poseDrivenBodies_ != 0 ? TeleportBodies() : false;
  if (!physics_.HasBodies()) return false;
  if (physicsDriven_ != 0) return physics_.DriveRootBody(milliseconds, InstanceTransform());
  if (poseDrivenBodies_ == 0) return false;
  // The drive reads the pose through the node cache, so a running job must end first.
  StopPendingJob();
  return physics_.DriveBodiesToPose(milliseconds, InstanceTransform(), nodeCache_, TrackerList());
}

void CModelInstance::OnBodyMoved(CPhysicsRigidBody* body) {
  // Marked before the checks, so even a body that matches no model record makes the next bone read
  // rebuild the pose.
  physics_.MarkPoseDirty();
  if (body == nullptr || modelFile_ == nullptr) return;
  const int16_t index = body->GetIndex();
  if (index < 0 || static_cast<uint32_t>(index) >= modelFile_->BodyCount()) return;
  const ModelPhysicsBody& record = modelFile_->Bodies()[index];
  // The body on bone 0 carries the whole instance: its world transform is converted back to an
  // instance placement, which is applied only if the conversion succeeds.
  if (record.bone == 0) {
    RigidTransform world;
    RigidTransform placed;
    body->GetTransform(world);
    if (physics_.InstanceFromRootBody(world, placed)) SetRigidTransform(placed);
  }
  // The physics root bone may itself be bone 0; the new placement is then set before the sphere is
  // sent.
  if (record.bone == modelFile_->PhysicsRootBone()) SendBoundingSphere();
}

void CModelInstance::OnPhysicsStepped() {
  // Inactive bodies still count as stepped when the server flag is set.
  if (!physics_.IsActive() && (engineFlags_ & kEngineFlagServerPhysics) == 0) return;
  physics_.MarkPoseDirty();
  const uint8_t rootBody = modelFile_ != nullptr ? modelFile_->GetPhysicsBodyIndex(0) : kModelNoBody;
  // A body on bone 0 moves the instance as in OnBodyMoved. Without one the placement stays, and a
  // rendered, physics-driven instance whose physics root is another bone sends its bounding sphere
  // instead.
  if (CPhysicsRigidBody* body = rootBody != kModelNoBody ? physics_.GetBody(rootBody) : nullptr) {
    RigidTransform world;
    RigidTransform placed;
    body->GetTransform(world);
    if (physics_.InstanceFromRootBody(world, placed)) SetRigidTransform(placed);
  } else if (physicsDriven_ != 0 && renderObject != nullptr && modelFile_ != nullptr &&
             modelFile_->PhysicsRootBone() != 0) {
    SendBoundingSphere();
  }
  // Comes last so that attachments are updated against the new placement.
  if (owner_ != nullptr) owner_->UpdateAttachments(this);
}

}  // namespace qv
