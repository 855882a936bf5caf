// The animation writer: turns a small description (a skeleton, clips with keys, key strings and
// per-bone channels, bone masks) into the stored bytes the engine reads: an animation file (magic
// "ANIM", version 3) and the animation-set block a model file embeds. Written from the stored
// layouts alone; it shares no code with the readers.
//
// Animation file (little-endian)
// - "ANIM", 3, key-data size K, key-array bytes (4 x all keys), animation count A, reserved 0,
//   bone count B, string count S, string block size T, marker; the string block; marker; the bone
//   tree (SkeletonWriter); marker; S u32 key-string offsets; marker; A records (extent 3 floats,
//   name offset, transition length, key-data offset, key-string base, delta flag, key count N,
//   then N key words: time in the low 24 bits, key-string index relative to the base in the high
//   byte, 255 for none); marker; the K bytes of key data (KeyBlockWriter chains, one per clip, in
//   clip order).
// - The string block: the skeleton's names first (so its offsets stand), then clip names, then
//   the key strings; each clip's distinct key strings take consecutive table entries from its
//   key-string base.
//
// Set block (model file): the bone tree; the set scalar (float); the A records as above (their
// key-data offsets name the chains of the animation file written from the same description);
// mask count u32 and the masks (name offset, entry count n, n floats); the socket block
// (SkeletonWriter). The model reader passes, besides the block, the counts record: the set name's
// length + 1, the total key count, A, B, one unused count (0), the socket count and the mask
// count; then the string table and block.
//
// The stored* fields, when set, are written in place of the true values (for hostile inputs);
// editBlocks lets a test change a clip's key blocks before they are laid out.
//
// Threads: plain functions of their arguments.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math/Vec.h"
#include "tools/anim/KeyBlockWriter.h"
#include "tools/anim/SkeletonWriter.h"

namespace qv::tools {

struct AnimationKeyDesc {
  uint32_t time = 0;      // milliseconds, below 2^24
  std::string keyString;  // empty: none
};

struct AnimationClipDesc {
  std::string name;
  Vec3 extent;
  uint32_t transitionLength = 0;
  bool delta = false;
  std::vector<AnimationKeyDesc> keys;
  // One entry per described skeleton bone (description order); missing entries are absent channels.
  std::vector<KeyBoneChannels> channels;
  uint32_t rowsPerBlock = 16;

  std::optional<uint32_t> storedNameOffset;
  std::optional<uint32_t> storedKeyDataOffset;
  std::optional<uint32_t> storedKeyStringBase;
  std::optional<uint32_t> storedKeyCount;  // the words written stay the real keys
  std::optional<uint32_t> storedDelta;
  std::vector<std::optional<uint32_t>> storedKeyWords;  // by key
  std::function<void(std::vector<KeyBlockLayout>&)> editBlocks;
};

struct BoneMaskDesc {
  std::string name;
  std::vector<float> values;  // one per bone (reader's order), or any count for tests
  std::optional<uint32_t> storedNameOffset;
  std::optional<uint32_t> storedEntryCount;
};

struct AnimationFileDesc {
  SkeletonDesc skeleton;
  std::vector<AnimationClipDesc> clips;
  std::vector<BoneMaskDesc> masks;  // set block only
  float setScalar = 1.0f;           // set block only
  std::string setName = "set";      // set block only

  std::optional<uint32_t> storedMagic;
  std::optional<uint32_t> storedVersion;
  std::optional<uint32_t> storedKeyDataSize;
  std::optional<uint32_t> storedKeyArrayBytes;
  std::optional<uint32_t> storedAnimationCount;
  std::optional<uint32_t> storedBoneCount;
  std::optional<uint32_t> storedStringCount;
  std::optional<uint32_t> storedStringBlockSize;
  std::optional<uint32_t> storedMaskCount;
  std::vector<std::optional<uint32_t>> storedStringOffsets;  // by string table entry
};

// What the writer laid out, for tests to check the reader against.
struct AnimationFileFacts {
  uint32_t keyDataSize = 0;              // K
  uint32_t keyArrayBytes = 0;            // 4 x all keys
  uint32_t animationCount = 0;           // A
  uint32_t boneCount = 0;                // B
  uint32_t stringCount = 0;              // S
  uint32_t stringBlockSize = 0;          // T
  std::vector<uint32_t> keyDataOffsets;  // per clip
  std::vector<uint32_t> keyStringBases;  // per clip
  std::vector<uint32_t> nameOffsets;     // per clip
  std::vector<uint32_t> engineIndex;     // per described bone: the reader's index
};

struct AnimationFileBytes {
  std::vector<uint8_t> file;
  AnimationFileFacts facts;
};

// Empty file bytes with *why set when the description cannot be written (no single root, a clip
// without keys or with more than 255 distinct key strings, channels the key-block writer refuses).
AnimationFileBytes WriteAnimationFile(const AnimationFileDesc& desc, std::string* why);

struct AnimationSetBlockBytes {
  std::vector<uint8_t> block;
  std::vector<char> strings;            // the string block the records point into
  std::vector<uint32_t> stringOffsets;  // the key-string table, as offsets into strings
  std::vector<uint32_t> counts;         // name length + 1, total keys, A, B, 0, sockets, masks
  AnimationFileFacts facts;
};

AnimationSetBlockBytes WriteAnimationSetBlock(const AnimationFileDesc& desc, std::string* why);

// The sample description: a 3-bone skeleton with a socket, a looping walk with key strings over
// several blocks, a one-shot delta wave with a constant 12-byte channel, two bone masks.
AnimationFileDesc SampleAnimationFile();

// Sample animation files (a walk loop with key strings, a one-shot wave, many blocks, K = 0, and
// hostile variants), for seeds and tests.
struct AnimationSeed {
  std::string name;
  std::vector<uint8_t> bytes;
};
std::vector<AnimationSeed> AnimationSeeds();

}  // namespace qv::tools
