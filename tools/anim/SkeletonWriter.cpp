/*
 * Writes a described bone hierarchy as separate string, bone and socket bytes, then joins them
 * into one frame behind the counts. WriteSkeleton groups bones by parent and stores the names,
 * then TreeWriter walks down from the root, emitting records and filling engineIndex as it goes.
 * Sockets are written after that walk because they refer to bones by those indexes. The seed
 * functions at the end send small built-in skeletons through the same two steps, some with a
 * single field or value spoiled.
 */
#include "tools/anim/SkeletonWriter.h"

#include <cstring>

namespace qv::tools {
namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutF32(std::vector<uint8_t>& out, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  PutU32(out, bits);
}

void PutVec3(std::vector<uint8_t>& out, const Vec3& v) {
  PutF32(out, v.x);
  PutF32(out, v.y);
  PutF32(out, v.z);
}

void PutQuaternion(std::vector<uint8_t>& out, const Quaternion& q) {
  PutF32(out, q.x);
  PutF32(out, q.y);
  PutF32(out, q.z);
  PutF32(out, q.w);
}

// The offset is taken before appending, so it marks the name's first character. Equal names are
// stored again rather than shared, and an empty name still takes its terminator byte.
uint32_t AddName(std::vector<char>& strings, const std::string& name) {
  const auto offset = static_cast<uint32_t>(strings.size());
  strings.insert(strings.end(), name.begin(), name.end());
  strings.push_back('\0');
  return offset;
}

// Holds its own copies of the child lists and name offsets, but writes straight into the caller's
// SkeletonBytes. nextFree starts at 1 because the root has index 0.
struct TreeWriter {
  const SkeletonDesc& desc;
  std::vector<std::vector<int>> children;
  std::vector<uint32_t> nameOffsets;
  SkeletonBytes& out;
  uint32_t nextFree = 1;

  // Writes a bone and its subtree; `index` is the one the reader gives it.
  void Write(int bone, uint32_t index) {
    const SkeletonBoneDesc& b = desc.bones[bone];
    out.engineIndex[bone] = index;
    PutU32(out.bones, b.storedNameOffset.value_or(nameOffsets[bone]));
    out.bones.push_back(b.flags);
    PutVec3(out.bones, b.bind.position);
    PutQuaternion(out.bones, b.bind.rotation);
    const std::vector<int>& kids = children[bone];
    // An override changes only the number written; the walk below still follows the real children.
    PutU32(out.bones, b.storedChildCount.value_or(static_cast<uint32_t>(kids.size())));
    // The whole run is reserved before going down. In Humanoid the root takes 1 to 3 for spine and
    // legs, then the spine takes 4 and 5 for head and arm, although the bytes run root, spine,
    // head, arm, leg_l, leg_r. Reserving one at a time would give the head index 2.
    const uint32_t first = nextFree;
    nextFree += static_cast<uint32_t>(kids.size());
    for (size_t i = 0; i < kids.size(); ++i) Write(kids[i], first + static_cast<uint32_t>(i));
  }
};

}  // namespace

SkeletonBytes WriteSkeleton(const SkeletonDesc& desc) {
  SkeletonBytes out;
  const int count = static_cast<int>(desc.bones.size());
  int root = -1;
  std::vector<std::vector<int>> children(desc.bones.size());
  for (int i = 0; i < count; ++i) {
    const int parent = desc.bones[i].parent;
    if (parent == -1) {
      if (root != -1) return out;
      root = i;
    } else if (parent < 0 || parent >= count || parent == i) {
      return out;
    } else {
      children[parent].push_back(i);
    }
  }
  // Also catches an empty description. Up to here nothing has been stored, so each early return
  // gives wholly empty bytes.
  if (root == -1) return out;

  std::vector<uint32_t> nameOffsets;
  // Bone names come first, then socket names, in one block. For Humanoid "root" is at 0, "spine"
  // at 5 and "leg_l" at 11.
  for (const SkeletonBoneDesc& bone : desc.bones) nameOffsets.push_back(AddName(out.strings, bone.name));
  std::vector<uint32_t> socketNames;
  for (const SkeletonSocketDesc& socket : desc.sockets)
    socketNames.push_back(AddName(out.strings, socket.name));

  out.engineIndex.assign(desc.bones.size(), 0);
  TreeWriter writer{desc, children, nameOffsets, out};
  writer.Write(root, 0);

  PutU32(out.sockets, desc.storedSocketCount.value_or(static_cast<uint32_t>(desc.sockets.size())));
  for (size_t i = 0; i < desc.sockets.size(); ++i) {
    const SkeletonSocketDesc& s = desc.sockets[i];
    // The argument of value_or is evaluated even when storedParent is set, so this test must guard
    // the engineIndex lookup. A parent outside the description is written as 0xFFFFFFFF.
    const bool known = s.parentBone >= 0 && s.parentBone < count;
    PutU32(out.sockets, s.storedParent.value_or(known ? out.engineIndex[s.parentBone] : 0xFFFFFFFFu));
    PutU32(out.sockets, s.storedNameOffset.value_or(socketNames[i]));
    // Rotation precedes position here, the reverse of the bone records.
    PutQuaternion(out.sockets, s.transform.rotation);
    PutVec3(out.sockets, s.transform.position);
    PutF32(out.sockets, s.transform.scale);
  }
  return out;
}

// The declared counts come from the caller and are not compared with the bytes, so a frame can
// claim more or fewer than it holds.
std::vector<uint8_t> FrameSkeleton(const SkeletonBytes& bytes, uint32_t declaredBones,
                                   uint32_t declaredSockets) {
  std::vector<uint8_t> framed;
  PutU32(framed, declaredBones);
  PutU32(framed, declaredSockets);
  PutU32(framed, static_cast<uint32_t>(bytes.strings.size()));
  framed.insert(framed.end(), bytes.strings.begin(), bytes.strings.end());
  framed.insert(framed.end(), bytes.bones.begin(), bytes.bones.end());
  framed.insert(framed.end(), bytes.sockets.begin(), bytes.sockets.end());
  return framed;
}

namespace {

RigidTransform At(float x, float y, float z) { return RigidTransform({x, y, z}, Quaternion()); }

SkeletonDesc Humanoid() {
  SkeletonDesc desc;
  // The sine and cosine of 45 degrees: a quaternion with h on one axis and on w turns 90 degrees
  // about that axis.
  const float h = 0.70710678f;
  desc.bones = {
      Bone("root", -1),
      Bone("spine", 0, RigidTransform({0, 1, 0}, {0, 0, h, h})),
      Bone("leg_l", 0, At(-0.2f, 0.9f, 0), 1),
      Bone("leg_r", 0, At(0.2f, 0.9f, 0), 1),
      Bone("head", 1, At(0, 1.7f, 0)),
      Bone("arm", 1, RigidTransform({0.3f, 1.5f, 0}, {h, 0, 0, h})),
  };
  desc.sockets = {
      Socket("hand_socket", 5, ScaledTransform({0.1f, 0, 0}, Quaternion(), 1.0f)),
      Socket("hat_socket", 4, ScaledTransform({0, 0.2f, 0}, {0, h, 0, h}, 0.5f)),
  };
  return desc;
}

// The first bone gets parent -1 and becomes the root; each later one hangs from the bone before
// it, so Write recurses as deep as the chain is long.
SkeletonDesc Chain(int length) {
  SkeletonDesc desc;
  for (int i = 0; i < length; ++i)
    desc.bones.push_back(Bone(std::string("b").append(std::to_string(i)), i - 1, At(0, float(i), 0)));
  return desc;
}

// The hub counts too, so 254 leaves make 255 bones, with the leaves in one index run from 1 to
// 254.
SkeletonDesc Fan(int leaves) {
  SkeletonDesc desc;
  desc.bones.push_back(Bone("hub", -1));
  for (int i = 0; i < leaves; ++i)
    desc.bones.push_back(Bone(std::string("leaf").append(std::to_string(i)), 0, At(float(i), 0, 0)));
  return desc;
}

SkeletonSeed Seed(std::string name, const SkeletonDesc& desc) {
  const SkeletonBytes bytes = WriteSkeleton(desc);
  return {std::move(name), FrameSkeleton(bytes, static_cast<uint32_t>(desc.bones.size()),
                                         static_cast<uint32_t>(desc.sockets.size()))};
}

}  // namespace

std::vector<SkeletonSeed> SkeletonSeeds() {
  std::vector<SkeletonSeed> seeds;
  seeds.push_back(Seed("humanoid", Humanoid()));
  seeds.push_back(Seed("single_bone", Chain(1)));
  seeds.push_back(Seed("chain_255", Chain(255)));
  seeds.push_back(Seed("fan_254", Fan(254)));

  SkeletonDesc tooManyChildren = Humanoid();
  // The head has no children, and the whole tree has only six bones.
  tooManyChildren.bones[4].storedChildCount = 200;
  seeds.push_back(Seed("child_count_past_declared", tooManyChildren));
  SkeletonDesc badName = Humanoid();
  badName.bones[2].storedNameOffset = 100000;
  seeds.push_back(Seed("name_offset_outside", badName));
  SkeletonDesc badSocket = Humanoid();
  // Humanoid's bone indexes run from 0 to 5, so 6 is the first one outside.
  badSocket.sockets[0].storedParent = 6;
  seeds.push_back(Seed("socket_parent_outside", badSocket));
  SkeletonDesc manySockets = Humanoid();
  // At 40 bytes a socket this comes to 0x280000000 bytes, which a 32-bit product would wrap to
  // 0x80000000.
  manySockets.storedSocketCount = 0x10000000;
  seeds.push_back(Seed("socket_count_huge", manySockets));
  SkeletonDesc farApart = Humanoid();
  // Each value fits a float, but their difference of 6e38 exceeds the largest finite one, about
  // 3.4e38.
  farApart.bones[1].bind.position = {3e38f, 0, 0};
  farApart.bones[4].bind.position = {-3e38f, 0, 0};  // the spine's child
  seeds.push_back(Seed("binds_overflow", farApart));
  SkeletonDesc longRotation = Humanoid();
  longRotation.sockets[0].transform.rotation = {0, 3, 0, 0};
  seeds.push_back(Seed("socket_rotation_not_unit", longRotation));
  return seeds;
}

}  // namespace qv::tools
