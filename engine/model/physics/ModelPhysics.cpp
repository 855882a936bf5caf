// Model physics: binding to a model file, making and releasing the bodies and joints, physics
// states, and switching between the animated and the simulated instance.
#include "engine/model/physics/ModelPhysics.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/animation/skeleton/Skeleton.h"
#include "engine/core/console/ConsoleVars.h"
#include "engine/model/file/ModelFile.h"
#include "engine/model/physics/ModelPhysicsLayer.h"
#include "engine/physics/body/RigidBody.h"
#include "engine/physics/constraint/ConstraintData.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/object/ObjectCreateParams.h"

namespace qv {

namespace {

// Rounds up to a multiple of 8: 20 becomes 27, and clearing the low three bits gives 24; 24 itself
// stays 24.
size_t RoundUp8(size_t bytes) { return (bytes + 7) & ~size_t{7}; }

// The create parameters' type byte names the bodies' collision layer; 32 (the default type)
// stands for layer 5.
constexpr uint8_t kDefaultTypeByte = 32;
constexpr uint32_t kDefaultTypeLayer = 5;
// Keeps the layer within 0..31: type 33 gives layer 1. Type 32 masked would give 0, which is why
// CreateBodies tests for the default type first and takes layer 5.
constexpr uint32_t kLayerMask = 31;

RigidTransform Inverse(RigidTransform t) {
  t.Invert();
  return t;
}

// The rotation made unit length; false when it has no direction or a value is not finite.
bool Normalise(Quaternion& q) {
  // An overflow or a NaN in a component shows up in the sum, so testing this one value covers all
  // four. A squared length below 1e-6 is a length below 0.001, taken as no direction. For (0, 0,
  // 0, 2) the sum is 4, the factor 0.5 and the result (0, 0, 0, 1).
  const float length2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  if (!std::isfinite(length2) || length2 < 1e-6f) return false;
  const float inverse = 1.0f / std::sqrt(length2);
  q = {q.x * inverse, q.y * inverse, q.z * inverse, q.w * inverse};
  return true;
}

bool IsFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Ragdoll limits as the joint reads them: each lower limit lowered to its upper one where it
// exceeded it. False when nothing needed lowering.
bool LowerRagdollLimits(ConstraintParams& p) {
  bool changed = false;
  for (auto [low, high] : {std::pair{&p.coneLow, &p.coneHigh}, std::pair{&p.planeLow, &p.planeHigh},
                           std::pair{&p.twistLow, &p.twistHigh}}) {
    // A lower limit of 0.5 over an upper one of 0.3 becomes 0.3, which closes the range to a
    // single value. The pairs hold pointers, so the writes land in the caller's parameters.
    if (*low > *high) {
      *low = *high;
      changed = true;
    }
  }
  return changed;
}

// Registered with the console at start, like every variable.
CConsoleVarBool g_updateCharacterRigidBody(
    "UpdateCharacterRigidBody", false,
    "Determines whether the physics of a model should be updated while alive. This should be deprecated and moved "
    "into game code.");

}  // namespace

CConsoleVarBool& UpdateCharacterRigidBodyVar() { return g_updateCharacterRigidBody; }

CModelPhysics::~CModelPhysics() { Unbind(); }

// Pointers are 8 bytes here, so each array is rounded to 8 where 4-byte words would do.
size_t CModelPhysics::GetBlockSize(const CModelFile* file) {
  if (file == nullptr) return 0;
  // Bodies, then constraints, then pose: Bind carves the block in this order with the same
  // rounding, so the two must change together.
  return RoundUp8(sizeof(CPhysicsRigidBody*) * file->BodyCount()) +
         RoundUp8(sizeof(CPhysicsConstraint*) * file->ConstraintCount()) +
         RoundUp8(sizeof(RigidTransform) * file->BoneTableCount());
}

void CModelPhysics::Bind(const CModelFile* file, uint8_t* block) {
  Unbind();
  if (file == nullptr || block == nullptr) return;
  file_ = file;
  bodyCount_ = file->BodyCount();
  constraintCount_ = file->ConstraintCount();
  boneCount_ = file->BoneTableCount();
  // The parentheses set every slot to null, which DestroyBodies relies on to skip bodies that were
  // not made.
  bodies_ = new (block) CPhysicsRigidBody*[bodyCount_]();
  block += RoundUp8(sizeof(CPhysicsRigidBody*) * bodyCount_);
  constraints_ = new (block) CPhysicsConstraint*[constraintCount_]();
  block += RoundUp8(sizeof(CPhysicsConstraint*) * constraintCount_);
  pose_ = new (block) RigidTransform[boneCount_]();
  poseDirty_ = 1;
}

void CModelPhysics::Unbind() {
  // Must come first, since it walks the arrays and counts that the lines below forget. The block
  // itself is not freed here.
  DestroyBodies();
  state_ = kNoPhysicsState;
  file_ = nullptr;
  bodies_ = nullptr;
  constraints_ = nullptr;
  pose_ = nullptr;
  bodyCount_ = constraintCount_ = boneCount_ = 0;
}

CPhysicsRigidBody* CModelPhysics::GetBody(uint32_t index) const {
  return index < bodyCount_ && bodies_ != nullptr ? bodies_[index] : nullptr;
}

CPhysicsRigidBody* CModelPhysics::BodyOfBone(uint32_t bone) const {
  if (file_ == nullptr) return nullptr;
  const uint8_t index = file_->GetPhysicsBodyIndex(bone);
  return index != kModelNoBody ? GetBody(index) : nullptr;
}

// ---- Bodies ----

bool CModelPhysics::CreateBodies(CEngineObject* instance, const RigidTransform& instanceTransform,
                                 const ObjectCreateParams* createData) {
  DestroyBodies();
  if (file_ == nullptr || instance == nullptr) return false;
  IModelPhysicsLayer& layer = GetModelPhysicsLayer();
  CPhysicsSimulation* world = layer.GetSimulation(*instance);
  if (world == nullptr) return false;
  // A model without bodies still takes the world, because Activate and SetKinematicFlags refuse to
  // work while world_ is null.
  if (bodyCount_ == 0) {
    world_ = world;
    return true;
  }
  const Skeleton* skeleton = file_->GetSkeleton();
  if (skeleton == nullptr) return false;

  const ObjectCreateParams defaults;
  const ObjectCreateParams& params = createData != nullptr ? *createData : defaults;
  // Layers beyond 31 do not exist: the filter and the body's own save know only 0..31.
  const uint32_t collisionLayer = params.type == kDefaultTypeByte ? kDefaultTypeLayer : params.type & kLayerMask;
  const uint8_t collides = (params.engineFlags & kEngineFlagCollides) != 0 ? 1 : 0;
  const bool addNow = UpdateCharacterRigidBodyVar().Get();
  uint32_t groups[kModelSystemGroupSlots] = {};

  for (uint32_t i = 0; i < bodyCount_; ++i) {
    const ModelPhysicsBody& record = file_->Bodies()[i];
    // Inverting the inverse bind gives the bone's bind in model space; composing instance, bind
    // and offset in that order then places the body in the world.
    const RigidTransform bind = Inverse(skeleton->Bones()[record.bone].inverseBind);
    RigidTransform placed = RigidTransform::Compose(RigidTransform::Compose(instanceTransform, bind), record.offset);
    // A file's offset rotation is taken as stored: one that is not a rotation makes no body.
    if (!IsFinite(placed.position) || !Normalise(placed.rotation)) {
      DestroyBodies();
      return false;
    }
    const uint32_t slot = record.groupSlot & (kModelSystemGroupSlots - 1);
    // Zero marks a slot without a group yet. The first body of a slot makes the group and later
    // ones reuse it, so bodies in slots 1, 1 and 2 make two groups.
    if (groups[slot] == 0) groups[slot] = layer.NewSystemGroup(*world);

    RigidBodyDesc desc;
    desc.owner = instance;
    desc.index = static_cast<int16_t>(i);
    desc.shape = record.shape;
    desc.position = placed.position;
    desc.rotation = placed.rotation;
    desc.collides = collides;
    // Bodies begin keyframed; Activate makes dynamic the ones the current state enables.
    desc.keyframed = 1;
    desc.layer = collisionLayer;
    desc.systemGroup = groups[slot];
    desc.simulation = world;
    desc.mass = record.mass;
    desc.friction = record.friction;
    bodies_[i] = layer.CreateBody(desc, addNow);
    if (bodies_[i] == nullptr) {
      DestroyBodies();
      return false;
    }
  }
  // Set only after the loop has made all the bodies: a non-null world_ is what SetKinematicFlags,
  // Activate and MakeConstraints take as leave to use them.
  world_ = world;
  poseDirty_ = 1;
  SetKinematicFlags(false);
  return true;
}

void CModelPhysics::DestroyBodies() {
  // Joints refer to bodies, so they go first.
  ReleaseConstraints();
  IModelPhysicsLayer& layer = GetModelPhysicsLayer();
  for (uint32_t i = 0; bodies_ != nullptr && i < bodyCount_; ++i) {
    if (bodies_[i] == nullptr) continue;
    layer.ReleaseBody(*bodies_[i]);
    bodies_[i] = nullptr;
  }
  world_ = nullptr;
  active_ = 0;
}

// ---- States and activation ----

void CModelPhysics::ApplyMotionTypes() {
  IModelPhysicsLayer& layer = GetModelPhysicsLayer();
  // Without a state every made body is dynamic; with one, only those whose entry is enabled. A
  // state therefore needs an entry for each body, in the same order.
  const ModelPhysicsStateEntry* entries = state_ >= 0 ? file_->PhysicsStates()[state_].entries : nullptr;
  for (uint32_t i = 0; i < MadeBodyCount(); ++i) {
    const bool dynamic = entries == nullptr || entries[i].enabled;
    layer.SetKeyframed(*bodies_[i], !dynamic);
  }
}

bool CModelPhysics::SetPhysicsState(int32_t index) {
  if (index == state_) return true;
  const int64_t count = file_ != nullptr ? file_->PhysicsStateCount() : 0;
  if (index < kNoPhysicsState || index >= count) return false;
  state_ = index;
  // While inactive the index is only stored, and Activate applies it later.
  if (active_ != 0) ApplyMotionTypes();
  return true;
}

// The flag goes on for bodies of bones other than 0 while not following: with follow false, a body
// of bone 3 gets true and one of bone 0 false; with follow true both get false.
bool CModelPhysics::SetKinematicFlags(bool follow) {
  if (world_ == nullptr) return false;
  IModelPhysicsLayer& layer = GetModelPhysicsLayer();
  for (uint32_t i = 0; i < MadeBodyCount(); ++i)
    layer.SetKinematicFlag(*bodies_[i], !follow && file_->Bodies()[i].bone != 0);
  return true;
}

bool CModelPhysics::Activate(bool server) {
  if (world_ == nullptr) return false;
  if (active_ != 0) return true;
  IModelPhysicsLayer& layer = GetModelPhysicsLayer();
  ApplyMotionTypes();
  for (uint32_t i = 0; i < MadeBodyCount(); ++i) {
    layer.AddToWorld(*bodies_[i]);
    if (server) layer.PrepareUpdate(*bodies_[i]);
  }
  // Joints made in an earlier activation are reused. If making them fails the bodies are still
  // activated, just without joints.
  if (constraintsMade_ != 0 || MakeConstraints()) {
    for (uint32_t i = 0; i < constraintCount_; ++i) {
      const ModelPhysicsConstraint& record = file_->Constraints()[i];
      CPhysicsRigidBody* a = BodyOfBone(record.boneA);
      CPhysicsRigidBody* b = BodyOfBone(record.boneB);
      // Skips null slots, which belong to records without data, and joints whose bodies are not
      // both in the world.
      if (constraints_[i] != nullptr && a != nullptr && b != nullptr && layer.IsInWorld(*a) && layer.IsInWorld(*b))
        layer.AddConstraint(*constraints_[i]);
    }
  }
  active_ = 1;
  return true;
}

void CModelPhysics::Deactivate() {
  if (world_ == nullptr || active_ == 0) return;
  IModelPhysicsLayer& layer = GetModelPhysicsLayer();
  // Joints leave before their bodies are changed or removed, and stay made for the next Activate.
  for (uint32_t i = 0; constraintsMade_ != 0 && i < constraintCount_; ++i)
    if (constraints_[i] != nullptr) layer.RemoveConstraint(*constraints_[i]);
  // With the console variable on, the bodies remain in the world as keyframed ones, in line with
  // CreateBodies, which passes the same setting as its add-now flag.
  const bool stayInWorld = UpdateCharacterRigidBodyVar().Get();
  for (uint32_t i = 0; i < MadeBodyCount(); ++i) {
    layer.SetKeyframed(*bodies_[i], true);
    if (!stayInWorld) layer.RemoveFromWorld(*bodies_[i]);
    layer.FlushServerEvent(*bodies_[i]);
  }
  active_ = 0;
}

// ---- Constraints ----

bool CModelPhysics::MakeConstraints() {
  if (world_ == nullptr) return false;
  IModelPhysicsLayer& layer = GetModelPhysicsLayer();
  for (uint32_t i = 0; i < constraintCount_; ++i) {
    const ModelPhysicsConstraint& record = file_->Constraints()[i];
    if (record.data == nullptr) continue;
    CPhysicsRigidBody* a = BodyOfBone(record.boneA);
    CPhysicsRigidBody* b = BodyOfBone(record.boneB);
    CPhysicsConstraint* made = nullptr;
    // A joint with a bone that has no body leaves made null, and the test below then releases the
    // joints made so far: the set is complete or absent.
    if (a != nullptr && b != nullptr) {
      ConstraintParams params = record.data->Params();
      if (params.kind == ConstraintKind::kRagdoll && LowerRagdollLimits(params)) {
        // The file's data is shared by every instance: the lowered limits get data of their own.
        auto* lowered = new CPhysicsConstraintData(params);
        made = layer.MakeConstraint(*world_, *a, *b, *lowered);
        // Gives up the reference held since new, whether or not a joint was made.
        lowered->Release();
      } else {
        made = layer.MakeConstraint(*world_, *a, *b, *record.data);
      }
    }
    if (made == nullptr) {
      ReleaseConstraints();
      return false;
    }
    constraints_[i] = made;
  }
  constraintsMade_ = 1;
  return true;
}

void CModelPhysics::ReleaseConstraints() {
  IModelPhysicsLayer& layer = GetModelPhysicsLayer();
  for (uint32_t i = 0; constraints_ != nullptr && i < constraintCount_; ++i) {
    if (constraints_[i] == nullptr) continue;
    // The joint is taken out before it is released, since DestroyBodies can get here without a
    // Deactivate.
    layer.RemoveConstraint(*constraints_[i]);
    layer.ReleaseConstraint(*constraints_[i]);
    constraints_[i] = nullptr;
  }
  constraintsMade_ = 0;
}

}  // namespace qv
