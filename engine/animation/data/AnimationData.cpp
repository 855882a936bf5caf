/*
 * Loads an animation file into a few owned blocks and proves its key chains before anything may
 * follow them. Load reads the header, ReadBody consumes the sections strictly in file order, and
 * ValidateChains then builds a sorted table of chain starts that HasValidatedChain searches. Every
 * failure in these steps goes through Refuse, which empties the object, so a caller sees either a
 * complete load or nothing. FreeContents is the single place that releases memory and resets the
 * sizes that go with it.
 */
#include "engine/animation/data/AnimationData.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/animation/data/AnimationRecords.h"
#include "engine/animation/data/KeyBlock.h"
#include "engine/animation/skeleton/ArenaRecords.h"
#include "engine/core/memory/EngineMemory.h"
#include "engine/core/memory/LinearArena.h"

namespace qv {
namespace {

// Stored bytes below which no record of a kind can be: a bone (name offset, flags, 7 floats,
// child count), an animation record without keys, a string offset.
constexpr uint64_t kMinBoneBytes = 4 + 1 + 28 + 4;
constexpr uint64_t kMinRecordBytes = 36;
constexpr uint64_t kMarkerBytes = 4;
constexpr size_t kArenaAlignment = 16;

// A zeroed block of the engine memory, or null.
void* AllocZeroed(size_t bytes) {
  void* block = MemAlloc(bytes);
  if (block != nullptr) std::memset(block, 0, bytes);
  return block;
}

}  // namespace

// Contents go first and the reason is set afterwards. Only the pointer is kept, so the text must
// outlive the object's use of it, as a string literal does. The constant false lets callers refuse
// and return in one statement.
bool AnimationData::Refuse(const char* reason) {
  FreeContents();
  error_ = reason;
  return false;
}

// Loading over earlier contents frees them first. loaded_ turns true only after both stages
// succeed; each stage has already called Refuse when it answers false.
bool AnimationData::Load(IStreamIn& stream) {
  FreeContents();
  error_ = "";
  const uint32_t magic = ReadU32LE(stream);
  const uint32_t version = ReadU32LE(stream);
  keyDataSize_ = ReadU32LE(stream);
  if (stream.HasError() || magic != kAnimationFileMagic || version != kAnimationFileVersion) {
    return Refuse("not an animation file of version 3");
  }
  if (!ReadBody(stream)) return false;
  if (!ValidateChains()) return false;
  loaded_ = true;
  return true;
}

bool AnimationData::ReadBody(IStreamIn& stream) {
  const uint32_t keyArrayBytes = ReadU32LE(stream);
  const uint32_t animationCount = ReadU32LE(stream);
  ReadU32LE(stream);  // reserved
  const uint32_t boneCount = ReadU32LE(stream);
  const uint32_t stringCount = ReadU32LE(stream);
  const uint32_t stringBlockSize = ReadU32LE(stream);
  ReadU32LE(stream);  // marker
  if (stream.HasError()) return Refuse("the header is truncated");

  // Every count must fit what is left of the stream before anything is sized by it.
  if (boneCount == 0 || boneCount > kMaxSkeletonBones)
    return Refuse("the bone count is not between 1 and 255");
  // The smallest file these counts allow, summed in 64 bits so that large 32-bit counts cannot
  // wrap. With T = 10, B = 2, S = 3, A = 1 and K = 100 it is 10 + 74 + 12 + 36 + 100 + 16 = 248
  // bytes. The last term is the four markers that follow the header.
  const uint64_t least = uint64_t{stringBlockSize} + kMinBoneBytes * boneCount + 4ull * stringCount +
                         kMinRecordBytes * animationCount + uint64_t{keyDataSize_} + 4 * kMarkerBytes;
  const uint64_t left = StreamBytesLeft(stream);
  if (least > left) return Refuse("the header's counts exceed the file");
  // The key-array size is not part of the sum above, yet it sizes the arena, so it needs its own
  // bound.
  if (keyArrayBytes > left) return Refuse("the key-array size exceeds the file");

  // String block.
  stringBlockSize_ = stringBlockSize;
  if (stringBlockSize > 0) {
    strings_ = static_cast<char*>(MemAlloc(stringBlockSize));
    if (strings_ == nullptr) return Refuse("no memory for the string block");
    stream.Read(strings_, stringBlockSize);
  }
  ReadU32LE(stream);
  if (stream.HasError()) return Refuse("the string block is truncated");

  // Arena: the skeleton's bone records, names and hashes, then the key words.
  const uint32_t keyWordCount = keyArrayBytes / 4;
  arenaSize_ = Skeleton::BoneArenaBytes(boneCount) + ArenaBytesFor(size_t{keyWordCount} * 4);
  arena_ = EngineAllocAligned(arenaSize_, kArenaAlignment);
  if (arena_ == nullptr) return Refuse("no memory for the arena");
  LinearArena arena(arena_, arenaSize_);
  const SkeletonStrings skeletonStrings{strings_, stringBlockSize_};
  if (!skeleton_.ReadBones(stream, boneCount, skeletonStrings, arena)) return Refuse(skeleton_.Error());
  // With no key words the pointer stays null. That is never written through, because the record
  // reader refuses any animation whose key count exceeds the words left.
  uint32_t* keyWords = keyWordCount > 0 ? TakeArenaRecords<uint32_t>(arena, keyWordCount) : nullptr;
  if (keyWordCount > 0 && keyWords == nullptr) return Refuse("the arena has no room for the keys");
  ReadU32LE(stream);

  // Key strings: offsets into the string block, each naming a terminated string.
  stringCount_ = stringCount;
  // The table does not exist yet; only terminatedSize is needed to check the offsets below. The
  // table and its count are filled in before the records are read.
  AnimationStrings strings = MakeAnimationStrings(strings_, stringBlockSize_, nullptr, 0);
  if (stringCount > 0) {
    stringTable_ = static_cast<const char**>(MemAlloc(size_t{stringCount} * sizeof(const char*)));
    if (stringTable_ == nullptr) return Refuse("no memory for the string table");
    for (uint32_t i = 0; i < stringCount; ++i) {
      const uint32_t offset = ReadU32LE(stream);
      if (stream.HasError()) return Refuse("the string offsets are truncated");
      if (offset >= strings.terminatedSize) return Refuse("a key string lies outside the string block");
      stringTable_[i] = strings_ + offset;
    }
  }
  strings.table = stringTable_;
  strings.tableCount = stringCount;
  ReadU32LE(stream);
  if (stream.HasError()) return Refuse("the string offsets are truncated");

  // Animation records, their keys in the arena.
  if (animationCount > 0) {
    infos_ = static_cast<AnimationInfo*>(MemAlloc(size_t{animationCount} * sizeof(AnimationInfo)));
    if (infos_ == nullptr) return Refuse("no memory for the animations");
    // MemAlloc returns raw memory, so each element is constructed before the reader assigns to it.
    for (uint32_t i = 0; i < animationCount; ++i) new (infos_ + i) AnimationInfo();
    animationCount_ = animationCount;
  }
  const char* why = "";
  if (!ReadAnimationRecords(stream, animationCount, strings, keyWords, keyWordCount, infos_, &why)) {
    return Refuse(why);
  }
  ReadU32LE(stream);

  // Key data: the size word, then the bytes; at least 8 bytes in all.
  keyAllocationSize_ = std::max<size_t>(size_t{keyDataSize_} + 4, 8);
  keyAllocation_ = static_cast<uint8_t*>(AllocZeroed(keyAllocationSize_));
  if (keyAllocation_ == nullptr) return Refuse("no memory for the key data");
  // Writes K low byte first whatever the host's byte order: K = 0x0102 becomes 02 01 00 00.
  // KeyBytes() starts right after these four bytes.
  for (int i = 0; i < 4; ++i) keyAllocation_[i] = static_cast<uint8_t>(keyDataSize_ >> (8 * i));
  if (keyDataSize_ > 0) stream.Read(keyAllocation_ + 4, keyDataSize_);
  if (stream.HasError()) return Refuse("the key data is truncated");
  return true;
}

bool AnimationData::ValidateChains() {
  if (animationCount_ == 0) return true;
  chains_ = static_cast<ValidatedChain*>(MemAlloc(size_t{animationCount_} * sizeof(ValidatedChain)));
  if (chains_ == nullptr) return Refuse("no memory for the key chains");
  for (uint32_t i = 0; i < animationCount_; ++i) {
    // This also refuses any animation when K is 0, since no offset is below it.
    if (infos_[i].keyDataOffset >= keyDataSize_)
      return Refuse("an animation's key data lies outside the key data");
    chains_[i] = {infos_[i].keyDataOffset, 0};
  }
  // Sorting brings equal offsets together for std::unique and gives HasValidatedChain the order
  // its binary search needs. Offsets 40, 0, 40 become 0, 40 with chainCount_ 2, so animations that
  // share a start have their chain walked once and do not collide over claimed blocks.
  std::sort(chains_, chains_ + animationCount_,
            [](const ValidatedChain& a, const ValidatedChain& b) { return a.offset < b.offset; });
  chainCount_ = static_cast<uint32_t>(
      std::unique(chains_, chains_ + animationCount_,
                  [](const ValidatedChain& a, const ValidatedChain& b) { return a.offset == b.offset; }) -
      chains_);

  // One bit per key byte: a block start claimed by one chain may not be reached by another, which
  // keeps the whole validation linear in the key data.
  uint8_t* claimed = static_cast<uint8_t*>(AllocZeroed(size_t{keyDataSize_} / 8 + 1));
  if (claimed == nullptr) return Refuse("no memory for the key chains");
  bool valid = true;
  const char* why = "";
  for (uint32_t i = 0; i < chainCount_ && valid; ++i) {
    KeyChainCheck check;
    valid =
        ValidateKeyChain(KeyBytes(), keyDataSize_, chains_[i].offset, skeleton_.BoneCount(), claimed, &check);
    why = check.error;
    // Saturation loses nothing, as a key count is itself 32 bits and can never exceed the stored
    // maximum.
    chains_[i].coveredKeys =
        check.coveredKeys > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(check.coveredKeys);
  }
  // The claim bits belong to this call alone and are not released by FreeContents, so they are
  // freed before either outcome returns.
  MemFree(claimed);
  if (!valid) return Refuse(why);
  // Coverage is checked per animation because several may share one chain: if it covers 10 keys, a
  // count of 8 passes and a count of 12 refuses the load.
  for (uint32_t i = 0; i < animationCount_; ++i) {
    if (!HasValidatedChain(infos_[i].keyDataOffset, infos_[i].keyCount, skeleton_.BoneCount())) {
      return Refuse("an animation has more keys than its key blocks cover");
    }
  }
  return true;
}

// Only an exact chain start counts. With starts 0 and 40, a lookup of 20 lands on 40, differs and
// answers false. The bone count must equal the skeleton's because the chains were validated for
// that number.
bool AnimationData::HasValidatedChain(uint32_t keyDataOffset, uint32_t keyCount, uint32_t boneCount) const {
  if (keyCount == 0 || boneCount != skeleton_.BoneCount() || chains_ == nullptr) return false;
  const ValidatedChain* begin = chains_;
  const ValidatedChain* end = chains_ + chainCount_;
  const ValidatedChain* found = std::lower_bound(
      begin, end, keyDataOffset, [](const ValidatedChain& c, uint32_t offset) { return c.offset < offset; });
  return found != end && found->offset == keyDataOffset && found->coveredKeys >= keyCount;
}

size_t AnimationData::ResourceSize() const {
  return sizeof(AnimationData) + sizeof(AnimationInfo) * animationCount_ + stringCount_ + stringBlockSize_ +
         arenaSize_ + keyAllocationSize_;
}

// Every pointer and size is reset together, so the accessors report an empty object and a later
// Load starts afresh. error_ is left alone; Load and Refuse set it.
void AnimationData::FreeContents() {
  skeleton_.Clear();
  EngineFreeAligned(arena_);
  MemFree(stringTable_);
  MemFree(strings_);
  MemFree(infos_);
  MemFree(keyAllocation_);
  MemFree(chains_);
  arena_ = nullptr;
  stringTable_ = nullptr;
  strings_ = nullptr;
  infos_ = nullptr;
  keyAllocation_ = nullptr;
  chains_ = nullptr;
  arenaSize_ = 0;
  stringBlockSize_ = 0;
  stringCount_ = 0;
  animationCount_ = 0;
  keyAllocationSize_ = 0;
  keyDataSize_ = 0;
  chainCount_ = 0;
  loaded_ = false;
}

}  // namespace qv
