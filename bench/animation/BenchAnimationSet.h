// What the pose benchmarks evaluate: a skeleton and clips written by the animation writer,
// loaded and finished into the process's animation engine through the "anim" resource handler,
// bone masks of mixed stored values given to the set, and instances of trackers (one per layer)
// spread over the clips' keys.
//
// Every clip animates the position and the rotation of every bone in 6-byte channels, over
// several key blocks. Layer n > 0 of an instance plays through mask n - 1 at a weight below 1,
// so its bones are blended, added or replaced according to the mask rather than all replaced.
//
// Key bytes: KeyBytesPerPose counts, in a plain way from the clip layout, the key data one pose
// of an instance reads: for each layer, the 4 header bytes (row info, block size) of every block
// the key walk passes, the 8-byte header of each block a key is found in, and for each bone the
// layer decodes, per channel (position and rotation) its slot byte, its 2-byte channel offset,
// the two (u, f) rows of its key and the next key (4 bytes) and the two 6-byte sub-keys it
// interpolates (12 bytes). Bind poses, remaps and masks are not key data and are not counted.
//
// The data stays with the process engine until the set is destroyed; its loader, installed in the
// engine while the set lives, hands out the loaded data without a resource manager (the resource
// system's reference counting is not part of what is measured). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/data/BoneMask.h"
#include "engine/animation/engine/AnimationEngine.h"
#include "engine/animation/jobs/AnimationJobEngine.h"
#include "engine/animation/tracker/AnimationTracker.h"
#include "tools/anim/loader/AnimationLoaderSwap.h"
#include "tools/anim/loader/MemoryAnimationLoader.h"

namespace qv::bench {

struct BenchSetShape {
  uint32_t bones = 64;
  uint32_t clips = 8;
  uint32_t keys = 48;  // per clip, 33 ms apart
  uint32_t rowsPerBlock = 8;
  uint32_t masks = 7;  // mask m serves layer m + 1
};

class BenchAnimationSet {
 public:
  BenchAnimationSet(const char* name, const BenchSetShape& shape);
  ~BenchAnimationSet();
  BenchAnimationSet(const BenchAnimationSet&) = delete;
  BenchAnimationSet& operator=(const BenchAnimationSet&) = delete;

  // False (with Error saying why) when the writer or the engine refused the content.
  bool Ready() const { return error_.empty(); }
  const std::string& Error() const { return error_; }
  const BenchSetShape& Shape() const { return shape_; }

  uint32_t ClipId(uint32_t clip) const;
  uint32_t ClipDuration() const;  // milliseconds from the first key to the last
  int32_t MaskIndex(uint32_t mask) const;
  // The mask's stored values, by the engine's bone index.
  const std::vector<float>& MaskValues(uint32_t mask) const { return maskValues_[mask]; }

  // Key bytes one pose of these layers reads (see above).
  uint64_t KeyBytesPerPose(const AnimationTracker* const* layers, uint32_t layerCount) const;

 private:
  BenchSetShape shape_;
  std::string name_;
  std::string error_;
  tools::MemoryAnimationLoader loader_;
  std::unique_ptr<tools::AnimationLoaderSwap> loaderSwap_;  // put back before the loader goes
  void* finished_ = nullptr;  // the handler's finished data
  std::vector<std::vector<uint16_t>> rowInfo_;  // per clip, per block
  std::vector<std::vector<float>> maskValues_;
  std::vector<std::vector<BoneMaskEntry>> maskEntries_;
  std::vector<std::string> maskNames_;
  std::vector<BoneMaskRecord> maskRecords_;
};

// Instances of trackers over a set: instance i has `layers` trackers, layer 0 the base tracker and
// layer n > 0 masked by mask n - 1 at weight 0.3 to 0.7; each plays clip (i + n) mod clips from a
// time spread over the clip.
class BenchInstances {
 public:
  BenchInstances(const BenchAnimationSet& set, uint32_t instances, uint32_t layers);
  BenchInstances(const BenchInstances&) = delete;
  BenchInstances& operator=(const BenchInstances&) = delete;

  uint32_t Count() const { return count_; }
  uint32_t Layers() const { return layers_; }
  AnimationTrackerList Trackers(uint32_t instance) const {
    return {trackerPointers_.data() + size_t{instance} * layers_, layers_};
  }
  RigidTransform* Pose(uint32_t instance) { return poses_.data() + size_t{instance} * boneCount_; }
  // The mean of KeyBytesPerPose over the instances.
  double MeanKeyBytesPerPose() const { return meanKeyBytes_; }

 private:
  uint32_t count_;
  uint32_t layers_;
  uint32_t boneCount_;
  std::unique_ptr<AnimationTracker[]> trackers_;
  std::vector<AnimationTracker*> trackerPointers_;
  std::vector<RigidTransform> poses_;
  double meanKeyBytes_ = 0;
};

}  // namespace qv::bench
