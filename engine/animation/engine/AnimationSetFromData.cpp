// CreateAnimationSetFromData: a set read from the animation-set block a model file embeds.
//
// The whole set lives in one block sized from the header's counts: the set object, its name, the
// mask entries (one per bone per mask), the key words, the AnimationInfo records, the mask records,
// then the skeleton's socket and bone records. The counts are outside input: their products are
// computed with overflow checks, and the least the block's stream must hold for them is checked
// against what the stream has left before anything is allocated.
#include <cmath>
#include <cstring>
#include <new>

#include "engine/animation/engine/AnimationEngineImpl.h"
#include "engine/animation/engine/AnimationSet.h"
#include "engine/animation/skeleton/ArenaRecords.h"
#include "engine/core/memory/EngineMemory.h"
#include "engine/core/memory/LinearArena.h"
#include "engine/core/string/NameHash.h"
#include "engine/core/string/Strings.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

// Smallest stored sizes, for the bound against the stream.
constexpr uint64_t kStoredBoneBytes = 4 + 1 + 28 + 4;
constexpr uint64_t kStoredAnimationBytes = 36;
constexpr uint64_t kStoredMaskBytes = 8;

// Sums byte runs, each rounded to 8, and remembers where each starts; false once it overflows.
class BlockLayout {
 public:
  size_t Add(uint64_t count, uint64_t elementSize) {
    uint64_t bytes = 0;
    if (__builtin_mul_overflow(count, elementSize, &bytes) || bytes > kLimit) ok_ = false;
    const size_t start = static_cast<size_t>(total_);
    if (ok_) total_ += (bytes + 7) / 8 * 8;
    if (total_ > kLimit) ok_ = false;
    return start;
  }
  bool Ok() const { return ok_; }
  size_t Total() const { return static_cast<size_t>(total_); }

 private:
  static constexpr uint64_t kLimit = uint64_t{1} << 31;
  uint64_t total_ = 0;
  bool ok_ = true;
};

void Refusal(const char* name, const char* why) {
  GetConsoleRepository().Print(kConsoleColourWarning, 0, "animation: set block of \"%s\" refused: %s\n",
                               name != nullptr ? name : "", why);
}

}  // namespace

uint32_t AnimationEngineImpl::CreateAnimationSetFromData(IStreamIn& stream, const AnimationSetBlockCounts& counts,
                                                         const AnimationStrings& strings, const char* name) {
  if (counts.boneCount == 0 || loader_ == nullptr) return 0;
  if (StrIsEmpty(name)) return 0;
  const char* why = nullptr;
  const uint32_t handle = ComputeNameHash(name);
  // Another owner (a model file) may hold this set and its skeleton: never pull it away.
  if (sets_.Contains(handle)) why = "a set of that name exists";
  else if (counts.boneCount > kMaxSkeletonBones) why = "too many bones";
  // The name is the caller's, so the stream cannot bound its count: it must match exactly.
  else if (counts.nameSize != StrLen(name) + 1) why = "the name count disagrees with the name";

  // The least the block takes in the stream for these counts.
  const uint64_t left = StreamBytesLeft(stream);
  const uint64_t least = counts.boneCount * kStoredBoneBytes + 4 + uint64_t{counts.animationCount} * kStoredAnimationBytes +
                         uint64_t{counts.keyCount} * 4 + 4 + uint64_t{counts.maskCount} * kStoredMaskBytes + 4 +
                         uint64_t{counts.socketCount} * kStoredSocketBytes;
  if (why == nullptr && least > left) why = "the counts exceed the stream";

  BlockLayout layout;
  layout.Add(1, sizeof(AnimationSet));
  const size_t nameAt = layout.Add(counts.nameSize, 1);
  const size_t entriesAt = layout.Add(uint64_t{counts.maskCount} * counts.boneCount, sizeof(BoneMaskEntry));
  const size_t keysAt = layout.Add(counts.keyCount, sizeof(uint32_t));
  const size_t infosAt = layout.Add(counts.animationCount, sizeof(AnimationInfo));
  const size_t masksAt = layout.Add(counts.maskCount, sizeof(BoneMaskRecord));
  const size_t skeletonAt = layout.Add(1, 0);
  const size_t skeletonBytes = Skeleton::SocketArenaBytes(counts.socketCount) + Skeleton::BoneArenaBytes(counts.boneCount);
  layout.Add(skeletonBytes, 1);
  if (why == nullptr && !layout.Ok()) why = "the counts overflow";
  if (why != nullptr) {
    Refusal(name, why);
    return 0;
  }

  auto* block = static_cast<uint8_t*>(MemAlloc(layout.Total()));
  if (block == nullptr) {
    Refusal(name, "out of memory");
    return 0;
  }
  std::memset(block, 0, layout.Total());
  char* blockName = reinterpret_cast<char*>(block + nameAt);
  StrCopy(blockName, name, counts.nameSize);
  auto* set = new (block) AnimationSet(*this, blockName, true);
  set->SetBlock(block);
  if (!sets_.Insert(handle, set)) {
    set->~AnimationSet();
    MemFree(block);
    Refusal(name, "out of memory");
    return 0;
  }

  const SkeletonStrings skeletonStrings{strings.block, strings.blockSize};
  LinearArena arena(block + skeletonAt, skeletonBytes);
  Skeleton& skeleton = set->EmbeddedSkeleton();
  auto* infos = reinterpret_cast<AnimationInfo*>(block + infosAt);
  for (uint32_t i = 0; i < counts.animationCount; ++i) new (infos + i) AnimationInfo();
  auto* masks = reinterpret_cast<BoneMaskRecord*>(block + masksAt);
  for (uint32_t i = 0; i < counts.maskCount; ++i) new (masks + i) BoneMaskRecord();
  auto* entries = reinterpret_cast<BoneMaskEntry*>(block + entriesAt);
  float scalar = 0.0f;
  uint32_t storedMasks = 0;

  // Bones, the set scalar, the animation records, the masks, the sockets: the first refusal says why.
  auto read = [&]() -> const char* {
    if (!skeleton.ReadBones(stream, counts.boneCount, skeletonStrings, arena)) return skeleton.Error();
    scalar = ReadF32LE(stream);
    if (stream.HasError()) return "the block ends in the set scalar";
    if (!std::isfinite(scalar)) return "the set scalar is not a finite number";
    const char* reason = nullptr;
    if (!ReadAnimationRecords(stream, counts.animationCount, strings, reinterpret_cast<uint32_t*>(block + keysAt),
                              counts.keyCount, infos, &reason)) {
      return reason != nullptr ? reason : "an animation record is refused";
    }
    storedMasks = ReadU32LE(stream);
    if (stream.HasError()) return "the block ends in the mask count";
    if (storedMasks > counts.maskCount) return "more masks than the header counts";
    for (uint32_t i = 0; i < storedMasks; ++i) {
      if (!ReadBoneMask(stream, counts.boneCount, strings, entries + size_t{i} * counts.boneCount, &masks[i],
                        &reason)) {
        return reason != nullptr ? reason : "a bone mask is refused";
      }
    }
    if (!skeleton.ReadSockets(stream, counts.socketCount, skeletonStrings, arena)) return skeleton.Error();
    set->SetScalar(scalar);
    set->SetSkeleton(&skeleton);
    bool complete = set->SetMasks(masks, storedMasks);
    for (uint32_t i = 0; i < counts.animationCount; ++i) complete &= set->AddAnimation(infos[i]);
    return complete ? nullptr : "out of memory";
  };
  why = read();
  if (why != nullptr) {
    // Nothing of a refused block stays: the set leaves the table and its block is freed.
    Refusal(name, why[0] != '\0' ? why : "unreadable");
    set->~AnimationSet();
    MemFree(block);
    return 0;
  }
  set->OpenLoaderHandle();
  set->Rebuild();
  return handle;
}

}  // namespace qv
