// The physics section of a model file: root bone and radius, the bodies with their collision
// shapes, the parent-body links, the constraints and the named physics states.
#include <cmath>
#include <cstring>
#include <new>

#include "engine/animation/skeleton/Skeleton.h"
#include "engine/core/stream/Stream.h"
#include "engine/model/file/ModelFile.h"
#include "engine/model/file/ModelFileBlock.h"
#include "engine/physics/constraint/ConstraintData.h"
#include "engine/physics/shapes/ShapeFactory.h"

namespace qv {

namespace {

uint8_t ReadU8(IStreamIn& stream) {
  uint8_t value = 0;
  stream.Read(&value, 1);
  return value;
}

Vec3 ReadVec3(IStreamIn& stream) {
  const float x = ReadF32LE(stream), y = ReadF32LE(stream), z = ReadF32LE(stream);
  return Vec3{x, y, z};
}

bool IsFinite(const RigidTransform& t) {
  const float values[] = {t.position.x, t.position.y, t.position.z, t.rotation.x,
                          t.rotation.y, t.rotation.z, t.rotation.w};
  for (float v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

}  // namespace

bool CModelFile::LoadPhysicsSection(IStreamIn& stream, const ModelFileHeader& header, BlockCursor& block) {
  const uint32_t boneCount = header[kModelBoneCount];
  if (skeleton_ == nullptr || skeleton_->BoneCount() != boneCount) return false;

  const uint16_t rootBone = static_cast<uint16_t>(ReadU32LE(stream));
  if (rootBone >= boneCount) return false;
  physicsRootBone_ = rootBone;
  physicsRadius_ = ReadF32LE(stream);
  if (!std::isfinite(physicsRadius_)) return false;

  // Bodies: each record starts at its defaults, so that clearing after a failure part-way
  // releases only the shapes already stored.
  const uint32_t bodyCount = ReadU32LE(stream);
  if (stream.HasError() || bodyCount > header[kModelBodyCount]) return false;
  bodies_ = block.TakeArray<ModelPhysicsBody>(bodyCount);
  if (bodies_ == nullptr) return false;
  for (uint32_t i = 0; i < bodyCount; ++i) new (bodies_ + i) ModelPhysicsBody();
  bodyCount_ = bodyCount;
  std::memset(boneToBody_, kModelNoBody, sizeof(boneToBody_));
  for (uint32_t i = 0; i < bodyCount; ++i) {
    ModelPhysicsBody& body = bodies_[i];
    const uint8_t bone = ReadU8(stream);
    RigidTransform offset;
    offset.position = ReadVec3(stream);
    offset.rotation.x = ReadF32LE(stream);
    offset.rotation.y = ReadF32LE(stream);
    offset.rotation.z = ReadF32LE(stream);
    offset.rotation.w = ReadF32LE(stream);
    const float friction = ReadF32LE(stream);
    const float mass = ReadF32LE(stream);
    const uint16_t groupSlot = static_cast<uint16_t>(ReadU32LE(stream));
    // A bone carries one body at most: the bone-to-body table holds one, and with at most 255
    // bones no body index reaches the table's 255 for "no body".
    if (stream.HasError() || bone >= boneCount || boneToBody_[bone] != kModelNoBody || !IsFinite(offset) ||
        !std::isfinite(friction) || !std::isfinite(mass)) {
      return false;
    }
    body.shape = CreateShapeFromStream(stream);
    if (body.shape == nullptr || stream.HasError()) return false;
    body.offset = offset;
    body.inverseOffset = offset;
    body.inverseOffset.Invert();
    body.friction = friction;
    body.mass = mass;
    body.groupSlot = groupSlot;
    body.bone = bone;
    boneToBody_[bone] = static_cast<uint8_t>(i);
  }

  // Parent bodies: each bone carries the body of its nearest ancestor that has one. A bone's
  // children always follow it in the skeleton's numbering, so one pass in bone order walks the
  // tree parents first.
  uint8_t carried[kModelBoneToBodyEntries];
  const BoneRecord* bones = skeleton_->Bones();
  for (uint32_t bone = 0; bone < boneCount; ++bone) {
    const uint8_t parent = bones[bone].parent;
    const uint8_t inherited =
        (bone == 0 || parent >= bone) ? kModelNoBody
                                      : (boneToBody_[parent] != kModelNoBody ? boneToBody_[parent] : carried[parent]);
    carried[bone] = inherited;
    if (boneToBody_[bone] != kModelNoBody) bodies_[boneToBody_[bone]].parentBody = inherited;
  }

  // Constraints: no more of a type than the header counts, two different bones inside the skeleton
  // and carrying bodies (model physics joins those bodies).
  const uint32_t constraintCount = ReadU32LE(stream);
  if (stream.HasError() || constraintCount > ModelConstraintTotal(header)) return false;
  constraints_ = block.TakeArray<ModelPhysicsConstraint>(constraintCount);
  if (constraints_ == nullptr) return false;
  for (uint32_t i = 0; i < constraintCount; ++i) new (constraints_ + i) ModelPhysicsConstraint();
  uint32_t perType[kModelConstraintTypeCount] = {};
  for (uint32_t i = 0; i < constraintCount; ++i) {
    const uint32_t type = ReadU32LE(stream);
    const uint32_t boneA = ReadU32LE(stream);
    const uint32_t boneB = ReadU32LE(stream);
    const Vec3 pivotA = ReadVec3(stream);
    const Vec3 pivotB = ReadVec3(stream);
    if (stream.HasError() || type >= kModelConstraintTypeCount) return false;
    if (++perType[type] > header[kModelFirstConstraintCount + type]) return false;
    if (boneA >= boneCount || boneB >= boneCount) return false;
    // A joint holds two different bodies together; the physics kit makes none of a body and itself.
    if (boneA == boneB || boneToBody_[boneA] == kModelNoBody || boneToBody_[boneB] == kModelNoBody) return false;
    CPhysicsConstraintData* data = ReadConstraintData(stream, type, pivotA, pivotB);
    if (data == nullptr) return false;
    constraints_[i].boneA = static_cast<uint16_t>(boneA);
    constraints_[i].boneB = static_cast<uint16_t>(boneB);
    constraints_[i].data = data;
    constraintCount_ = i + 1;
  }

  // Physics states: a name and one entry per body.
  const uint32_t stateCount = ReadU32LE(stream);
  if (stream.HasError() || stateCount > header[kModelStateCount]) return false;
  states_ = block.TakeArray<ModelPhysicsState>(stateCount);
  ModelPhysicsStateEntry* entries = block.TakeArray<ModelPhysicsStateEntry>(uint64_t{stateCount} * bodyCount);
  if (states_ == nullptr || entries == nullptr) return false;
  for (uint32_t s = 0; s < stateCount; ++s) {
    ModelPhysicsState& state = states_[s];
    state.name = StringAt(ReadU32LE(stream));
    if (state.name == nullptr) return false;
    state.entries = entries + uint64_t{s} * bodyCount;
    for (uint32_t b = 0; b < bodyCount; ++b) {
      ModelPhysicsStateEntry& entry = state.entries[b];
      entry.enabled = ReadU8(stream) != 0;
      entry.followStrength = ReadF32LE(stream);
      entry.parentBlend = ReadF32LE(stream);
      if (!std::isfinite(entry.followStrength) || !std::isfinite(entry.parentBlend)) return false;
    }
    stateCount_ = s + 1;
  }
  return !stream.HasError();
}

}  // namespace qv
