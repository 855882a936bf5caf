// The skeleton writer: turns a small description (bones with parents and model-space binds,
// sockets on bones) into the stored bytes the engine's skeleton reader takes: a string block of
// zero-terminated names, the bone tree, and the socket block.
//
// Bytes (little-endian)
// - Bone tree, depth first from the root: name offset u32, flags u8, bind position x, y, z and
//   rotation x, y, z, w (floats), child count u32, then the children in description order. The
//   reader numbers the root 0 and gives each bone's children the next free indexes as one run
//   when the bone is read; engineIndex says which index each described bone gets.
// - Sockets: count u32, then per socket parent bone u32 (the reader's index), name offset u32,
//   rotation x, y, z, w, position x, y, z, scale (floats): 40 bytes.
// - The stored* fields, when set, are written in place of the true values (for hostile inputs).
//
// Threads: plain functions of their arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/math/Transform.h"

namespace qv::tools {

struct SkeletonBoneDesc {
  std::string name;
  int parent = -1;  // index into the description's bones; -1 for the root (exactly one)
  uint8_t flags = 0;
  RigidTransform bind;  // model space
  std::optional<uint32_t> storedChildCount;
  std::optional<uint32_t> storedNameOffset;
};

struct SkeletonSocketDesc {
  std::string name;
  int parentBone = 0;  // index into the description's bones
  ScaledTransform transform;
  std::optional<uint32_t> storedParent;
  std::optional<uint32_t> storedNameOffset;
};

struct SkeletonDesc {
  std::vector<SkeletonBoneDesc> bones;
  std::vector<SkeletonSocketDesc> sockets;
  std::optional<uint32_t> storedSocketCount;
};

inline SkeletonBoneDesc Bone(std::string name, int parent, const RigidTransform& bind = {}, uint8_t flags = 0) {
  SkeletonBoneDesc bone;
  bone.name = std::move(name);
  bone.parent = parent;
  bone.flags = flags;
  bone.bind = bind;
  return bone;
}

inline SkeletonSocketDesc Socket(std::string name, int parentBone, const ScaledTransform& transform = {}) {
  SkeletonSocketDesc socket;
  socket.name = std::move(name);
  socket.parentBone = parentBone;
  socket.transform = transform;
  return socket;
}

struct SkeletonBytes {
  std::vector<char> strings;
  std::vector<uint8_t> bones;
  std::vector<uint8_t> sockets;
  std::vector<uint32_t> engineIndex;  // per described bone
};

// Empty bones bytes when the description has no single root or a bone's parent is out of range.
SkeletonBytes WriteSkeleton(const SkeletonDesc& desc);

// The frame the skeleton fuzz target reads: declared bone count u32, declared socket count u32,
// string block size u32, the string block, the bone tree, the socket block.
std::vector<uint8_t> FrameSkeleton(const SkeletonBytes& bytes, uint32_t declaredBones, uint32_t declaredSockets);

struct SkeletonSeed {
  std::string name;
  std::vector<uint8_t> bytes;  // framed
};
// Sample skeletons (small trees, sockets, flags, a 255-bone chain and a wide fan, and hostile
// variants), framed.
std::vector<SkeletonSeed> SkeletonSeeds();

}  // namespace qv::tools
