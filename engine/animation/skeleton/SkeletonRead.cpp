// Reading a skeleton's bone tree and sockets from their stored form (Skeleton.h).
#include <cmath>
#include <cstdint>

#include "engine/animation/skeleton/ArenaRecords.h"
#include "engine/animation/skeleton/Skeleton.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/string/NameHash.h"

namespace qv {
namespace {

// Name offset, flags, 7 floats, child count.
constexpr uint64_t kStoredBoneBytes = 4 + 1 + 7 * 4 + 4;
// Squared lengths from 0.99 to 1.01 pass, so a length of 1.004 (1.008 squared) is accepted and one
// of 1.01 (1.0201 squared) is refused.
constexpr double kUnitRotationTolerance = 0.01;  // on the squared length

// Reports no failure itself: the caller tests HasError once after a whole record, before using
// what was read. Separate statements keep the reads in stored order.
Vec3 ReadVec3(IStreamIn& stream) {
  Vec3 v;
  v.x = ReadF32LE(stream);
  v.y = ReadF32LE(stream);
  v.z = ReadF32LE(stream);
  return v;
}

Quaternion ReadQuaternion(IStreamIn& stream) {
  Quaternion q;
  q.x = ReadF32LE(stream);
  q.y = ReadF32LE(stream);
  q.z = ReadF32LE(stream);
  q.w = ReadF32LE(stream);
  return q;
}

bool AllFinite(std::initializer_list<float> values) {
  for (float value : values) {
    if (!std::isfinite(value)) return false;
  }
  return true;
}

// A rotation whose length is not close to 1 scales what it turns, and down a chain of bones the
// scale multiplies until poses overflow; written rotations are unit quaternions to float precision.
bool NearUnit(const Quaternion& q) {
  // Squaring in double keeps the sum finite for any finite floats; in float, a component of 1e20
  // would already overflow.
  const double squared = double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w;
  // A NaN fails both comparisons, so it counts as not unit.
  return squared >= 1.0 - kUnitRotationTolerance && squared <= 1.0 + kUnitRotationTolerance;
}

bool Finite(const RigidTransform& t) {
  return AllFinite({t.position.x, t.position.y, t.position.z, t.rotation.x, t.rotation.y, t.rotation.z, t.rotation.w});
}

}  // namespace

// The stream holds bones depth first, but each bone's children get neighbouring indexes. For a
// root with children A and B, and C under A, the stream order is root, A, C, B while the indexes
// are root 0, A 1, B 2, C 3.
bool Skeleton::ReadBones(IStreamIn& stream, uint32_t boneCount, const SkeletonStrings& strings,
                         LinearArena& arena) {
  Clear();
  // The upper limit lets every index, child count and child offset fit the uint8_t fields they are
  // cast to below.
  if (boneCount == 0 || boneCount > kMaxSkeletonBones) return Refuse("the bone count is not between 1 and 255");
  // Checked before the arena is touched, so a large count on a short stream takes no arena space.
  // Three bones need 3 * 37 = 111 bytes.
  if (StreamBytesLeft(stream) < boneCount * kStoredBoneBytes) return Refuse("the stream is too short for the bone count");
  bones_ = TakeArenaRecords<BoneRecord>(arena, boneCount);
  boneNames_ = TakeArenaRecords<const char*>(arena, boneCount);
  boneHashes_ = TakeArenaRecords<uint32_t>(arena, boneCount);
  if (bones_ == nullptr || boneNames_ == nullptr || boneHashes_ == nullptr) {
    return Refuse("the arena has no room for the bones");
  }
  // Must be set before the walk, because readBone measures child counts against it.
  boneCount_ = boneCount;

  // The lowest index not yet reserved; the root already holds 0.
  uint32_t nextFree = 1;
  // Reads the record of bone `index` and reserves its children's indexes.
  auto readBone = [&](uint32_t index, uint8_t parent) -> bool {
    const uint32_t nameOffset = ReadU32LE(stream);
    uint8_t flags = 0;
    stream.Read(&flags, 1);
    const Vec3 position = ReadVec3(stream);
    const Quaternion rotation = ReadQuaternion(stream);
    const uint32_t childCount = ReadU32LE(stream);
    if (stream.HasError()) return Refuse("the bone tree is truncated");
    const char* name = NameAt(strings, nameOffset);
    if (name == nullptr) return Refuse(error_);
    if (!AllFinite({position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w})) {
      return Refuse("a bone's bind transform is not finite");
    }
    if (!NearUnit(rotation)) return Refuse("a bone's bind rotation is not a unit quaternion");
    // nextFree starts at 1 and this test keeps it at or below boneCount_, so the subtraction
    // cannot wrap and reserved indexes stay inside the arrays. With 4 bones and nextFree at 3, one
    // child passes and two are refused.
    if (childCount > boneCount_ - nextFree) return Refuse("a bone has more children than the declared bone count leaves");

    BoneRecord& bone = bones_[index];
    bone.parent = parent;
    bone.index = static_cast<uint8_t>(index);
    bone.flags = flags;
    bone.childCount = static_cast<uint8_t>(childCount);
    // Relative to the bone itself: A at index 1 with nextFree at 3 stores 2. A leaf gets a value
    // too, which means nothing while childCount is 0.
    bone.firstChildOffset = static_cast<uint8_t>(nextFree - index);
    // The whole block is reserved before any child is read, so grandchildren land after it and
    // siblings stay adjacent.
    nextFree += childCount;
    const RigidTransform bind(position, rotation);
    bone.inverseBind = bind;
    bone.inverseBind.Invert();
    // The stored bind is not relative to the parent, so the parent's inverse is taken out here. A
    // parent at x = 2 and a bone at x = 5, both unrotated, give a local x of 3. Parents are read
    // first, so their inverse is ready.
    const RigidTransform parentInverse = parent == kNoBone ? RigidTransform() : bones_[parent].inverseBind;
    bone.localBind = RigidTransform::Compose(parentInverse, bind);
    // Finite binds far enough apart still overflow here.
    if (!Finite(bone.inverseBind) || !Finite(bone.localBind)) return Refuse("a bone's bind transform is out of range");
    // Keeps the pointer, not a copy, so the text must outlive its use here.
    boneNames_[index] = name;
    boneHashes_[index] = ComputeNameHash(name);
    if (!InsertLookup(boneHashes_[index], index)) return Refuse("no memory for the bone lookup");
    return true;
  };

  // Depth first without recursion: one frame per bone whose children are still being read.
  struct Frame {
    uint32_t bone;
    // An absolute bone index, stepped by one because siblings are adjacent.
    uint32_t nextChild;
    uint32_t childrenLeft;
  };
  Frame stack[kMaxSkeletonBones];
  size_t depth = 0;
  if (!readBone(0, kNoBone)) return false;
  if (bones_[0].childCount > 0) stack[depth++] = {0, bones_[0].firstChildOffset, bones_[0].childCount};
  while (depth > 0) {
    Frame& top = stack[depth - 1];
    if (top.childrenLeft == 0) {
      --depth;
      continue;
    }
    const uint32_t child = top.nextChild++;
    --top.childrenLeft;
    if (!readBone(child, static_cast<uint8_t>(top.bone))) return false;
    // Every bone is read once, so at most boneCount frames are ever open.
    if (bones_[child].childCount > 0) {
      stack[depth++] = {child, child + bones_[child].firstChildOffset, bones_[child].childCount};
    }
  }
  // Too many bones were refused in readBone, so only a shortfall is left to catch. It would leave
  // records at the end of the arrays unfilled.
  if (nextFree != boneCount_) return Refuse("the bone tree holds fewer bones than declared");
  error_ = "";
  return true;
}

bool Skeleton::ReadSockets(IStreamIn& stream, uint32_t maxSocketCount, const SkeletonStrings& strings,
                           LinearArena& arena) {
  // Parent checks and socket lookup numbers both depend on boneCount_, so ReadBones has to succeed
  // first.
  if (boneCount_ == 0) return Refuse("sockets read before the bones");
  const uint32_t count = ReadU32LE(stream);
  if (stream.HasError()) return Refuse("the socket count is truncated");
  if (count > maxSocketCount) return Refuse("more sockets than declared");
  // Widened to 64 bits so that a large count cannot wrap the product and pass.
  if (StreamBytesLeft(stream) < uint64_t{count} * kStoredSocketBytes) return Refuse("the sockets are truncated");
  if (count == 0) return true;
  sockets_ = TakeArenaRecords<SocketRecord>(arena, count);
  if (sockets_ == nullptr) return Refuse("the arena has no room for the sockets");
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t parent = ReadU32LE(stream);
    const uint32_t nameOffset = ReadU32LE(stream);
    // Sockets store rotation before position, the reverse of bones.
    const Quaternion rotation = ReadQuaternion(stream);
    const Vec3 position = ReadVec3(stream);
    const float scale = ReadF32LE(stream);
    if (stream.HasError()) return Refuse("the sockets are truncated");
    if (parent >= boneCount_) return Refuse("a socket's parent bone does not exist");
    const char* name = NameAt(strings, nameOffset);
    if (name == nullptr) return Refuse(error_);
    if (!AllFinite({rotation.x, rotation.y, rotation.z, rotation.w, position.x, position.y, position.z, scale})) {
      return Refuse("a socket's transform is not finite");
    }
    if (!NearUnit(rotation)) return Refuse("a socket's rotation is not a unit quaternion");
    SocketRecord& socket = sockets_[i];
    socket.transform.Set(position, rotation, scale);
    socket.name = name;
    socket.nameHash = ComputeNameHash(name);
    socket.parentBone = parent;
    // Sockets share the lookup with bones and are numbered after them: with 4 bones, socket 0 is
    // entered as 4.
    if (!InsertLookup(socket.nameHash, boneCount_ + i)) return Refuse("no memory for the socket lookup");
    // Counted as read only now, so a refusal part way leaves no half-read socket visible.
    socketCount_ = i + 1;
  }
  error_ = "";
  return true;
}

}  // namespace qv
