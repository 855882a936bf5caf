/*
 * Resamples every bone of every clip at each of the clip's key times, so channels that hold one
 * value, or none, come out as full keyed arrays. Local binds are computed once, before the clips,
 * and supply the values wherever a channel has nothing. Tracks and their slot data must be
 * appended in step, because the writer pairs data with slots by position alone. A record of each
 * clip is gathered alongside and reaches the output only after the last clip has passed.
 */
#include "tools/anix/AnixFromAnimation.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/core/string/NameHash.h"

namespace qv::tools {

namespace {

// The inverses of the key-block writer's 6-byte quantisations (KeyBlockWriter.h).
constexpr float kPositionStep = 0.05f;
// Maps stored components of -32767 to 32767 onto -1 to 1.
constexpr float kRotationScale = 32767.0f;

Vec3 PositionOf(const Quantised6& q) {
  return {q[0] * kPositionStep, q[1] * kPositionStep, q[2] * kPositionStep};
}

// Only x, y and z are stored; w is rebuilt from unit length and so is never negative. Rounding can
// push the squares just over 1 (23170, 23170, 0 sums to about 1.00002), and the clamp then gives w
// = 0 where the root of a negative number would give NaN.
Quaternion RotationOf(const Quantised6& q) {
  const float x = q[0] / kRotationScale;
  const float y = q[1] / kRotationScale;
  const float z = q[2] / kRotationScale;
  return {x, y, z, std::sqrt(std::max(0.0f, 1.0f - x * x - y * y - z * z))};
}

// The channel's value at key k; the fallback where the clip has no channel.
Vec3 PositionAt(const KeyChannelDesc& channel, size_t k, const Vec3& fallback) {
  switch (channel.form) {
    case KeyChannelForm::kConstant6: return channel.q6.empty() ? fallback : PositionOf(channel.q6[0]);
    // A channel with fewer values than the clip has keys holds its last one: with 3 values, key 4
    // reads index 2. The empty test must come first, since size() - 1 wraps on an empty array.
    case KeyChannelForm::kAnimated6: return channel.q6.empty() ? fallback : PositionOf(channel.q6[std::min(k, channel.q6.size() - 1)]);
    case KeyChannelForm::kConstant12: return channel.f12.empty() ? fallback : channel.f12[0];
    case KeyChannelForm::kAnimated12: return channel.f12.empty() ? fallback : channel.f12[std::min(k, channel.f12.size() - 1)];
    case KeyChannelForm::kAbsent: break;
  }
  return fallback;
}

// Only the two 6-byte forms yield a rotation here; any other form gives the fallback.
Quaternion RotationAt(const KeyChannelDesc& channel, size_t k, const Quaternion& fallback) {
  switch (channel.form) {
    case KeyChannelForm::kConstant6: return channel.q6.empty() ? fallback : RotationOf(channel.q6[0]);
    case KeyChannelForm::kAnimated6: return channel.q6.empty() ? fallback : RotationOf(channel.q6[std::min(k, channel.q6.size() - 1)]);
    default: break;
  }
  return fallback;
}

// Each bone's bind relative to its parent (the description holds model-space binds).
std::vector<RigidTransform> LocalBinds(const SkeletonDesc& skeleton) {
  std::vector<RigidTransform> local;
  for (const SkeletonBoneDesc& bone : skeleton.bones) {
    // A parent index that is negative or past the list makes the bone a root, whose model-space
    // bind is already its local one.
    if (bone.parent < 0 || static_cast<size_t>(bone.parent) >= skeleton.bones.size()) {
      local.push_back(bone.bind);
      continue;
    }
    // Inverting the parent's model-space bind takes its placement back out: with no rotations, a
    // parent at (0, 1, 0) and a child at (0, 3, 0) give (0, 2, 0). Parents need not precede their
    // children, because only the input binds are read.
    RigidTransform parentInverse = skeleton.bones[static_cast<size_t>(bone.parent)].bind;
    parentInverse.Invert();
    local.push_back(RigidTransform::Compose(parentInverse, bone.bind));
  }
  return local;
}

}  // namespace

bool BuildAnixFromAnimation(const AnimationFileDesc& animation, const std::string& dataSetName, AnixFileDesc& out,
                            std::string& error) {
  if (dataSetName.empty()) {
    error = "the data set needs a name";
    return false;
  }
  if (animation.clips.empty()) {
    error = "the description has no clips";
    return false;
  }
  const std::vector<RigidTransform> binds = LocalBinds(animation.skeleton);
  // The two checks above leave out untouched; a failure further down leaves it with the clips
  // converted so far and no embedded set.
  out = AnixFileDesc();
  out.dataSetId = ComputeNameHash(dataSetName.c_str());

  AnimationFileDesc embedded;
  embedded.skeleton.bones = {Bone(dataSetName, -1)};
  embedded.setName = dataSetName;

  for (const AnimationClipDesc& clip : animation.clips) {
    if (clip.delta) {
      error = "clip \"" + clip.name + "\" is a delta clip, which property tracks do not carry";
      return false;
    }
    if (clip.keys.empty()) {
      error = "clip \"" + clip.name + "\" has no keys";
      return false;
    }
    std::vector<uint32_t> times;
    for (const AnimationKeyDesc& key : clip.keys) times.push_back(key.time);

    AnixClipDesc anix;
    anix.name = clip.name;
    AnixChunkDesc chunk;
    // Takes the keys to be in ascending time order, as nothing here sorts them.
    chunk.start = times.front();
    chunk.end = times.back();
    for (size_t b = 0; b < animation.skeleton.bones.size(); ++b) {
      const KeyBoneChannels none;
      // A clip may describe fewer bones than the skeleton has; the rest read empty channels and so
      // keep their bind at every key.
      const KeyBoneChannels& channels = b < clip.channels.size() ? clip.channels[b] : none;
      std::vector<Vec3> positions;
      std::vector<Quaternion> rotations;
      for (size_t k = 0; k < times.size(); ++k) {
        positions.push_back(PositionAt(channels.position, k, binds[b].position));
        rotations.push_back(RotationAt(channels.rotation, k, binds[b].rotation));
      }
      // Each bone adds exactly two slots, so bone b owns slot data 2b and 2b + 1.
      anix.stream.tracks.push_back({animation.skeleton.bones[b].name, {{"Pos", "UAVT"}, {"Rotation", "UAQT"}}});
      chunk.slotData.push_back(EncodeKeyedVectors(times, positions));
      chunk.slotData.push_back(EncodeKeyedQuats(times, rotations));
    }

    // Key strings: the clip's distinct strings in order of first use, one event per key that has one.
    std::vector<std::string> strings;
    std::vector<KeyStringEvent> events;
    for (const AnimationKeyDesc& key : clip.keys) {
      if (key.keyString.empty()) continue;
      // Repeated strings share an index: keys "a", "b", "a" store two strings and events pointing
      // at 0, 1 and 0.
      auto found = std::find(strings.begin(), strings.end(), key.keyString);
      if (found == strings.end()) found = strings.insert(strings.end(), key.keyString);
      events.push_back({key.time, static_cast<uint16_t>(found - strings.begin()), 1});
    }
    if (!events.empty()) {
      // This track comes after all the bones, which keeps its single slot in line with the last
      // slot data entry.
      anix.stream.tracks.push_back({"Null", {{"Key-Strings", "STRI"}}});
      chunk.slotData.push_back(EncodeKeyStrings(static_cast<uint16_t>(strings.size()), 0, events));
      anix.stream.keyStrings = EncodeStringBlock(strings);
    }
    anix.stream.chunks = {chunk};
    out.clips.push_back(std::move(anix));

    // The record takes no channels along, since the poses now live in the tracks.
    AnimationClipDesc record;
    record.name = clip.name;
    record.extent = clip.extent;
    record.transitionLength = clip.transitionLength;
    record.keys = clip.keys;
    embedded.clips.push_back(std::move(record));
  }
  out.embeddedSet = std::move(embedded);
  return true;
}

}  // namespace qv::tools
