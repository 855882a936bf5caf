// The skeleton reader over arbitrary bytes, framed as: declared bone count u32, declared socket
// count u32, string block size u32, the string block, then the stream the reader takes (bone tree,
// socket block). Beyond never crashing or reading out of bounds: a read skeleton has exactly the
// declared bones, every parent read before its children and every child run inside the skeleton,
// a lookup that finds every bone and socket by its hash, finite inverse and local binds, and an
// evaluation order (with controllers and an include mask taken from the input) that lists each
// bone at most once after its parent.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/animation/skeleton/BoneControllerTable.h"
#include "engine/animation/skeleton/BoneRemap.h"
#include "engine/animation/skeleton/Skeleton.h"
#include "engine/core/stream/Stream.h"
#include "fuzz/common/FuzzCheck.h"

namespace {

using qv::fuzz::Check;

// The harness sizes the owner's block; bounding it by the input is the owner's business.
constexpr uint32_t kMaxDeclaredSockets = 4096;

bool Finite(const qv::RigidTransform& t) {
  return std::isfinite(t.position.x) && std::isfinite(t.position.y) && std::isfinite(t.position.z) &&
         std::isfinite(t.rotation.x) && std::isfinite(t.rotation.y) && std::isfinite(t.rotation.z) &&
         std::isfinite(t.rotation.w);
}

uint32_t Word(const uint8_t* data) {
  return uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 | uint32_t{data[3]} << 24;
}

class Controller : public qv::BoneController {
 public:
  explicit Controller(int dependency) : qv::BoneController(dependency) {}
  void Call(const qv::BoneControllerCall&) override {}
};

void CheckOrder(const qv::Skeleton& skeleton, const qv::BoneControllerTable* table, const uint8_t* mask) {
  uint8_t bones[qv::kMaxOrderLength], parents[qv::kMaxOrderLength], positions[qv::kMaxOrderLength];
  const int length = skeleton.ComputeOrder(table, mask, bones, parents, positions);
  if (mask == nullptr) Check(skeleton.Validate(table) == (length != -1));
  if (length == -1) return;
  Check(length >= 1 && static_cast<uint32_t>(length) <= skeleton.BoneCount());
  Check(bones[0] == 0 && parents[0] == qv::kNoBone);
  bool listed[qv::kMaxOrderLength] = {};
  listed[0] = true;
  for (int i = 1; i < length; ++i) {
    Check(bones[i] < skeleton.BoneCount() && !listed[bones[i]]);
    Check(listed[parents[i]] && parents[i] == skeleton.Bones()[bones[i]].parent);
    Check(positions[i] == bones[i] || positions[i] == qv::kBindPositionValue);
    listed[bones[i]] = true;
  }
  if (table == nullptr && mask == nullptr) Check(static_cast<uint32_t>(length) == skeleton.BoneCount());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12 || size > UINT32_MAX) return 0;
  const uint32_t declaredBones = Word(data);
  const uint32_t declaredSockets = Word(data + 4);
  const uint32_t stringBytes = Word(data + 8);
  if (declaredSockets > kMaxDeclaredSockets || stringBytes > size - 12) return 0;
  // The string block in a buffer of its own, so a read past it is a reported overflow.
  std::vector<char> strings(data + 12, data + 12 + stringBytes);
  const uint8_t* rest = data + 12 + stringBytes;
  const size_t restSize = size - 12 - stringBytes;

  const size_t arenaBytes = qv::Skeleton::BoneArenaBytes(declaredBones <= qv::kMaxSkeletonBones ? declaredBones : 0) +
                            qv::Skeleton::SocketArenaBytes(declaredSockets);
  std::vector<uint64_t> block(arenaBytes / 8 + 1);
  qv::LinearArena arena(block.data(), block.size() * 8);
  const qv::SkeletonStrings names{strings.empty() ? nullptr : strings.data(), stringBytes};

  qv::StreamInPtr stream(qv::CreateMemoryStreamIn(restSize > 0 ? rest : nullptr, static_cast<uint32_t>(restSize)));
  qv::Skeleton skeleton;
  bool read = skeleton.ReadBones(*stream, declaredBones, names, arena);
  if (read) read = skeleton.ReadSockets(*stream, declaredSockets, names, arena);
  Check(stream->Tell() <= stream->Size());
  if (!read) {
    Check(skeleton.BoneCount() == 0 && skeleton.LookupCount() == 0 && std::strlen(skeleton.Error()) > 0);
    return 0;
  }

  const uint32_t boneCount = skeleton.BoneCount();
  Check(boneCount == declaredBones && skeleton.SocketCount() <= declaredSockets);
  Check(skeleton.LookupCount() == boneCount + skeleton.SocketCount());
  for (uint32_t i = 0; i < boneCount; ++i) {
    const qv::BoneRecord& bone = skeleton.Bones()[i];
    Check(bone.index == i);
    Check(i == 0 ? bone.parent == qv::kNoBone : bone.parent < i);
    Check(Finite(bone.inverseBind) && Finite(bone.localBind));
    Check(bone.childCount == 0 || (i + bone.firstChildOffset > i && i + bone.firstChildOffset + bone.childCount <= boneCount));
    const int found = skeleton.FindBone(skeleton.GetBoneHash(i));
    Check(found >= 0 && skeleton.Lookup()[0].hash <= skeleton.GetBoneHash(i));
    const uint32_t foundHash = static_cast<uint32_t>(found) < boneCount
                                   ? skeleton.GetBoneHash(found)
                                   : skeleton.Sockets()[found - boneCount].nameHash;
    Check(foundHash == skeleton.GetBoneHash(i));
  }
  for (uint32_t i = 0; i < skeleton.SocketCount(); ++i) {
    Check(skeleton.Sockets()[i].parentBone < boneCount);
    Check(skeleton.FindBone(skeleton.Sockets()[i].nameHash) >= 0);
  }
  Check(skeleton.GetBoneHash(boneCount) == 0xFFFFFFFFu);

  CheckOrder(skeleton, nullptr, nullptr);
  // Controllers and a mask chosen by the names' hashes.
  qv::BoneControllerTable table;
  Check(table.Create(boneCount));
  std::vector<std::unique_ptr<Controller>> controllers;
  uint8_t mask[qv::kMaxOrderLength] = {};
  for (uint32_t i = 0; i < boneCount; ++i) {
    const uint32_t hash = skeleton.GetBoneHash(i);
    mask[i] = (hash & 0x10) == 0;
    if ((hash & 3) == 0) {
      controllers.push_back(std::make_unique<Controller>(static_cast<int>((hash >> 8) % (boneCount + 2)) - 1));
      table.Add(i, *controllers.back());
    }
  }
  CheckOrder(skeleton, &table, nullptr);
  CheckOrder(skeleton, &table, mask);
  CheckOrder(skeleton, nullptr, mask);

  qv::BoneRemap remap;
  Check(remap.Build(skeleton, skeleton) && remap.Length() == boneCount);
  for (uint32_t i = 0; i < boneCount; ++i) Check(remap[i] == i);
  table.Clear(false, true);
  return 0;
}
