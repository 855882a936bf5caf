// Pose evaluation of N model poses by the engine's two pose-blend engines, timed in one loop:
// "Sync" evaluates them one after the other on the calling thread, "Async" hands every one to the
// five job threads and waits for all of them.
//
//   PoseJobs/instances:N/bones:B   N poses of a B-bone model, each of four trackers (a full clip,
//                                  a full-weight masked layer, a half-weight masked layer and an
//                                  additive one) over property-track clips with a position and a
//                                  rotation track per bone
//
// Counters: sync_ns and async_ns = one evaluation of all N poses by each engine;
// async_submit_ns = the part of async_ns the calling thread spends submitting; async_speedup =
// sync_ns / async_ns (the benchmark's own time is the asynchronous one).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/animation/data/AnimationData.h"
#include "engine/animation/engine/AnimationEngine.h"
#include "engine/animation/engine/AnimationSet.h"
#include "engine/animation/engineanim/EngineAnimationImpl.h"
#include "engine/animation/tracker/AnimationTracker.h"
#include "engine/core/job/JobSystem.h"
#include "engine/core/memory/EngineMemory.h"
#include "engine/core/stream/Stream.h"
#include "engine/model/file/ModelFile.h"
#include "engine/model/file/ModelFileCache.h"
#include "tools/anim/loader/AnimationLoaderSwap.h"
#include "tools/anim/loader/MemoryAnimationLoader.h"
#include "tools/anix/AnixWriter.h"
#include "tools/model/ModelWriter.h"
#include "tools/model/files/MemoryFileMgr.h"

namespace qv::bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kDataSet = 0xBE7C4u;

// Four independent normal draws scaled to unit length give a rotation spread evenly over all
// orientations, which uniform draws per component would not. The braces fix the draw order left to
// right, so a given generator state yields one result.
Quaternion Turn(std::mt19937& rng) {
  std::normal_distribution<float> n(0.0f, 1.0f);
  Quaternion q{n(rng), n(rng), n(rng), n(rng)};
  const float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return Quaternion{q.x / l, q.y / l, q.z / l, q.w / l};
}

tools::ModelFileDesc Model(uint32_t kBones) {
  tools::ModelFileDesc desc;
  for (uint32_t i = 0; i < kBones; ++i) {
    // Bones form a binary tree: 1 and 2 hang under 0, 3 and 4 under 1, and bone 39 under 19. Each
    // parent therefore precedes its children. Bone 0 needs its own case because i is unsigned and
    // i - 1 would wrap.
    desc.animation.skeleton.bones.push_back(tools::Bone("bone" + std::to_string(i), i == 0 ? -1 : static_cast<int>((i - 1) / 2),
                                                        RigidTransform({0, 5, 0}, Quaternion())));
  }
  tools::BoneMaskDesc upper, half, add;
  upper.name = "upper";
  half.name = "half";
  add.name = "add";
  for (uint32_t i = 0; i < kBones; ++i) {
    // With 40 bones, upper is 1 for bones 0 to 19 and 0 for the rest, half is 0.6 throughout, and
    // add is 2 on the ten bones 0, 4, ..., 36.
    upper.values.push_back(i < kBones / 2 ? 1.0f : 0.0f);
    half.values.push_back(0.6f);
    add.values.push_back(i % 4 == 0 ? 2.0f : 0.0f);
  }
  // PoseJobs picks masks by position in this list (upper 0, half 1, add 2), so reordering them
  // changes what trackers 1 to 3 blend.
  desc.animation.masks = {upper, half, add};
  tools::AnimationClipDesc base;
  base.name = "base";
  base.keys = {{0, ""}, {100, ""}};
  // The model's own clip has default channels and is never played by the trackers; the timed clips
  // come from Clips() and join the set through ImportEngineAnimation.
  base.channels.resize(kBones);
  desc.animation.clips = {base};
  return desc;
}

// Builds four clips of 1000 time units with random keys at 0, 500 and 1000. The fixed seed gives
// the same keys for a given bone count on every run, so figures from different runs compare like
// with like.
tools::AnixFileDesc Clips(uint32_t kBones) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-2.0f, 2.0f);
  tools::AnixFileDesc desc;
  desc.dataSetId = kDataSet;
  tools::AnimationFileDesc set;
  set.skeleton.bones = {tools::Bone("benchclips", -1)};
  for (int c = 0; c < 4; ++c) {
    tools::AnixClipDesc clip;
    clip.name = "clip" + std::to_string(c);
    tools::AnixChunkDesc chunk;
    chunk.end = 1000;
    for (uint32_t b = 0; b < kBones; ++b) {
      // Track names repeat the bone names made in Model(); keep the two spellings in step.
      clip.stream.tracks.push_back({"bone" + std::to_string(b), {{"Pos", "UAVT"}, {"Rotation", "UAQT"}}});
      // Slot data follows the order in which the properties were declared, position and then
      // rotation, so bone b fills slots 2b and 2b + 1; 40 bones make 80 slots per chunk.
      chunk.slotData.push_back(tools::EncodeKeyedVectors({0, 500, 1000}, {{u(rng), u(rng), u(rng)}, {u(rng), u(rng), u(rng)}, {u(rng), u(rng), u(rng)}}));
      chunk.slotData.push_back(tools::EncodeKeyedQuats({0, 500, 1000}, {Turn(rng), Turn(rng), Turn(rng)}));
    }
    clip.stream.chunks = {chunk};
    desc.clips.push_back(clip);
    tools::AnimationClipDesc keys;
    // Each streamed clip has a counterpart of the same name and length in the embedded set.
    keys.name = clip.name;
    keys.keys = {{0, ""}, {1000, ""}};
    set.clips.push_back(keys);
  }
  desc.embeddedSet = set;
  return desc;
}

// One model pose: trackers owns the four layers, list holds the same pointers in the plain array
// that Submit takes, and out receives one transform per bone. Jobs work on list and out while they
// run, so a Pose must neither move nor die before its Wait returns.
struct Pose {
  std::unique_ptr<AnimationTracker> trackers[4];
  AnimationTracker* list[4];
  std::vector<RigidTransform> out;
};

void PoseJobs(benchmark::State& state) {
  JobSystem& jobs = GetJobSystem();
  IAnimationEngine* engine = GetAnimationEngine();
  CEngineAnimationImpl& animation = GetEngineAnimationImpl();
  if (!jobs.Start() || engine == nullptr) {
    state.SkipWithError("no job threads or animation engine");
    return;
  }
  animation.RegisterJobEngines();
  tools::MemoryAnimationLoader loader;
  // Declared after loader, so it is destroyed first, while the loader it was given still exists.
  tools::AnimationLoaderSwap swap(*engine, &loader);
  tools::MemoryFileMgr files;
  const uint32_t bones = static_cast<uint32_t>(state.range(1));
  const tools::ModelFileDesc desc = Model(bones);
  files.Serve("bench.mdl", tools::WriteModelFile(desc, nullptr).file);
  const tools::AnimationFileBytes keys = tools::WriteAnimationFile(desc.animation, nullptr);
  AnimationData data;
  StreamInPtr in(CreateMemoryStreamIn(keys.file.data(), static_cast<uint32_t>(keys.file.size())));
  data.Load(*in);
  // Served under the model's file name, the same one the file manager uses, and before FindOrLoad
  // asks for the model.
  loader.Serve("bench.mdl", &data);
  const std::vector<uint8_t> anix = tools::WriteAnixFile(Clips(bones), nullptr);
  auto* block = static_cast<uint8_t*>(MemAlloc(anix.size()));
  // The clip file is copied into an engine allocation for Accept. From then on this function deals
  // with the entry, not with the block.
  std::memcpy(block, anix.data(), anix.size());
  CAnimationData* entry = animation.Table().Accept(block, static_cast<uint32_t>(anix.size()));
  // Taken while the entry is known to be live, because ReleaseAccepted at the end wants the entry
  // together with its generation.
  const uint32_t generation = entry != nullptr ? entry->Generation() : 0;
  {
    // This scope makes the cache go away before the clip entry is released and the job threads
    // stop.
    CModelFileCache cache(&files, engine);
    CModelFile* file = cache.FindOrLoad("bench.mdl");
    AnimationSet* set = file != nullptr ? engine->GetAnimationSet(file->AnimationSetHandle()) : nullptr;
    // The import runs only when both the entry and the set exist. It has to succeed before the
    // trackers look up clip0 to clip3 in the set.
    if (entry == nullptr || set == nullptr || !set->ImportEngineAnimation(kDataSet)) {
      state.SkipWithError("the model or its clips do not load");
    } else {
      const uint32_t n = static_cast<uint32_t>(state.range(0));
      // Sized once and never grown, so the list and out addresses handed to the jobs stay valid.
      std::vector<Pose> poses(n);
      const float weights[4] = {1.0f, 1.0f, 0.5f, 1.0f};
      for (uint32_t i = 0; i < n; ++i) {
        poses[i].out.resize(bones);
        for (uint32_t t = 0; t < 4; ++t) {
          auto& tracker = poses[i].trackers[t] = std::make_unique<AnimationTracker>();
          tracker->InitFromSet(set->Handle(), engine->HashName(("clip" + std::to_string(t)).c_str()));
          // Spreads the poses over the 1000-unit clips so that they do not all sample one moment:
          // pose 2, tracker 3 starts at 74 + 633 = 707, and pose 10, tracker 3 at 1003, which
          // wraps to 3.
          tracker->SetTime((i * 37 + t * 211) % 1000);
          tracker->SetWeight(weights[t]);
          // Tracker 0 gets -1, no mask, as the full clip; trackers 1, 2 and 3 take masks 0, 1 and
          // 2.
          tracker->SetBoneMask(t == 0 ? -1 : static_cast<int32_t>(t - 1));
          poses[i].list[t] = tracker.get();
        }
      }
      EngineJobEngineSet& engines = animation.JobEngines();
      std::vector<AnimationJobHandle> handles(n);
      double syncSeconds = 0, asyncSeconds = 0, submitSeconds = 0;
      for (auto _ : state) {
        const Clock::time_point a = Clock::now();
        // Both engines evaluate the same trackers into the same out buffers, so the two timings
        // cover equal work.
        for (Pose& pose : poses) {
          engines.Sync().Submit(nullptr, AnimationTrackerList{pose.list, 4}, pose.out.data(), nullptr, nullptr, nullptr,
                                kPoseJobImmediate, nullptr);
        }
        const Clock::time_point b = Clock::now();
        for (uint32_t i = 0; i < n; ++i) {
          engines.AsyncEngine().Submit(&handles[i], AnimationTrackerList{poses[i].list, 4}, poses[i].out.data(), nullptr,
                                       nullptr, nullptr, kPoseJobQueuedType, nullptr);
        }
        const Clock::time_point submitted = Clock::now();
        // The order of the waits does not matter, since the loop ends only when the slowest job is
        // done. All must finish here because the next iteration's synchronous pass writes to the
        // same buffers.
        for (const AnimationJobHandle& handle : handles) engines.AsyncEngine().Wait(handle);
        const Clock::time_point c = Clock::now();
        submitSeconds += std::chrono::duration<double>(submitted - b).count();
        benchmark::DoNotOptimize(poses.data());
        syncSeconds += std::chrono::duration<double>(b - a).count();
        // Measured from b, so it includes the submission time that submitSeconds records
        // separately.
        const double async = std::chrono::duration<double>(c - b).count();
        asyncSeconds += async;
        state.SetIterationTime(async);
      }
      const double iterations = static_cast<double>(state.iterations());
      // Totals become a mean per iteration in nanoseconds: 0.002 s over 1000 iterations is 2000
      // ns.
      state.counters["sync_ns"] = syncSeconds / iterations * 1e9;
      state.counters["async_ns"] = asyncSeconds / iterations * 1e9;
      state.counters["async_submit_ns"] = submitSeconds / iterations * 1e9;
      state.counters["async_speedup"] = asyncSeconds > 0 ? syncSeconds / asyncSeconds : 0;
    }
    // The poses went out of scope with the branch above, so no tracker still refers to the clips
    // when they are taken out of the set.
    if (set != nullptr) set->RemoveEngineAnimation(kDataSet);
    if (file != nullptr) file->Release();
    cache.PurgeUnused();
  }
  if (entry != nullptr) animation.Table().ReleaseAccepted(entry, generation);
  jobs.Stop();
}

// The first number of each pair is range(0), the poses, and the second range(1), the bones.
// UseManualTime makes the benchmark report what SetIterationTime received, not the whole loop
// body.
BENCHMARK(PoseJobs)
    ->ArgNames({"instances", "bones"})
    ->Args({1, 40})
    ->Args({16, 40})
    ->Args({64, 40})
    ->Args({256, 40})
    ->Args({64, 160})
    ->Args({256, 160})
    ->UseManualTime();

}  // namespace
}  // namespace qv::bench

BENCHMARK_MAIN();
