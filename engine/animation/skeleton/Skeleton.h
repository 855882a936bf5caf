// Skeleton: the bone tree of an animation set.
//
// What it is for
// - The bind pose of every bone (its inverse model-space bind and its bind relative to the
//   parent), the bones' names and name hashes, the sockets hanging off bones, and a lookup from a
//   name hash to a node. Nodes are numbered bones first (0 .. bone count - 1), then sockets (bone
//   count + socket index).
// - The order in which pose evaluation composes bones: parents first, and a bone with per-bone
//   controllers only after the bones those controllers depend on (BoneControllerTable.h).
//
// Stored form (little-endian, read field by field through IStreamIn)
// - Bone tree, depth first from the root: name offset (u32) into the owner's string block, flags
//   (u8; bit 0: the position always comes from the bind pose), the model-space bind (position
//   x, y, z, rotation x, y, z, w: 7 floats), child count (u32), then each child in the same form.
//   A bone's children take the next free indexes as one consecutive run when the bone is read,
//   so the root is 0, its children 1..n, the first child's children follow, and so on.
// - Sockets: a socket count (u32), then 40 bytes per socket: parent bone (u32), name offset (u32),
//   rotation x, y, z, w, position x, y, z, scale (floats).
//
// Who calls it, on which thread
// - The animation data and set loaders read a skeleton once (ReadBones, then ReadSockets) on the
//   thread that loads them. From then on it is read-only: the model interface, model physics, the
//   renderer and the pose jobs on the job threads call the const operations at the same time.
//   Clear (and destruction) happen when nobody uses it.
// - Bone records, name pointers and hashes and socket records live in the owner's arena (a block
//   that must be 8-byte aligned); the skeleton owns only its lookup. Names point into the owner's
//   string block, which must outlive the skeleton.
//
// Failure
// - Stored data is outside input. A read that finds a count beyond the declared one, a tree that
//   does not match the declared bone count, a name offset outside the string block or a name
//   without its terminator there, a socket on a bone that does not exist, a non-finite value, a
//   bind or socket rotation whose squared length is not within 0.01 of 1, binds whose inverse or
//   local bind overflows, or a truncated stream is refused: the read answers false, Error() says
//   why, and the skeleton is left empty. The tree is read without recursion.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/math/Transform.h"
#include "engine/core/memory/GrowableArray.h"
#include "engine/core/memory/LinearArena.h"
#include "engine/core/stream/Stream.h"

namespace qv {

class BoneControllerTable;

// Bone indexes are bytes; 255 means "no bone" (the root's parent).
inline constexpr uint32_t kMaxSkeletonBones = 255;
inline constexpr uint8_t kNoBone = 255;
// Flag bit 0: the bone's position always comes from its bind pose.
inline constexpr uint8_t kBoneFlagBindPosition = 0x01;
// The position value of an order entry whose position comes from the bind pose.
inline constexpr uint8_t kBindPositionValue = 255;
// Room an evaluation order needs: one entry per bone at most.
inline constexpr size_t kMaxOrderLength = 256;
inline constexpr uint32_t kStoredSocketBytes = 40;

struct BoneRecord {
  uint8_t parent = kNoBone;
  uint8_t index = 0;
  uint8_t firstChildOffset = 0;  // first child's index minus this bone's index
  uint8_t childCount = 0;        // the children's indexes are consecutive
  uint8_t flags = 0;
  RigidTransform inverseBind;  // inverse of the model-space bind
  RigidTransform localBind;    // the bind relative to the parent (to identity for the root)
};

struct SocketRecord {
  ScaledTransform transform;  // relative to the parent bone
  const char* name = nullptr;
  uint32_t nameHash = 0;
  uint32_t parentBone = 0;
};

// The owner's zero-terminated names.
struct SkeletonStrings {
  const char* block = nullptr;
  uint32_t size = 0;
};

class Skeleton {
 public:
  struct LookupEntry {
    uint32_t hash;
    uint32_t node;
  };

  Skeleton() = default;
  ~Skeleton() { Clear(); }
  Skeleton(const Skeleton&) = delete;
  Skeleton& operator=(const Skeleton&) = delete;

  // Arena bytes ReadBones and ReadSockets take for the given counts (each allocation is rounded
  // to 8 bytes).
  static size_t BoneArenaBytes(uint32_t boneCount);
  static size_t SocketArenaBytes(uint32_t socketCount);

  // Reads the bone tree of exactly boneCount bones (1 to 255) and fills the lookup.
  bool ReadBones(IStreamIn& stream, uint32_t boneCount, const SkeletonStrings& strings, LinearArena& arena);
  // Reads a socket count (at most maxSocketCount, the count the owner sized its block for) and
  // the sockets; their nodes are bone count + socket index. Call after ReadBones.
  bool ReadSockets(IStreamIn& stream, uint32_t maxSocketCount, const SkeletonStrings& strings,
                   LinearArena& arena);

  // The node (bone or socket) of a name hash; -1 when absent. Of equal hashes the first inserted
  // wins.
  int FindBone(uint32_t nameHash) const;
  // The bone record of a name hash and its index; null when absent or a socket.
  const BoneRecord* FindBoneRecord(uint32_t nameHash, int* index) const;
  // The bone's name hash; 0xFFFFFFFF for an index at or above the bone count.
  uint32_t GetBoneHash(uint32_t index) const;

  // The evaluation order: entry 0 is always the root (bone 0, parent 255); the other entries
  // follow breadth first, each bone after its parent and after the bones its controllers depend
  // on. A bone the include mask (one byte per bone, nonzero = included; null = all) leaves out
  // hides its whole subtree. Each list needs room for the bone count (kMaxOrderLength is always
  // enough). Answers the length, or -1 when the controllers' dependencies can never be met (a
  // cycle, or a dependency on a bone that is not walked).
  int ComputeOrder(const BoneControllerTable* controllers, const uint8_t* includeMask, uint8_t* bones,
                   uint8_t* parents, uint8_t* positions) const;
  // Whether ComputeOrder finds an order with these controllers.
  bool Validate(const BoneControllerTable* controllers) const;

  // Frees the lookup and forgets the records (which belong to the arena's owner).
  void Clear();

  uint32_t BoneCount() const { return boneCount_; }
  uint32_t SocketCount() const { return socketCount_; }
  const BoneRecord* Bones() const { return bones_; }
  const SocketRecord* Sockets() const { return sockets_; }
  const char* BoneName(uint32_t index) const { return index < boneCount_ ? boneNames_[index] : nullptr; }
  const LookupEntry* Lookup() const { return lookup_.Data(); }
  size_t LookupCount() const { return lookup_.Count(); }
  // Why the last read was refused (empty after a success).
  const char* Error() const { return error_; }

 private:
  bool Refuse(const char* reason);
  bool InsertLookup(uint32_t hash, uint32_t node);
  // The name at an offset of the string block, or null (with the reason set) when the offset or
  // its terminator lies outside the block.
  const char* NameAt(const SkeletonStrings& strings, uint32_t offset);

  BoneRecord* bones_ = nullptr;
  uint32_t boneCount_ = 0;
  SocketRecord* sockets_ = nullptr;
  uint32_t socketCount_ = 0;
  GrowableArray<LookupEntry, 32> lookup_;
  const char** boneNames_ = nullptr;
  uint32_t* boneHashes_ = nullptr;
  const char* error_ = "";
};

}  // namespace qv
