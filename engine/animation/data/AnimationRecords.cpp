/*
 * Turns stored animation records and bone masks into their in-memory forms, checking each value
 * before it is used as a size or an index. MakeAnimationStrings first works out which name offsets
 * are usable, and both readers rely on that through NameAt. The results point into the caller's
 * string block, key words and entry array, so those must outlive them. A refusal can leave the
 * output arrays partly written, and the caller must then discard them.
 */
#include "engine/animation/data/AnimationRecords.h"

#include <cmath>

#include "engine/core/string/NameHash.h"

namespace qv {
namespace {

// Nine 4-byte fields: three floats of extent and six u32 values.
constexpr uint64_t kStoredRecordBytes = 36;

bool Refuse(const char** why, const char* reason) {
  *why = reason;
  return false;
}

// Answers null for an offset from which no zero byte follows inside the block, so a returned name
// can be read as a C string.
const char* NameAt(const AnimationStrings& strings, uint32_t offset) {
  if (strings.block == nullptr || offset >= strings.terminatedSize || offset >= strings.blockSize)
    return nullptr;
  return strings.block + offset;
}

}  // namespace

AnimationStrings MakeAnimationStrings(const char* block, uint32_t blockSize, const char* const* table,
                                      uint32_t tableCount) {
  AnimationStrings strings;
  strings.block = block;
  strings.blockSize = blockSize;
  strings.table = table;
  strings.tableCount = tableCount;
  // Scans back to the last zero byte. For the five bytes a b 0 c d the result is 3: offsets 0 to 2
  // are usable, while 3 would run off the end. A block without a zero byte leaves it 0, and then
  // every offset is refused.
  for (uint32_t i = blockSize; i > 0 && block != nullptr; --i) {
    if (block[i - 1] == '\0') {
      strings.terminatedSize = i;
      break;
    }
  }
  return strings;
}

bool ReadAnimationRecords(IStreamIn& stream, uint32_t count, const AnimationStrings& strings,
                          uint32_t* keyWords, uint32_t keyWordCount, AnimationInfo* infos, const char** why) {
  // Covers the fixed parts of all records in one 64-bit check; each record's keys are checked
  // separately once their count is known.
  if (StreamBytesLeft(stream) < count * kStoredRecordBytes)
    return Refuse(why, "the animation records are truncated");
  uint32_t wordsUsed = 0;
  for (uint32_t i = 0; i < count; ++i) {
    AnimationInfo& info = infos[i];
    info = AnimationInfo();
    info.extent.x = ReadF32LE(stream);
    info.extent.y = ReadF32LE(stream);
    info.extent.z = ReadF32LE(stream);
    const uint32_t nameOffset = ReadU32LE(stream);
    const uint32_t transition = ReadU32LE(stream);
    const uint32_t keyDataOffset = ReadU32LE(stream);
    const uint32_t keyStringBase = ReadU32LE(stream);
    const uint32_t delta = ReadU32LE(stream);
    const uint32_t keyCount = ReadU32LE(stream);
    if (stream.HasError()) return Refuse(why, "the animation records are truncated");
    if (!std::isfinite(info.extent.x) || !std::isfinite(info.extent.y) || !std::isfinite(info.extent.z)) {
      return Refuse(why, "an animation's extent is not finite");
    }
    const char* name = NameAt(strings, nameOffset);
    if (name == nullptr) return Refuse(why, "an animation's name lies outside the string block");
    if (keyCount == 0) return Refuse(why, "an animation has no keys");
    // wordsUsed never exceeds keyWordCount, so the subtraction cannot wrap, whereas adding a huge
    // keyCount to wordsUsed could.
    if (keyCount > keyWordCount - wordsUsed)
      return Refuse(why, "the animations hold more keys than the header declares");
    if (StreamBytesLeft(stream) < uint64_t{keyCount} * 4) return Refuse(why, "an animation's keys are truncated");

    uint32_t* keys = keyWords + wordsUsed;
    uint32_t previousTime = 0;
    for (uint32_t k = 0; k < keyCount; ++k) {
      const uint32_t key = ReadU32LE(stream);
      // Only the low 24 bits are compared, so the string index cannot disturb the order. Equal
      // times pass: 0, 100, 100, 250 is accepted.
      if (KeyTime(key) < previousTime) return Refuse(why, "an animation's key times descend");
      previousTime = KeyTime(key);
      // The sum is taken in 64 bits so a large base cannot wrap. Base 5 with index 3 needs entry 8
      // and is refused for a table of 8.
      if (KeyHasString(key) && uint64_t{keyStringBase} + KeyStringIndex(key) >= strings.tableCount) {
        return Refuse(why, "a key string lies outside the string table");
      }
      keys[k] = key;
    }
    if (stream.HasError()) return Refuse(why, "an animation's keys are truncated");
    // Advances only after a whole record is read, so the next animation's keys follow directly in
    // the shared array.
    wordsUsed += keyCount;

    info.keys = keys;
    info.keyCount = keyCount;
    info.transitionLength = static_cast<uint16_t>(transition);
    info.delta = delta != 0 ? 1 : 0;
    info.keyDataOffset = keyDataOffset;
    // Only keys with a string read the table, and each of those was checked against its size.
    info.keyStrings = keyStringBase < strings.tableCount ? strings.table + keyStringBase : nullptr;
    // A base of 5 in a table of 8 leaves 3 entries. A base past the end is legal when no key has a
    // string, and gives null and 0.
    info.keyStringCount = keyStringBase < strings.tableCount ? strings.tableCount - keyStringBase : 0;
    info.name = name;
    info.nameHash = ComputeNameHash(name);
  }
  return true;
}

bool ReadBoneMask(IStreamIn& stream, uint32_t boneCount, const AnimationStrings& strings,
                  BoneMaskEntry* entries, BoneMaskRecord* mask, const char** why) {
  *mask = BoneMaskRecord();
  const uint32_t nameOffset = ReadU32LE(stream);
  const uint32_t stored = ReadU32LE(stream);
  if (stream.HasError()) return Refuse(why, "a bone mask is truncated");
  const char* name = NameAt(strings, nameOffset);
  if (name == nullptr) return Refuse(why, "a bone mask's name lies outside the string block");
  if (StreamBytesLeft(stream) < uint64_t{stored} * 4) return Refuse(why, "a bone mask's entries are truncated");

  // With 5 stored values and 3 bones, 3 are kept and 8 bytes skipped; with 2 stored values, the
  // third bone gets the filler entry.
  const uint32_t kept = stored < boneCount ? stored : boneCount;
  uint8_t additive = 0;
  for (uint32_t i = 0; i < kept; ++i) {
    const float value = ReadF32LE(stream);
    if (!std::isfinite(value)) return Refuse(why, "a bone mask's value is not finite");
    entries[i] = MaskEntryFromStored(value);
    if ((entries[i].flags & kMaskAdditive) != 0) additive = 1;
  }
  for (uint32_t i = kept; i < boneCount; ++i)
    entries[i] = BoneMaskEntry{kMaskSkipWeighted | kMaskSkipUnweighted, 0.0f};
  // Moves past the surplus values so the stream stands at whatever follows this mask.
  SkipBytes(stream, uint64_t{stored - kept} * 4);
  if (stream.HasError()) return Refuse(why, "a bone mask's entries are truncated");

  mask->entries = entries;
  // The count is the skeleton's, not the stored one, because the filler has given every bone an
  // entry.
  mask->entryCount = boneCount;
  mask->name = name;
  mask->nameHash = ComputeNameHash(name);
  mask->additive = additive;
  return true;
}

}  // namespace qv
