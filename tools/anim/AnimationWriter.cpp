/*
 * Turns an animation description into stored bytes, either as a whole animation file or as the set
 * block of a model file. Both writers first run MakeLayout, which encodes the skeleton, strings,
 * key words and key blocks and records the true sizes and offsets; only then do they emit bytes,
 * since headers and records need those numbers up front. PutRecords writes the clip records for
 * both forms. Override fields replace single values at the moment of writing, so the returned
 * facts keep describing the real layout.
 */
#include "tools/anim/AnimationWriter.h"

#include <cmath>
#include <cstring>

namespace qv::tools {
namespace {

constexpr uint32_t kMarker = 0x4B52414D;  // any value: the reader ignores markers
constexpr size_t kMaxKeyStringsPerClip = 255;

// Shifting out the low byte first gives little-endian output whatever the host's byte order.
void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutF32(std::vector<uint8_t>& out, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  PutU32(out, bits);
}

// Returns the offset where the text starts, taken before appending. Equal texts are not merged:
// each call adds a new copy with its terminator.
uint32_t AddString(std::vector<char>& strings, const std::string& text) {
  const auto offset = static_cast<uint32_t>(strings.size());
  strings.insert(strings.end(), text.begin(), text.end());
  strings.push_back('\0');
  return offset;
}

// Everything both stored forms share: names, key strings, key words and key data.
struct Layout {
  SkeletonBytes skeleton;
  std::vector<char> strings;
  // One table for all clips. A clip's entries are consecutive, so its key words can hold small
  // indices relative to the clip's base.
  std::vector<uint32_t> stringOffsets;
  std::vector<std::vector<uint32_t>> keyWords;  // per clip
  std::vector<uint8_t> keyData;
  AnimationFileFacts facts;
};

// On failure it returns false and writes the reason through why, which must therefore point to a
// string. The layout may then be half filled, and both callers drop it.
bool MakeLayout(const AnimationFileDesc& desc, Layout* layout, std::string* why) {
  layout->skeleton = WriteSkeleton(desc.skeleton);
  if (layout->skeleton.bones.empty()) {
    *why = "the skeleton has no single root or a parent out of range";
    return false;
  }
  const size_t boneCount = desc.skeleton.bones.size();
  AnimationFileFacts& facts = layout->facts;
  facts.engineIndex = layout->skeleton.engineIndex;
  facts.boneCount = static_cast<uint32_t>(boneCount);
  // The skeleton's strings must come first, because the encoded bones already hold offsets into
  // them. Later strings are only appended.
  layout->strings = layout->skeleton.strings;

  for (const AnimationClipDesc& clip : desc.clips)
    facts.nameOffsets.push_back(AddString(layout->strings, clip.name));

  uint32_t totalKeys = 0;
  for (const AnimationClipDesc& clip : desc.clips) {
    // Key strings: the clip's distinct ones, consecutive from its base.
    const auto base = static_cast<uint32_t>(layout->stringOffsets.size());
    // Strings are shared within a clip but not between clips, so two clips using the same string
    // each get their own table entry.
    std::vector<std::string> distinct;
    std::vector<uint32_t> words;
    for (size_t k = 0; k < clip.keys.size(); ++k) {
      const AnimationKeyDesc& key = clip.keys[k];
      uint32_t index = 255;
      if (!key.keyString.empty()) {
        size_t i = 0;
        while (i < distinct.size() && distinct[i] != key.keyString) ++i;
        if (i == distinct.size()) {
          // The key word keeps the index in its high byte, and 255 there means "no string".
          if (distinct.size() == kMaxKeyStringsPerClip) {
            *why = "clip \"" + clip.name + "\" names more than 255 distinct key strings";
            return false;
          }
          distinct.push_back(key.keyString);
          layout->stringOffsets.push_back(AddString(layout->strings, key.keyString));
        }
        index = static_cast<uint32_t>(i);
      }
      // Time is cut to 24 bits and the string index fills the high byte. In the sample walk, the
      // key at 400 with its second distinct string becomes 0x01000190, and the key at 250 without
      // a string becomes 0xFF0000FA.
      const uint32_t word = (key.time & 0x00FFFFFF) | index << 24;
      const bool stored = k < clip.storedKeyWords.size() && clip.storedKeyWords[k].has_value();
      words.push_back(stored ? *clip.storedKeyWords[k] : word);
    }
    // In the sample, walk has two distinct strings, so its base is 0 and wave's is 2. A clip
    // without strings still gets a base, which its words do not use.
    facts.keyStringBases.push_back(base);
    totalKeys += static_cast<uint32_t>(words.size());
    layout->keyWords.push_back(std::move(words));

    // Key blocks, channels in the reader's bone order.
    KeyChainDesc chain;
    chain.keyCount = static_cast<uint32_t>(clip.keys.size());
    chain.rowsPerBlock = clip.rowsPerBlock;
    chain.bones.resize(boneCount);
    // Channels come in description order and are moved to the reader's index. Bones without an
    // entry keep default channels, and entries beyond the bone count are ignored.
    for (size_t b = 0; b < clip.channels.size() && b < boneCount; ++b) {
      chain.bones[layout->skeleton.engineIndex[b]] = clip.channels[b];
    }
    std::vector<KeyBlockLayout> blocks = EncodeKeyChain(chain, why);
    if (blocks.empty()) {
      *why = "clip \"" + clip.name + "\": " + *why;
      return false;
    }
    // The edit runs after encoding and before serialising, so the offsets and total size below
    // count the changed blocks.
    if (clip.editBlocks) clip.editBlocks(blocks);
    const std::vector<uint8_t> bytes = SerializeKeyChain(blocks);
    if (bytes.empty()) {
      *why = "clip \"" + clip.name + "\": a key block does not fit a 16-bit size (give fewer rows a block)";
      return false;
    }
    // The offset is relative to the start of the key data and must be read before this clip's
    // bytes are appended.
    facts.keyDataOffsets.push_back(static_cast<uint32_t>(layout->keyData.size()));
    layout->keyData.insert(layout->keyData.end(), bytes.begin(), bytes.end());
  }

  facts.keyDataSize = static_cast<uint32_t>(layout->keyData.size());
  facts.keyArrayBytes = 4 * totalKeys;
  facts.animationCount = static_cast<uint32_t>(desc.clips.size());
  facts.stringCount = static_cast<uint32_t>(layout->stringOffsets.size());
  facts.stringBlockSize = static_cast<uint32_t>(layout->strings.size());
  return true;
}

// A record is nine 32-bit values followed by its key words, so its length varies: the five-key
// walk takes 36 + 20 = 56 bytes. An overridden key count changes the number stored but not the
// words that follow.
void PutRecords(std::vector<uint8_t>& out, const AnimationFileDesc& desc, const Layout& layout) {
  for (size_t i = 0; i < desc.clips.size(); ++i) {
    const AnimationClipDesc& clip = desc.clips[i];
    PutF32(out, clip.extent.x);
    PutF32(out, clip.extent.y);
    PutF32(out, clip.extent.z);
    PutU32(out, clip.storedNameOffset.value_or(layout.facts.nameOffsets[i]));
    PutU32(out, clip.transitionLength);
    PutU32(out, clip.storedKeyDataOffset.value_or(layout.facts.keyDataOffsets[i]));
    PutU32(out, clip.storedKeyStringBase.value_or(layout.facts.keyStringBases[i]));
    PutU32(out, clip.storedDelta.value_or(clip.delta ? 1 : 0));
    PutU32(out, clip.storedKeyCount.value_or(static_cast<uint32_t>(layout.keyWords[i].size())));
    for (uint32_t word : layout.keyWords[i]) PutU32(out, word);
  }
}

}  // namespace

AnimationFileBytes WriteAnimationFile(const AnimationFileDesc& desc, std::string* why) {
  AnimationFileBytes result;
  Layout layout;
  if (!MakeLayout(desc, &layout, why)) return result;
  const AnimationFileFacts& facts = layout.facts;
  std::vector<uint8_t>& out = result.file;
  // Written low byte first, this value comes out as the characters ANIM.
  PutU32(out, desc.storedMagic.value_or(0x4d494e41));
  PutU32(out, desc.storedVersion.value_or(3));
  PutU32(out, desc.storedKeyDataSize.value_or(facts.keyDataSize));
  PutU32(out, desc.storedKeyArrayBytes.value_or(facts.keyArrayBytes));
  PutU32(out, desc.storedAnimationCount.value_or(facts.animationCount));
  PutU32(out, 0);
  PutU32(out, desc.storedBoneCount.value_or(facts.boneCount));
  PutU32(out, desc.storedStringCount.value_or(facts.stringCount));
  PutU32(out, desc.storedStringBlockSize.value_or(facts.stringBlockSize));
  PutU32(out, kMarker);
  out.insert(out.end(), layout.strings.begin(), layout.strings.end());
  PutU32(out, kMarker);
  out.insert(out.end(), layout.skeleton.bones.begin(), layout.skeleton.bones.end());
  PutU32(out, kMarker);
  // The override list may be shorter than the table; entries it lacks or leaves unset keep their
  // true offset.
  for (size_t i = 0; i < layout.stringOffsets.size(); ++i) {
    const bool stored = i < desc.storedStringOffsets.size() && desc.storedStringOffsets[i].has_value();
    PutU32(out, stored ? *desc.storedStringOffsets[i] : layout.stringOffsets[i]);
  }
  PutU32(out, kMarker);
  PutRecords(out, desc, layout);
  PutU32(out, kMarker);
  out.insert(out.end(), layout.keyData.begin(), layout.keyData.end());
  result.facts = facts;
  return result;
}

// Returns the string block and key-string table beside the block instead of inside it. Key data is
// encoded too, for the offsets in the records, but its bytes are not returned.
AnimationSetBlockBytes WriteAnimationSetBlock(const AnimationFileDesc& desc, std::string* why) {
  AnimationSetBlockBytes result;
  Layout layout;
  if (!MakeLayout(desc, &layout, why)) return result;
  // Mask names go after everything the animation file holds, so its offsets stand.
  std::vector<uint32_t> maskNames;
  for (const BoneMaskDesc& mask : desc.masks) maskNames.push_back(AddString(layout.strings, mask.name));

  std::vector<uint8_t>& out = result.block;
  out.insert(out.end(), layout.skeleton.bones.begin(), layout.skeleton.bones.end());
  PutF32(out, desc.setScalar);
  PutRecords(out, desc, layout);
  PutU32(out, desc.storedMaskCount.value_or(static_cast<uint32_t>(desc.masks.size())));
  for (size_t i = 0; i < desc.masks.size(); ++i) {
    const BoneMaskDesc& mask = desc.masks[i];
    PutU32(out, mask.storedNameOffset.value_or(maskNames[i]));
    PutU32(out, mask.storedEntryCount.value_or(static_cast<uint32_t>(mask.values.size())));
    for (float value : mask.values) PutF32(out, value);
  }
  out.insert(out.end(), layout.skeleton.sockets.begin(), layout.skeleton.sockets.end());

  result.strings = layout.strings;
  result.stringOffsets = layout.stringOffsets;
  // The first count includes a terminator, though the set name itself is not added to the strings.
  // The sample gives 7, 11, 2, 3, 0, 1, 2. These are true counts, even where an override changes
  // the stored mask count.
  result.counts = {static_cast<uint32_t>(desc.setName.size() + 1),
                   layout.facts.keyArrayBytes / 4,
                   layout.facts.animationCount,
                   layout.facts.boneCount,
                   0,
                   static_cast<uint32_t>(desc.skeleton.sockets.size()),
                   static_cast<uint32_t>(desc.masks.size())};
  result.facts = layout.facts;
  // MakeLayout took this size before the mask names were added. The sample's two names add 6 + 4 =
  // 10 bytes.
  result.facts.stringBlockSize = static_cast<uint32_t>(layout.strings.size());
  return result;
}

}  // namespace qv::tools
