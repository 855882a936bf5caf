/*
 * Builds synthetic animation content in memory, passes it through the writer, the loader and the
 * engine's resource handler, then sets up trackers that play it. The set's constructor runs this
 * chain in order and stops at the first failure, leaving the reason in error_, so Ready must be
 * checked before anything else is used. Clip ids and mask indices are looked up in the engine by
 * name hash on each call. The instances are built from a ready set, and each tracker is placed at
 * its time first, because the key byte count reads the tracker's cursor.
 */
#include "bench/animation/BenchAnimationSet.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/animation/data/AnimationData.h"
#include "engine/animation/engine/AnimationSet.h"
#include "engine/animation/resource/AnimResource.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/string/NameHash.h"
#include "tools/anim/AnimationWriter.h"
#include "tools/anim/KeyBlockWriter.h"

namespace qv::bench {

namespace {

// Key k lies at k x 33 ms; Describe and ClipDuration must share this spacing or the tracker times
// would no longer cover the clip.
constexpr uint32_t kKeySpacingMs = 33;
// Mask values by (bone + 3 x mask) mod 8: blended at several weights, full-weight replacing (which
// a layer below weight 1 blends), additive, replacing at any weight, and left out.
constexpr float kMaskPattern[] = {0.5f, 1.0f, 0.25f, 2.0f, 0.0f, 0.75f, 3.0f, 0.9f};
// Per decoded bone: for position and rotation, slot byte + channel offset + two rows + two sub-keys.
constexpr uint64_t kKeyBytesPerBone = 2 * (1 + 2 + 2 * 2 + 2 * 6);
constexpr uint64_t kWalkedHeaderBytes = 4;
constexpr uint64_t kFoundHeaderBytes = 8;

// A unit quaternion from the half angle. The axis must be 0, 1 or 2: another value drops the sine
// term and the result is no longer of unit length.
Quaternion AxisRotation(uint32_t axis, double radians) {
  const float s = static_cast<float>(std::sin(radians / 2));
  return {axis == 0 ? s : 0.0f, axis == 1 ? s : 0.0f, axis == 2 ? s : 0.0f, static_cast<float>(std::cos(radians / 2))};
}

// Climbs the parent links of the binary tree to the root: bone 9 goes to 4, 1 and 0, so its depth
// is 3.
uint32_t Depth(uint32_t bone) {
  uint32_t depth = 0;
  for (; bone != 0; bone = (bone - 1) / 2) ++depth;
  return depth;
}

// Uses no random numbers, so a given shape describes the same content in every run.
tools::AnimationFileDesc Describe(const BenchSetShape& shape) {
  using namespace tools;
  AnimationFileDesc desc;
  // A binary tree: bone i hangs below (i - 1) / 2.
  for (uint32_t i = 0; i < shape.bones; ++i) {
    // Bone 9 gets x = 0.1 (9 mod 8 = 1), y = 0.75 (depth 3) and z = 0.05 (9 / 8 = 1).
    const Vec3 bind{0.1f * float(i % 8), 0.25f * float(Depth(i)), 0.05f * float(i / 8)};
    // The root is singled out because (0 - 1) / 2 in unsigned arithmetic would wrap to a huge
    // parent index.
    desc.skeleton.bones.push_back(
        Bone("bone" + std::to_string(i), i == 0 ? -1 : int((i - 1) / 2), RigidTransform(bind, Quaternion())));
  }
  for (uint32_t c = 0; c < shape.clips; ++c) {
    AnimationClipDesc clip;
    clip.name = "clip" + std::to_string(c);
    clip.rowsPerBlock = shape.rowsPerBlock;
    for (uint32_t k = 0; k < shape.keys; ++k) clip.keys.push_back({k * kKeySpacingMs, ""});
    clip.channels.resize(shape.bones);
    for (uint32_t b = 0; b < shape.bones; ++b) {
      KeyBoneChannels& channels = clip.channels[b];
      channels.position.form = KeyChannelForm::kAnimated6;
      channels.rotation.form = KeyChannelForm::kAnimated6;
      for (uint32_t k = 0; k < shape.keys; ++k) {
        // Key, bone and clip each shift the phase, so poses taken at different times or from
        // different clips differ. The benchmark's check that leaf positions vary depends on this.
        const double phase = 0.3 * k + 0.7 * b + 1.3 * c;
        const Vec3 p{0.1f * float(b % 8) + 0.05f * float(std::sin(phase)), 0.25f + 0.05f * float(std::cos(phase)),
                     0.02f * float(c)};
        // One sub-key per key goes into each channel, keeping both lists as long as clip.keys.
        channels.position.q6.push_back(QuantisePosition6(p));
        channels.rotation.q6.push_back(QuantiseRotation6(AxisRotation((b + c) % 3, 0.4 * std::sin(phase))));
      }
    }
    desc.clips.push_back(std::move(clip));
  }
  return desc;
}

}  // namespace

BenchAnimationSet::BenchAnimationSet(const char* name, const BenchSetShape& shape) : shape_(shape), name_(name) {
  IAnimationEngine* engine = GetAnimationEngine();
  if (engine == nullptr) {
    error_ = "no animation engine registered";
    return;
  }
  const tools::AnimationFileDesc desc = Describe(shape);
  std::string why;
  // An empty file is the writer's sign of failure; the reason is then in why.
  const tools::AnimationFileBytes bytes = tools::WriteAnimationFile(desc, &why);
  if (bytes.file.empty()) {
    error_ = "writer: " + why;
    return;
  }
  // The block layout of each clip, for counting the walk (rows do not depend on the bone order).
  for (const tools::AnimationClipDesc& clip : desc.clips) {
    // Encodes the clip's channels a second time with the same key count and rows per block, only
    // to learn the row-info word of each block.
    tools::KeyChainDesc chain;
    chain.bones = clip.channels;
    chain.keyCount = static_cast<uint32_t>(clip.keys.size());
    chain.rowsPerBlock = clip.rowsPerBlock;
    auto& rows = rowInfo_.emplace_back();
    for (const tools::KeyBlockLayout& block : tools::EncodeKeyChain(chain, &why)) rows.push_back(block.rowInfo);
  }

  // Owned by hand: deleted here if loading fails, and once finished released through Destroy in
  // the destructor.
  auto* data = new AnimationData();
  StreamInPtr stream(CreateMemoryStreamIn(bytes.file.data(), static_cast<uint32_t>(bytes.file.size())));
  if (!data->Load(*stream)) {
    error_ = std::string("reader: ") + data->Error();
    delete data;
    return;
  }
  // The loader gets its data before it is installed in the engine, so it is never in place with
  // nothing to hand out.
  loader_.Serve(data);
  loaderSwap_ = std::make_unique<tools::AnimationLoaderSwap>(*engine, &loader_);
  CAnimDataType type;
  finished_ = type.Finalize(data, name);  // frees the data when it fails
  // The set is found by the hash of its name, here and in ClipId and MaskIndex, so sets alive
  // together need different names.
  AnimationSet* set = engine->GetAnimationSet(ComputeNameHash(name));
  if (finished_ == nullptr || set == nullptr) {
    error_ = "the anim handler made no set";
    return;
  }

  const uint32_t boneCount = set->GetSkeleton()->BoneCount();
  for (uint32_t m = 0; m < shape.masks; ++m) {
    auto& values = maskValues_.emplace_back();
    auto& entries = maskEntries_.emplace_back();
    for (uint32_t b = 0; b < boneCount; ++b) {
      // Each mask starts three places further along the pattern: bone 2 of mask 1 takes entry (2 +
      // 3) mod 8 = 5, which is 0.75.
      values.push_back(kMaskPattern[(b + 3 * m) % std::size(kMaskPattern)]);
      entries.push_back(MaskEntryFromStored(values.back()));
    }
    maskNames_.push_back("mask" + std::to_string(m));
  }
  // A second loop, because the records hold raw pointers into the names and entries. Growing
  // maskNames_ can move a short string's characters, so no pointer is taken until the lists are
  // complete.
  for (uint32_t m = 0; m < shape.masks; ++m) {
    BoneMaskRecord record;
    record.entries = maskEntries_[m].data();
    record.entryCount = static_cast<uint32_t>(maskEntries_[m].size());
    record.name = maskNames_[m].c_str();
    record.nameHash = ComputeNameHash(record.name);
    // One additive entry is enough to mark the whole mask additive.
    for (const BoneMaskEntry& entry : maskEntries_[m]) record.additive |= (entry.flags & kMaskAdditive) != 0 ? 1 : 0;
    maskRecords_.push_back(record);
  }
  // A shape without masks, such as the one-bone set's, skips this call and is still ready.
  if (!maskRecords_.empty() && !set->SetMasks(maskRecords_.data(), static_cast<uint32_t>(maskRecords_.size()))) {
    error_ = "the set refused the masks";
    return;
  }
  for (uint32_t c = 0; c < shape.clips; ++c) {
    if (ClipId(c) == 0) error_ = "a clip has no qualified id";
  }
}

// The body runs before any member is destroyed, so the loader and the mask arrays still exist
// while the finished data is released.
BenchAnimationSet::~BenchAnimationSet() {
  if (finished_ != nullptr) CAnimDataType().Destroy(finished_);
}

// Answers 0 when the set is not found, which the constructor treats as an error.
uint32_t BenchAnimationSet::ClipId(uint32_t clip) const {
  const AnimationSet* set = GetAnimationEngine()->GetAnimationSet(ComputeNameHash(name_.c_str()));
  const std::string clipName = "clip" + std::to_string(clip);
  return set != nullptr ? set->GetAnimationId(ComputeNameHash(clipName.c_str())) : 0;
}

// 48 keys give 47 x 33 = 1551 ms. At least two keys are needed, since BenchInstances takes a
// remainder by this value.
uint32_t BenchAnimationSet::ClipDuration() const { return (shape_.keys - 1) * kKeySpacingMs; }

// The mask must be below the shape's mask count, as the name list is indexed unchecked. Without a
// set the answer is kNoBoneMask.
int32_t BenchAnimationSet::MaskIndex(uint32_t mask) const {
  const AnimationSet* set = GetAnimationEngine()->GetAnimationSet(ComputeNameHash(name_.c_str()));
  int32_t index = AnimationTracker::kNoBoneMask;
  if (set != nullptr) set->GetMaskIndex(ComputeNameHash(maskNames_[mask].c_str()), &index);
  return index;
}

uint64_t BenchAnimationSet::KeyBytesPerPose(const AnimationTracker* const* layers, uint32_t layerCount) const {
  uint64_t bytes = 0;
  for (uint32_t n = 0; n < layerCount; ++n) {
    const KeyCursor& cursor = layers[n]->Cursor();
    uint32_t clip = 0;
    while (clip < shape_.clips && ClipId(clip) != cursor.animationId) ++clip;
    // A layer whose clip is not one of this set's adds nothing to the count.
    if (clip == shape_.clips) continue;
    // The walk: a key at least a block's whole row-info word lies in a later block.
    const auto blockOf = [&](uint32_t key) {
      // With row-info words of 8, key 19 drops to 11 and then 3, which places it in block 2. The
      // last block takes whatever is left.
      uint32_t block = 0;
      while (block + 1 < rowInfo_[clip].size() && key >= rowInfo_[clip][block]) key -= rowInfo_[clip][block++];
      return block;
    };
    const uint32_t first = blockOf(std::min(cursor.previousKey, cursor.nextKey));
    const uint32_t last = blockOf(std::max(cursor.previousKey, cursor.nextKey));
    // Both keys in block 2 cost 4 x 2 + 8 = 16 bytes; keys in blocks 1 and 2 cost 4 x 2 + 8 x 2 =
    // 24.
    bytes += kWalkedHeaderBytes * last + kFoundHeaderBytes * (first == last ? 1 : 2);
    // Bones decoded: all for the base layer; for a masked layer of nonzero weight, every bone whose
    // stored mask value is not 0.
    uint64_t decoded = 0;
    if (n == 0) {
      decoded = shape_.bones;
    } else {
      // One value in eight of the pattern is 0, so a 64-bone masked layer decodes 56 bones. More
      // than one layer needs a shape with masks, or the remainder divides by zero.
      for (float value : maskValues_[(n - 1) % shape_.masks]) decoded += std::fabs(value) > 0.0001f ? 1 : 0;
    }
    // At 38 bytes a bone, 64 decoded bones come to 2432 bytes.
    bytes += kKeyBytesPerBone * decoded;
  }
  return bytes;
}

// The set must be ready and must outlive the use of these trackers, which play its clips by id.
BenchInstances::BenchInstances(const BenchAnimationSet& set, uint32_t instances, uint32_t layers)
    : count_(instances),
      layers_(layers),
      boneCount_(set.Shape().bones),
      trackers_(new AnimationTracker[size_t{instances} * layers]),
      trackerPointers_(size_t{instances} * layers),
      poses_(size_t{instances} * set.Shape().bones) {
  const BenchSetShape& shape = set.Shape();
  uint64_t keyBytes = 0;
  for (uint32_t i = 0; i < instances; ++i) {
    for (uint32_t n = 0; n < layers; ++n) {
      AnimationTracker& tracker = trackers_[size_t{i} * layers + n];
      tracker.Init(set.ClipId((i + n) % shape.clips));
      if (n != 0) {
        tracker.SetTrackerId(static_cast<uint8_t>(n));
        tracker.SetBoneMask(set.MaskIndex((n - 1) % shape.masks));
        // Layers 1 to 4 get weights 0.4 to 0.7, layer 5 starts again at 0.3.
        tracker.SetWeight(0.3f + 0.1f * float(n % 5));
      }
      // Spread over the clip, off the key times so that every layer interpolates.
      tracker.SetTime((i * 97 + n * 211) % set.ClipDuration() + 5);
      // The tracker array is allocated once at full size, so these addresses stay valid for the
      // object's life.
      trackerPointers_[size_t{i} * layers + n] = &tracker;
    }
    // Counted only after all layers of the instance have their clip and time.
    keyBytes += set.KeyBytesPerPose(trackerPointers_.data() + size_t{i} * layers, layers);
  }
  meanKeyBytes_ = instances != 0 ? double(keyBytes) / instances : 0.0;
}

}  // namespace qv::bench
