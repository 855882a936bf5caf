// Pose evaluation through the animation engine's selected job engine, against memory bandwidth,
// and the job engine's cost per job against the job ring's.
//
//   Memcpy                      memcpy of a buffer well above L2 (bytes_per_second): the bandwidth
//                               the pose figures are set against, measured in the same run
//   PoseQueued/layers:L         1,000 instances of a 64-bone skeleton with L layers (1, 4, 8),
//                               submitted as queued jobs and run by EndFrame (500 per frame: a
//                               frame queues at most 511)
//   PoseImmediate/layers:L      the same instances as immediate jobs
//   JobOverheadQueued           Submit + EndFrame of 500 jobs of one bone and one layer
//   JobOverheadImmediate        500 immediate jobs of one bone and one layer
//   JobQueuePushPop             500 single-thread push-then-pop round trips of a job record
//                               through the job ring (JobQueue), the engine's raw job hand-over
//
// Pose counters: ns_per_bone_layer = time / (instances x 64 x layers); key_bytes_per_pose = the
// key data one pose reads (BenchAnimationSet.h says what is counted); memcpy_ns_per_pose = the
// time memcpy would take to move those bytes at the measured bandwidth; pose_over_memcpy = the
// pose time over that. Overhead counters: ns_per_job.
//
// Only the submissions and EndFrame are timed (manual time); each benchmark checks, untimed,
// that its jobs end done and that the poses follow the clips before it times anything.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "bench/animation/BenchAnimationSet.h"
#include "engine/core/job/JobRecord.h"
#include "engine/core/job/JobSystem.h"

namespace qv::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kPoseInstances = 1000;
constexpr uint32_t kJobsPerFrame = 500;
constexpr uint32_t kOverheadJobs = 500;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

BenchAnimationSet& PoseSet() {
  static BenchAnimationSet set("bench_pose64", BenchSetShape{});
  return set;
}

BenchAnimationSet& TrivialSet() {
  static BenchAnimationSet set("bench_pose1", BenchSetShape{1, 1, 4, 16, 0});
  return set;
}

// ---- memcpy bandwidth ----

size_t MemcpyBytes() {
  const long l2 = sysconf(_SC_LEVEL2_CACHE_SIZE);
  return std::max<size_t>(size_t{16} << 20, l2 > 0 ? size_t(l2) * 8 : 0);
}

struct CopyBuffers {
  CopyBuffers() : from(MemcpyBytes(), 0x5a), to(MemcpyBytes(), 0) {}
  // One copy; its seconds.
  double Copy() {
    const Clock::time_point start = Clock::now();
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
    return Seconds(start, Clock::now());
  }
  std::vector<uint8_t> from;
  std::vector<uint8_t> to;
};

double g_memcpyBytesPerSecond = 0;

void BM_Memcpy(benchmark::State& state) {
  CopyBuffers buffers;
  buffers.Copy();  // pages in
  double seconds = 0;
  for (auto _ : state) {
    const double once = buffers.Copy();
    state.SetIterationTime(once);
    seconds += once;
  }
  const double bytes = double(state.iterations()) * double(buffers.from.size());
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["buffer_MiB"] = double(buffers.from.size()) / (1 << 20);
  if (seconds > 0) g_memcpyBytesPerSecond = bytes / seconds;
}

// The bandwidth Memcpy measured in this run; measured here the same way when it was filtered out.
double MemcpyBytesPerSecond() {
  if (g_memcpyBytesPerSecond == 0) {
    CopyBuffers buffers;
    buffers.Copy();
    double seconds = 0;
    constexpr int kCopies = 16;
    for (int i = 0; i < kCopies; ++i) seconds += buffers.Copy();
    g_memcpyBytesPerSecond = double(kCopies) * double(buffers.from.size()) / seconds;
  }
  return g_memcpyBytesPerSecond;
}

// ---- pose evaluation ----

enum class JobPath { kQueued, kImmediate };

// Evaluates every instance's pose once; with `handles`, records each job's handle and checks its
// final status, false when one did not end done.
bool EvaluateAll(IAnimationEngine& engine, BenchInstances& instances, JobPath path, AnimationJobHandle* handles) {
  bool done = true;
  if (path == JobPath::kImmediate) {
    for (uint32_t i = 0; i < instances.Count(); ++i) {
      engine.SubmitJob(handles != nullptr ? &handles[i] : nullptr, instances.Trackers(i), instances.Pose(i), nullptr,
                       nullptr, nullptr, kPoseJobImmediate, nullptr);
      if (handles != nullptr) done &= engine.WaitForJobs(handles[i]) == kPoseJobDone;
    }
    return done;
  }
  for (uint32_t start = 0; start < instances.Count(); start += kJobsPerFrame) {
    const uint32_t end = std::min(instances.Count(), start + kJobsPerFrame);
    for (uint32_t i = start; i < end; ++i) {
      engine.SubmitJob(handles != nullptr ? &handles[i] : nullptr, instances.Trackers(i), instances.Pose(i), nullptr,
                       nullptr, nullptr, kPoseJobQueuedType, nullptr);
    }
    engine.EndFrame();
    // Checked before the next frame's jobs take the status ring round past these.
    for (uint32_t i = start; handles != nullptr && i < end; ++i) done &= engine.WaitForJobs(handles[i]) == kPoseJobDone;
  }
  return done;
}

// Untimed: every job ends done and the poses follow the clips (instances at different times give
// different leaf positions; bind poses would all agree).
bool CheckedOnce(benchmark::State& state, IAnimationEngine& engine, BenchInstances& instances, JobPath path) {
  std::vector<AnimationJobHandle> handles(instances.Count());
  if (!EvaluateAll(engine, instances, path, handles.data())) {
    state.SkipWithError("a pose job did not end done");
    return false;
  }
  const uint32_t leaf = PoseSet().Shape().bones - 1;
  bool varies = false;
  for (uint32_t i = 1; i < instances.Count() && !varies; ++i) {
    varies = std::memcmp(&instances.Pose(i)[leaf].position, &instances.Pose(0)[leaf].position, sizeof(Vec3)) != 0;
  }
  if (!varies) state.SkipWithError("the poses do not follow the clips");
  return varies;
}

// Runs the benchmark loop over every instance and answers the seconds spent evaluating, which is
// also handed to the framework as manual iteration time.
double TimeEvaluations(benchmark::State& state, IAnimationEngine& engine, BenchInstances& instances,
                       JobPath path) {
  double seconds = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    EvaluateAll(engine, instances, path, nullptr);
    const double once = Seconds(start, Clock::now());
    state.SetIterationTime(once);
    seconds += once;
  }
  return seconds;
}

void BM_Pose(benchmark::State& state, JobPath path) {
  BenchAnimationSet& set = PoseSet();
  if (!set.Ready()) {
    state.SkipWithError(set.Error().c_str());
    return;
  }
  const uint32_t layers = static_cast<uint32_t>(state.range(0));
  IAnimationEngine& engine = *GetAnimationEngine();
  BenchInstances instances(set, kPoseInstances, layers);
  if (!CheckedOnce(state, engine, instances, path)) return;

  const double seconds = TimeEvaluations(state, engine, instances, path);
  const double poses = double(state.iterations()) * instances.Count();
  const double poseNs = seconds * 1e9 / poses;
  const double keyBytes = instances.MeanKeyBytesPerPose();
  const double memcpyNs = keyBytes / MemcpyBytesPerSecond() * 1e9;
  state.SetItemsProcessed(static_cast<int64_t>(poses));
  state.counters["ns_per_bone_layer"] = poseNs / (double(set.Shape().bones) * layers);
  state.counters["pose_ns"] = poseNs;
  state.counters["key_bytes_per_pose"] = keyBytes;
  state.counters["memcpy_ns_per_pose"] = memcpyNs;
  state.counters["pose_over_memcpy"] = poseNs / memcpyNs;
}

void BM_PoseQueued(benchmark::State& state) { BM_Pose(state, JobPath::kQueued); }
void BM_PoseImmediate(benchmark::State& state) { BM_Pose(state, JobPath::kImmediate); }

// ---- per-job overhead ----

void BM_JobOverhead(benchmark::State& state, JobPath path) {
  BenchAnimationSet& set = TrivialSet();
  if (!set.Ready()) {
    state.SkipWithError(set.Error().c_str());
    return;
  }
  IAnimationEngine& engine = *GetAnimationEngine();
  BenchInstances instances(set, kOverheadJobs, 1);
  std::vector<AnimationJobHandle> handles(instances.Count());
  if (!EvaluateAll(engine, instances, path, handles.data())) {
    state.SkipWithError("a job did not end done");
    return;
  }
  const double seconds = TimeEvaluations(state, engine, instances, path);
  const double jobs = double(state.iterations()) * instances.Count();
  state.SetItemsProcessed(static_cast<int64_t>(jobs));
  state.counters["ns_per_job"] = seconds * 1e9 / jobs;
}

void BM_JobOverheadQueued(benchmark::State& state) { BM_JobOverhead(state, JobPath::kQueued); }
void BM_JobOverheadImmediate(benchmark::State& state) { BM_JobOverhead(state, JobPath::kImmediate); }

void RunJob(void*) {}
const JobDescriptor kBenchJob{"bench", RunJob};

void BM_JobQueuePushPop(benchmark::State& state) {
  std::vector<uint8_t> buffer(JobSystem::kQueueBufferSize);
  JobQueue queue;
  if (!queue.Init(nullptr, buffer.data(), buffer.size())) {
    state.SkipWithError("the job ring could not be made");
    return;
  }
  const JobRecord record = MakeJobRecord(kBenchJob, nullptr, nullptr);
  JobRecord out{};
  double seconds = 0;
  uint64_t taken = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    for (uint32_t i = 0; i < kOverheadJobs; ++i) {
      queue.Push(&record, 0, kJobRecordSize);
      taken += queue.TryPop(&out, sizeof out) != 0 ? 1 : 0;
      benchmark::DoNotOptimize(out);
    }
    const double once = Seconds(start, Clock::now());
    state.SetIterationTime(once);
    seconds += once;
  }
  const double jobs = double(state.iterations()) * kOverheadJobs;
  if (double(taken) != jobs) state.SkipWithError("a pushed record was not popped");
  state.SetItemsProcessed(static_cast<int64_t>(jobs));
  state.counters["ns_per_job"] = seconds * 1e9 / jobs;
}

// Memcpy first, so the pose benchmarks read the bandwidth it measured.
BENCHMARK(BM_Memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PoseQueued)->ArgName("layers")->Arg(1)->Arg(4)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PoseImmediate)->ArgName("layers")->Arg(1)->Arg(4)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JobOverheadQueued)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JobOverheadImmediate)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JobQueuePushPop)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv::bench

BENCHMARK_MAIN();
