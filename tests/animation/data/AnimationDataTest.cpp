// Animation files load into AnimationData with the fields the writer put there; the key data size
// rules hold; masks map as stored; damaged or hostile files are refused whole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/animation/data/AnimationData.h"
#include "engine/animation/data/AnimationRecords.h"
#include "engine/animation/data/KeyBlock.h"
#include "engine/core/string/NameHash.h"
#include "tools/anim/AnimationWriter.h"

namespace qv {
namespace {

using tools::AnimationFileDesc;

// The writer reports a refusal as an empty file with the reason in why. The check does not stop
// the test, because ASSERT macros cannot be used in a function that returns a value.
tools::AnimationFileBytes Write(const AnimationFileDesc& desc) {
  std::string why;
  tools::AnimationFileBytes bytes = tools::WriteAnimationFile(desc, &why);
  EXPECT_FALSE(bytes.file.empty()) << why;
  return bytes;
}

// An empty vector is passed as null with size 0, which the truncation loop at the end does with
// its first cut.
bool LoadBytes(AnimationData& data, const std::vector<uint8_t>& bytes) {
  StreamInPtr stream(CreateMemoryStreamIn(bytes.empty() ? nullptr : bytes.data(), uint32_t(bytes.size())));
  return data.Load(*stream);
}

// The handler's size: the object, the infos, the string count, the string block, the arena (the
// skeleton's bone records with name pointers and hashes, then the key words) and the key data.
size_t HandlerSize(const tools::AnimationFileFacts& facts) {
  // The key words are rounded up to whole 8-byte units: 44 bytes count as 48.
  const size_t arena = Skeleton::BoneArenaBytes(facts.boneCount) + (facts.keyArrayBytes + 7) / 8 * 8;
  // Four bytes for the stored size go on top of the key data, with a minimum of 8: no key data
  // gives 8, 12 bytes give 16.
  const size_t keys = facts.keyDataSize + 4 < 8 ? 8 : facts.keyDataSize + 4;
  // The string count is added as it is, one byte per string, not multiplied by the size of a table
  // entry.
  return sizeof(AnimationData) + sizeof(AnimationInfo) * facts.animationCount + facts.stringCount +
         facts.stringBlockSize + arena + keys;
}

TEST(AnimationData, LoadsWhatTheWriterWrote) {
  const AnimationFileDesc desc = tools::SampleAnimationFile();
  const tools::AnimationFileBytes bytes = Write(desc);
  AnimationData data;
  ASSERT_TRUE(LoadBytes(data, bytes.file)) << data.Error();
  EXPECT_TRUE(data.IsLoaded());
  EXPECT_EQ(data.GetSkeleton().BoneCount(), 3u);
  EXPECT_STREQ(data.GetSkeleton().BoneName(2), "arm");
  EXPECT_EQ(data.KeyDataSize(), bytes.facts.keyDataSize);
  EXPECT_EQ(data.StringCount(), 3u);  // footstep_l and footstep_r for the walk, wave_peak
  EXPECT_EQ(data.ResourceSize(), HandlerSize(bytes.facts));
  // The allocation begins with the key data size as a 32-bit word. Copying it out makes no
  // assumption about alignment.
  uint32_t storedK;
  std::memcpy(&storedK, data.KeyAllocation(), 4);
  EXPECT_EQ(storedK, bytes.facts.keyDataSize);

  // Fatal on a mismatch, because the loop indexes desc.clips by the loaded count and would run
  // past its end.
  ASSERT_EQ(data.AnimationCount(), desc.clips.size());
  for (uint32_t a = 0; a < data.AnimationCount(); ++a) {
    SCOPED_TRACE(a);
    const AnimationInfo& info = data.Animations()[a];
    const tools::AnimationClipDesc& clip = desc.clips[a];
    EXPECT_STREQ(info.name, clip.name.c_str());
    EXPECT_EQ(info.nameHash, ComputeNameHash(clip.name.c_str()));
    EXPECT_EQ(info.extent.y, clip.extent.y);
    // Only the low 16 bits survive loading: a described length of 0x10005 would come back as 5.
    EXPECT_EQ(info.transitionLength, clip.transitionLength & 0xFFFF);
    EXPECT_EQ(info.delta, clip.delta ? 1 : 0);
    EXPECT_EQ(info.keyDataOffset, bytes.facts.keyDataOffsets[a]);
    EXPECT_EQ(info.setHandle, 0u);
    // Fatal for the same reason as the animation count: the keys below are indexed by the loaded
    // number.
    ASSERT_EQ(info.keyCount, clip.keys.size());
    for (uint32_t k = 0; k < info.keyCount; ++k) {
      EXPECT_EQ(KeyTime(info.keys[k]), clip.keys[k].time);
      // Key strings: the table entry at the clip's base plus the key's index.
      if (clip.keys[k].keyString.empty()) {
        EXPECT_EQ(info.KeyString(k), nullptr);
      } else {
        ASSERT_NE(info.KeyString(k), nullptr);
        EXPECT_STREQ(info.KeyString(k), clip.keys[k].keyString.c_str());
        // Compares pointers, not text, so a string with equal characters from another table entry
        // would not pass.
        EXPECT_EQ(info.KeyString(k),
                  data.StringTable()[bytes.facts.keyStringBases[a] + KeyStringIndex(info.keys[k])]);
      }
    }
    // The chain is accepted with its own start, its key count and the skeleton's 3 bones. One key
    // more, another bone count, a start one byte off or a count of zero must each be turned down.
    EXPECT_TRUE(data.HasValidatedChain(info.keyDataOffset, info.keyCount, 3));
    EXPECT_FALSE(data.HasValidatedChain(info.keyDataOffset, info.keyCount + 1, 3));
    EXPECT_FALSE(data.HasValidatedChain(info.keyDataOffset, info.keyCount, 4));
    EXPECT_FALSE(data.HasValidatedChain(info.keyDataOffset + 1, 1, 3));
    EXPECT_FALSE(data.HasValidatedChain(info.keyDataOffset, 0, 3));

    // The walk crosses blocks to every key, resumed in ascending order.
    KeyChainCursor cursor = StartKeyChain(info.keyDataOffset);
    // UINT32_MAX matches no block offset, so the first block found counts as a new one.
    uint32_t blocksSeen = 0, lastBlock = UINT32_MAX;
    for (uint32_t k = 0; k < info.keyCount; ++k) {
      uint32_t row = 0;
      // The cursor is kept between calls, so each search goes on from the block of the previous
      // key. The row is relative to that block: with 4 rows per block, key 5 has firstKey 4 and
      // row 1.
      ASSERT_TRUE(FindKey(data.KeyBytes(), data.KeyDataSize(), 3, &cursor, k, &row));
      EXPECT_EQ(cursor.firstKey + row, k);
      if (cursor.blockOffset != lastBlock) ++blocksSeen;
      lastBlock = cursor.blockOffset;
    }
    // Rounds up, since the last block may be partly filled: 5 keys at 4 rows per block make (5 +
    // 3) / 4 = 2 blocks. A higher count would mean the walk left a block and came back.
    EXPECT_EQ(blocksSeen, (info.keyCount + clip.rowsPerBlock - 1) / clip.rowsPerBlock);
  }
  // An index one past the last key answers null.
  EXPECT_EQ(data.Animations()[0].KeyString(data.Animations()[0].keyCount), nullptr);

  data.FreeContents();
  EXPECT_FALSE(data.IsLoaded());
  EXPECT_EQ(data.AnimationCount(), 0u);
  EXPECT_EQ(data.KeyAllocation(), nullptr);
}

TEST(AnimationData, NoKeyDataStillGetsAnEightByteAllocationHoldingZero) {
  AnimationFileDesc desc = tools::SampleAnimationFile();
  // Without clips there are no key chains, while the skeleton stays, so the file must still load.
  desc.clips.clear();
  const tools::AnimationFileBytes bytes = Write(desc);
  ASSERT_EQ(bytes.facts.keyDataSize, 0u);
  AnimationData data;
  ASSERT_TRUE(LoadBytes(data, bytes.file)) << data.Error();
  ASSERT_EQ(data.KeyAllocationSize(), 8u);
  // Starts at 1 so that the zero checked below can only come from the allocation.
  uint32_t storedK = 1;
  std::memcpy(&storedK, data.KeyAllocation(), 4);
  EXPECT_EQ(storedK, 0u);
  EXPECT_EQ(data.ResourceSize(), HandlerSize(bytes.facts));
}

// The fuzz seeds: the sample files load, the hostile ones are refused.
TEST(AnimationData, SeedsLoadOrAreRefusedByDesign) {
  for (const tools::AnimationSeed& seed : tools::AnimationSeeds()) {
    SCOPED_TRACE(seed.name);
    // The seeds that must load are listed by name; a new good seed has to be added here, or the
    // test expects it to be refused.
    const bool sound =
        seed.name == "walk_and_wave" || seed.name == "many_blocks" || seed.name == "no_animations";
    AnimationData data;
    EXPECT_EQ(LoadBytes(data, seed.bytes), sound) << data.Error();
  }
}

TEST(BoneMask, StoredValuesMapToEntries) {
  struct Case {
    float stored;
    uint32_t flags;
    float weight;
  };
  // Values close to 0 and 1 snap: 0.00009 becomes weight 0 with flags 6, and 0.99995 becomes
  // weight 1 with flags 36, while 0.0002 stays a blend with flags 4. The stored 2, 3 and 3.2
  // select flags of their own, and their weight becomes 1.
  const Case cases[] = {
      {0.0f, 6, 0.0f},
      {0.00009f, 6, 0.0f},
      {-0.00009f, 6, 0.0f},
      {0.0002f, 4, 0.0002f},
      {2.0f, 1, 1.0f},
      {3.0f, 56, 1.0f},
      {3.2f, 48, 1.0f},
      {1.0f, 36, 1.0f},
      {1.00009f, 36, 1.0f},
      {0.99995f, 36, 1.0f},
      {0.5f, 4, 0.5f},
      {-0.25f, 4, -0.25f},
      // The marker values match exactly: the neighbours of 2, 3 and 3.2 (and 3.2 in double
      // precision rounded the other way) blend like any other value.
      {std::nextafter(2.0f, 3.0f), 4, std::nextafter(2.0f, 3.0f)},
      {std::nextafter(3.0f, 0.0f), 4, std::nextafter(3.0f, 0.0f)},
      {std::nextafter(3.2f, 4.0f), 4, std::nextafter(3.2f, 4.0f)},
      {std::nextafter(3.2f, 0.0f), 4, std::nextafter(3.2f, 0.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    const BoneMaskEntry entry = MaskEntryFromStored(c.stored);
    EXPECT_EQ(entry.flags, c.flags);
    // An exact comparison works because a weight is either the stored float itself or precisely 0
    // or 1.
    EXPECT_EQ(entry.weight, c.weight);
  }
}

// A set block read in the stored order with the record readers: the writer's masks (fewer and
// more entries than bones), records and sockets come back, and the counts record matches.
TEST(AnimationSetBlock, ReadsBackInStoredOrder) {
  AnimationFileDesc desc = tools::SampleAnimationFile();
  // Five entries for three bones: the reader has to step over the last two, or the sockets after
  // this mask would be read from the wrong place.
  desc.masks.push_back({"long", {3.0f, 0.0f, 1.0f, 2.0f, 2.0f}, {}, {}});
  std::string why;
  const tools::AnimationSetBlockBytes set = tools::WriteAnimationSetBlock(desc, &why);
  ASSERT_FALSE(set.block.empty()) << why;
  EXPECT_EQ(set.counts, (std::vector<uint32_t>{7, 11, 2, 3, 0, 1, 3}));

  std::vector<const char*> table;
  // The table points into set.strings, so that buffer must stay unchanged while the names are in
  // use.
  for (uint32_t offset : set.stringOffsets) table.push_back(set.strings.data() + offset);
  const AnimationStrings strings = MakeAnimationStrings(set.strings.data(), uint32_t(set.strings.size()),
                                                        table.data(), uint32_t(table.size()));
  StreamInPtr stream(CreateMemoryStreamIn(set.block.data(), uint32_t(set.block.size())));
  // Built from 64-bit words so that the arena starts on an 8-byte boundary; it takes three bones
  // and one socket.
  std::vector<uint64_t> block(Skeleton::BoneArenaBytes(3) / 8 + Skeleton::SocketArenaBytes(1) / 8 + 1);
  LinearArena arena(block.data(), block.size() * 8);
  Skeleton skeleton;
  // Each reader starts where the one before it stopped, so the calls must keep the stored order:
  // bones, one float, animations, mask count, masks, sockets.
  ASSERT_TRUE(skeleton.ReadBones(*stream, 3, {set.strings.data(), uint32_t(set.strings.size())}, arena));
  float scalar = 0;
  stream->Read(&scalar, 4);
  EXPECT_EQ(scalar, 1.5f);
  const char* reason = "";
  // Element 1 of the counts record, 11 here, is the room for the key words of both animations
  // together.
  std::vector<uint32_t> keys(set.counts[1]);
  std::vector<AnimationInfo> infos(2);
  ASSERT_TRUE(
      ReadAnimationRecords(*stream, 2, strings, keys.data(), uint32_t(keys.size()), infos.data(), &reason))
      << reason;
  EXPECT_STREQ(infos[1].name, "wave");
  EXPECT_STREQ(infos[1].KeyString(3), "wave_peak");
  uint32_t maskCount = 0;
  stream->Read(&maskCount, 4);
  // Fatal on another count, because the loop below reads exactly three masks.
  ASSERT_EQ(maskCount, 3u);
  struct Expected {
    const char* name;
    uint32_t flags[3];
    uint8_t additive;
  };
  // The flags follow from the stored values: "long" begins with 3, 0 and 1, which map to 56, 6 and
  // 36, and its two surplus entries leave no trace.
  const Expected expected[] = {{"upper", {6, 36, 48}, 0}, {"add", {1, 4, 6}, 1}, {"long", {56, 6, 36}, 0}};
  for (const Expected& e : expected) {
    BoneMaskEntry entries[3];
    BoneMaskRecord mask;
    ASSERT_TRUE(ReadBoneMask(*stream, 3, strings, entries, &mask, &reason)) << reason;
    EXPECT_STREQ(mask.name, e.name);
    EXPECT_EQ(mask.nameHash, ComputeNameHash(e.name));
    EXPECT_EQ(mask.additive, e.additive);
    for (int b = 0; b < 3; ++b) EXPECT_EQ(entries[b].flags, e.flags[b]) << e.name << " bone " << b;
  }
  ASSERT_TRUE(skeleton.ReadSockets(*stream, 1, {set.strings.data(), uint32_t(set.strings.size())}, arena));
  EXPECT_EQ(skeleton.SocketCount(), 1u);
  // Ending exactly at the block's size shows that no reader took too few or too many bytes, which
  // the field checks alone could miss.
  EXPECT_EQ(stream->Tell(), set.block.size());
  EXPECT_FALSE(stream->HasError());
}

// One way to spoil the sample: edit changes a fresh description before it is written, and name
// labels a failure.
struct HostileFile {
  const char* name;
  std::function<void(AnimationFileDesc&)> edit;
};

TEST(AnimationData, DamagedAndHostileFilesAreRefused) {
  using tools::KeyBlockLayout;
  const HostileFile cases[] = {
      {"wrong magic", [](auto& d) { d.storedMagic = 0x4D494E42; }},
      {"wrong version", [](auto& d) { d.storedVersion = 2; }},
      {"key data size near 2^32", [](auto& d) { d.storedKeyDataSize = 0xFFFFFFFC; }},
      {"key data size past the file", [](auto& d) { d.storedKeyDataSize = 5000; }},
      {"key-array bytes past the file", [](auto& d) { d.storedKeyArrayBytes = 0x40000000; }},
      {"key-array bytes below the keys", [](auto& d) { d.storedKeyArrayBytes = 40; }},
      {"animation count past the file", [](auto& d) { d.storedAnimationCount = 0x10000000; }},
      {"more animations than stored", [](auto& d) { d.storedAnimationCount = 3; }},
      {"bone count 0", [](auto& d) { d.storedBoneCount = 0; }},
      {"bone count 256", [](auto& d) { d.storedBoneCount = 256; }},
      {"tree bigger than the bone count", [](auto& d) { d.storedBoneCount = 2; }},
      {"tree smaller than the bone count", [](auto& d) { d.storedBoneCount = 4; }},
      {"string count past the file", [](auto& d) { d.storedStringCount = 0x40000000; }},
      {"string block past the file", [](auto& d) { d.storedStringBlockSize = 0x7FFFFFFF; }},
      {"key string offset outside",
       [](auto& d) {
         // The empty first entry leaves that string's offset as the writer computes it, so only
         // the second one points outside.
         d.storedStringOffsets = {std::nullopt, 5000u};
       }},
      {"animation name outside", [](auto& d) { d.clips[1].storedNameOffset = 5000; }},
      {"zero keys", [](auto& d) { d.clips[1].storedKeyCount = 0; }},
      {"key string index past the table",
       [](auto& d) {
         // A key word holds the time in its low bits and the string index in its top byte: this
         // one is time 100 with index 9, while the sample has three strings.
         d.clips[0].storedKeyWords = {std::nullopt, 100u | 9u << 24};
       }},
      {"key string base past the table", [](auto& d) { d.clips[1].storedKeyStringBase = 0xFFFFFFFF; }},
      {"key times descend",
       [](auto& d) {
         // Gives the third key time 50, which is earlier than the key before it.
         d.clips[0].storedKeyWords = {std::nullopt, std::nullopt, 50u | 255u << 24};
       }},
      {"key data offset outside", [](auto& d) { d.clips[1].storedKeyDataOffset = 0xFFFFFF00; }},
      {"more keys than the chain covers",
       [](auto& d) { d.clips[0].editBlocks = [](std::vector<KeyBlockLayout>& b) { b[1].rowInfo = 1; }; }},
      {"non-last block without rows",
       [](auto& d) { d.clips[0].editBlocks = [](std::vector<KeyBlockLayout>& b) { b[0].rowInfo = 0; }; }},
      {"sub-key outside its block",
       [](auto& d) {
         // Changes a single sub-key, in row 3 of the second block, and leaves the block's other
         // rows alone.
         d.clips[0].editBlocks = [](std::vector<KeyBlockLayout>& b) { b[1].rows[3][0] = 250; };
       }},
      {"bone slot past the channels",
       [](auto& d) { d.clips[1].editBlocks = [](std::vector<KeyBlockLayout>& b) { b[0].slots[2] = 77; }; }},
      {"chain without a last block",
       [](auto& d) { d.clips[1].editBlocks = [](std::vector<KeyBlockLayout>& b) { b.back().rowInfo = 5; }; }},
      {"non-finite extent", [](auto& d) { d.clips[0].extent.x = NAN; }},
  };
  for (const HostileFile& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so one edit cannot carry over into the next.
    AnimationFileDesc desc = tools::SampleAnimationFile();
    c.edit(desc);
    std::string why;
    const tools::AnimationFileBytes bytes = tools::WriteAnimationFile(desc, &why);
    // Needed for the refusal to mean anything: if the writer failed, the loader would get an empty
    // file and refuse that instead.
    ASSERT_FALSE(bytes.file.empty()) << why;
    AnimationData data;
    EXPECT_FALSE(LoadBytes(data, bytes.file));
    EXPECT_STRNE(data.Error(), "");
    // A refused load must leave the object as empty as before, with no animations or key
    // allocation from the part already read.
    EXPECT_FALSE(data.IsLoaded());
    EXPECT_EQ(data.AnimationCount(), 0u);
    EXPECT_EQ(data.KeyAllocation(), nullptr);
  }

  // An animation whose chain starts inside another's: refused although the blocks it walks are
  // sound and cover its keys.
  {
    AnimationFileDesc desc = tools::SampleAnimationFile();
    // Three keys are few enough for the rest of the first clip's chain to cover, so the key count
    // is not what gets the file refused.
    desc.clips[1].keys.resize(3);
    const tools::AnimationFileBytes plain = Write(desc);
    // The key data is the last part of the file, so its start is found by counting back from the
    // end.
    const size_t keysAt = plain.file.size() - plain.facts.keyDataSize;
    // Reads a 16-bit offset, low byte first, from the first block: bytes 0x40 and 0x01 would give
    // 0x140, or 320. It leads to a later block of the first chain, where the second clip is then
    // made to start.
    desc.clips[1].storedKeyDataOffset = uint32_t(plain.file[keysAt + 2] | plain.file[keysAt + 3] << 8);
    AnimationData data;
    // The shortened clip loads with its own offset, so the refusal that follows comes from the
    // changed offset alone.
    EXPECT_TRUE(LoadBytes(data, plain.file)) << data.Error();
    EXPECT_FALSE(LoadBytes(data, Write(desc).file));
    // The exact text shows that the shared block was the cause, so rewording the loader's message
    // means changing it here too.
    EXPECT_STREQ(data.Error(), "two key chains share a block");
  }

  // Every truncation of a good file is refused.
  const tools::AnimationFileBytes good = Write(tools::SampleAnimationFile());
  // Tries each length from 0 to one byte short of the whole; the full size is left out because
  // that file loads.
  for (size_t size = 0; size < good.file.size(); ++size) {
    const std::vector<uint8_t> cut(good.file.begin(), good.file.begin() + long(size));
    AnimationData data;
    EXPECT_FALSE(LoadBytes(data, cut)) << "cut at " << size;
  }
}

}  // namespace
}  // namespace qv
