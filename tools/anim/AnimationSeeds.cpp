// Sample animation files: the animation fuzz target's seeds and the tests' fixtures.
#include <cmath>

#include "tools/anim/AnimationWriter.h"

namespace qv::tools {
namespace {

// Each bone names its parent by index into this same list, with -1 for the root. The seeds below
// edit bones 1 and 2 by position, so their order matters.
SkeletonDesc ThreeBoneSkeleton() {
  SkeletonDesc desc;
  desc.bones = {
      Bone("root", -1),
      Bone("spine", 0, RigidTransform({0, 1, 0}, Quaternion())),
      Bone("arm", 1, RigidTransform({0.3f, 1.5f, 0}, Quaternion())),
  };
  return desc;
}

// A quaternion holds the sine and cosine of half the angle, so the result has unit length up to
// rounding. The angle is in radians: 0.2 gives z about 0.0998 and w about 0.995.
Quaternion AboutZ(float angle) { return {0, 0, std::sin(angle / 2), std::cos(angle / 2)}; }

KeyChannelDesc Animated6Positions(uint32_t keys, float step) {
  KeyChannelDesc channel;
  channel.form = KeyChannelForm::kAnimated6;
  for (uint32_t k = 0; k < keys; ++k) channel.q6.push_back(QuantisePosition6({step * float(k), 0.0f, -step}));
  return channel;
}

KeyChannelDesc Animated6Rotations(uint32_t keys, float step) {
  KeyChannelDesc channel;
  channel.form = KeyChannelForm::kAnimated6;
  for (uint32_t k = 0; k < keys; ++k) channel.q6.push_back(QuantiseRotation6(AboutZ(step * float(k))));
  return channel;
}

// Holds plain floats without quantising. With five keys, y climbs from 1.5 to 1.9.
KeyChannelDesc Animated12Positions(uint32_t keys) {
  KeyChannelDesc channel;
  channel.form = KeyChannelForm::kAnimated12;
  for (uint32_t k = 0; k < keys; ++k) channel.f12.push_back({0.3f, 1.5f + 0.1f * float(k), 0.0f});
  return channel;
}

KeyChannelDesc Constant6Rotation(float angle) {
  KeyChannelDesc channel;
  channel.form = KeyChannelForm::kConstant6;
  channel.q6 = {QuantiseRotation6(AboutZ(angle))};
  return channel;
}

KeyChannelDesc Constant12Position(const Vec3& position) {
  KeyChannelDesc channel;
  channel.form = KeyChannelForm::kConstant12;
  channel.f12 = {position};
  return channel;
}

}  // namespace

// AnimationSeeds picks clips, blocks, rows and bones of this sample by index, so a change to the
// clip order, key counts or rowsPerBlock here can move what those edits hit.
AnimationFileDesc SampleAnimationFile() {
  AnimationFileDesc desc;
  desc.skeleton = ThreeBoneSkeleton();
  desc.skeleton.sockets = {Socket("hand", 2)};

  AnimationClipDesc walk;
  walk.name = "walk";
  walk.extent = {0.5f, 1.8f, 0.4f};
  walk.transitionLength = 200;
  walk.keys = {{0, ""}, {100, "footstep_l"}, {250, ""}, {400, "footstep_r"}, {550, "footstep_l"}};
  // The animated channels take their length from the key list, so a key added above brings its
  // channel values with it.
  const auto walkKeys = static_cast<uint32_t>(walk.keys.size());
  walk.channels.resize(3);
  walk.channels[0].position = Animated6Positions(walkKeys, 0.25f);
  walk.channels[0].rotation = Animated6Rotations(walkKeys, 0.1f);
  walk.channels[1].rotation = Constant6Rotation(0.2f);
  walk.channels[2].position = Animated12Positions(walkKeys);
  walk.channels[2].rotation = Animated6Rotations(walkKeys, -0.3f);
  // Two rows a block spreads the five keys over several blocks, which the seeds that edit
  // blocks[1] depend on.
  walk.rowsPerBlock = 2;
  desc.clips.push_back(walk);

  AnimationClipDesc wave;
  wave.name = "wave";
  wave.extent = {0.6f, 1.8f, 0.3f};
  // The writer stores the whole word. Its low 16 bits are 0x2345, which is 9029.
  wave.transitionLength = 0x12345;  // only the low 16 bits count
  wave.delta = true;
  for (uint32_t k = 0; k < 6; ++k) wave.keys.push_back({100 * k, k == 3 ? "wave_peak" : ""});
  wave.channels.resize(3);
  wave.channels[1].position = Constant12Position({0, 1, 0});
  wave.channels[2].rotation = Animated6Rotations(6, 0.5f);
  wave.rowsPerBlock = 16;
  desc.clips.push_back(wave);

  // The second mask has two values for three bones, so its stored entry count is 2 rather than the
  // bone count.
  desc.masks = {{"upper", {0.0f, 1.0f, 3.2f}, {}, {}}, {"add", {2.0f, 0.5f}, {}, {}}};
  desc.setScalar = 1.5f;
  desc.setName = "sample";
  return desc;
}

std::vector<AnimationSeed> AnimationSeeds() {
  std::vector<AnimationSeed> seeds;
  // A description the writer refuses yields empty bytes and is left out without a message, so a
  // missing seed shows only in the length of the list.
  const auto add = [&](std::string name, const AnimationFileDesc& desc) {
    std::string why;
    AnimationFileBytes bytes = WriteAnimationFile(desc, &why);
    if (!bytes.file.empty()) seeds.push_back({std::move(name), std::move(bytes.file)});
  };
  const AnimationFileDesc sample = SampleAnimationFile();
  add("walk_and_wave", sample);

  AnimationFileDesc many = sample;
  many.clips.resize(1);
  many.clips[0].name = "long";
  many.clips[0].keys.clear();
  // Every seventh key carries the same string, so six keys (0, 7, 14, 21, 28 and 35) share one
  // string table entry.
  for (uint32_t k = 0; k < 40; ++k) many.clips[0].keys.push_back({25 * k, k % 7 == 0 ? "tick" : ""});
  // Each animated channel is rebuilt to match the 40 keys. Bone 1 has a constant rotation, which
  // does not depend on the key count.
  many.clips[0].channels[0].position = Animated6Positions(40, 0.1f);
  many.clips[0].channels[0].rotation = Animated6Rotations(40, 0.05f);
  many.clips[0].channels[2].position = Animated12Positions(40);
  many.clips[0].channels[2].rotation = Animated6Rotations(40, 0.02f);
  many.clips[0].rowsPerBlock = 3;
  add("many_blocks", many);

  AnimationFileDesc empty = sample;
  empty.clips.clear();
  add("no_animations", empty);

  // Each variant starts again from the sample, so one edit does not carry over into the next.
  AnimationFileDesc hostile = sample;
  hostile.clips[0].editBlocks = [](std::vector<KeyBlockLayout>& blocks) { blocks[0].rowInfo = 0; };
  add("non_last_block_without_rows", hostile);
  hostile = sample;
  hostile.clips[1].storedKeyDataOffset = 0xFFFFFF00;
  add("key_data_offset_outside", hostile);
  hostile = sample;
  // The first key keeps its true word. The second keeps time 100 but gets string index 9, while
  // the whole table has three entries.
  hostile.clips[0].storedKeyWords = {std::nullopt, 100u | 9u << 24};
  add("key_string_outside", hostile);
  hostile = sample;
  // The six key words are still written after the zero count.
  hostile.clips[1].storedKeyCount = 0;
  add("zero_keys", hostile);
  hostile = sample;
  // Adding 4 or more to this size passes 2^32 in 32-bit arithmetic.
  hostile.storedKeyDataSize = 0xFFFFFFFC;
  add("key_data_size_wraps", hostile);
  hostile = sample;
  hostile.clips[0].editBlocks = [](std::vector<KeyBlockLayout>& blocks) { blocks[1].rows[3][0] = 250; };
  add("sub_key_outside", hostile);
  hostile = sample;
  hostile.storedBoneCount = 2;
  add("tree_bigger_than_bone_count", hostile);
  hostile = sample;
  hostile.clips[1].editBlocks = [](std::vector<KeyBlockLayout>& blocks) {
    // Bytes 4 to 7 hold y in little-endian order, 00 00 80 3F for 1.0f. Changing the top two gives
    // 0x7FC00000.
    blocks[0].constants12[7] = 0x7F;  // the y of the constant position: 1.0f becomes a NaN
    blocks[0].constants12[6] = 0xC0;
  };
  add("constant_12_not_finite", hostile);
  hostile = sample;
  hostile.clips[0].editBlocks = [](std::vector<KeyBlockLayout>& blocks) {
    // All four bytes are set because an infinity needs a zero mantissa; bits left over from 0.3f
    // would make it a NaN.
    blocks[1].subKeys.back()[3] = 0x7F;  // the x of the first 12-byte sub-key: an infinity
    blocks[1].subKeys.back()[2] = 0x80;
    blocks[1].subKeys.back()[1] = 0;
    blocks[1].subKeys.back()[0] = 0;
  };
  add("sub_key_12_not_finite", hostile);
  hostile = sample;
  // Both values are finite by themselves, as the largest float is about 3.4e38.
  hostile.skeleton.bones[1].bind.position = {3e38f, 0, 0};
  hostile.skeleton.bones[2].bind.position = {-3e38f, 0, 0};
  add("binds_overflow", hostile);
  hostile = sample;
  hostile.skeleton.bones[2].bind.rotation = {0, 0, 2, 0};
  add("bind_rotation_not_unit", hostile);
  return seeds;
}

}  // namespace qv::tools
