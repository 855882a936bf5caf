// Loading a model file through the model file cache against a plain read of the same bytes from
// the same in-memory file manager.
//
//   ModelLoad/bones:B   FindOrLoad of a model with B bones in a chain, a body on every other
//                       bone, a ball-and-socket joint between each body and the next, two
//                       physics states and a two-key clip; then the release and PurgeUnused
//                       that frees it (file, animation set, shapes, constraint data)
//
// Counters: load_ns = one load and purge (the benchmark's own time); plain_read_ns = opening the
// same file through the same file manager and reading all of its bytes into a buffer, timed in
// the same loop; load_over_plain_read = load_ns / plain_read_ns; file_bytes = the file's size.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/animation/engine/AnimationEngineImpl.h"
#include "engine/core/stream/Stream.h"
#include "engine/model/file/ModelFile.h"
#include "engine/model/file/ModelFileCache.h"
#include "tools/anim/loader/MemoryAnimationLoader.h"
#include "tools/model/ModelWriter.h"
#include "tools/model/files/MemoryFileMgr.h"

namespace qv::bench {
namespace {

using Clock = std::chrono::steady_clock;

tools::ModelFileDesc ChainModel(int bones) {
  tools::ModelFileDesc desc;
  for (int i = 0; i < bones; ++i) {
    desc.animation.skeleton.bones.push_back(
        tools::Bone("bone" + std::to_string(i), i - 1, RigidTransform({0, float(i) * 10, 0}, Quaternion())));
  }
  tools::AnimationClipDesc idle;
  idle.name = "idle";
  idle.keys = {{0, ""}, {500, ""}};
  idle.channels.resize(bones);
  desc.animation.clips.push_back(idle);
  desc.physicsRadius = 50;
  for (int i = 0; i < bones; i += 2) {
    tools::ModelBodyDesc body;
    body.bone = i;
    body.shape = tools::CapsuleShapeBytes(3, {0, 0, 0}, {0, 8, 0});
    desc.bodies.push_back(body);
    if (i >= 2) {
      tools::ModelConstraintDesc joint;
      joint.boneA = i - 2;
      joint.boneB = i;
      joint.pivotA = {0, 20, 0};
      desc.constraints.push_back(joint);
    }
  }
  desc.states = {{"Ragdoll", {}}, {"Animated", {}}};
  desc.pieces = {"Body"};
  return desc;
}

void ModelLoad(benchmark::State& state) {
  AnimationEngineImpl engine;
  tools::MemoryAnimationLoader loader;
  engine.SetLoader(&loader);
  tools::MemoryFileMgr files;
  const std::vector<uint8_t> bytes = tools::WriteModelFile(ChainModel(static_cast<int>(state.range(0))), nullptr).file;
  files.Serve("bench.mdl", bytes);
  std::vector<uint8_t> buffer(bytes.size());
  {
    CModelFileCache cache(&files, &engine);
    // Untimed: the file loads, so the figures are of a real load.
    CModelFile* file = cache.FindOrLoad("bench.mdl");
    if (file == nullptr) {
      state.SkipWithError("the model does not load");
      engine.SetLoader(nullptr);
      return;
    }
    file->Release();
    cache.PurgeUnused();

    double loadSeconds = 0, readSeconds = 0;
    for (auto _ : state) {
      const Clock::time_point a = Clock::now();
      file = cache.FindOrLoad("bench.mdl");
      file->Release();
      cache.PurgeUnused();
      const Clock::time_point b = Clock::now();
      IStreamIn* stream = files.OpenFile("bench.mdl");
      stream->Read(buffer.data(), buffer.size());
      stream->Release();
      const Clock::time_point c = Clock::now();
      benchmark::DoNotOptimize(buffer.data());
      const double load = std::chrono::duration<double>(b - a).count();
      loadSeconds += load;
      readSeconds += std::chrono::duration<double>(c - b).count();
      state.SetIterationTime(load);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["load_ns"] = loadSeconds / n * 1e9;
    state.counters["plain_read_ns"] = readSeconds / n * 1e9;
    state.counters["load_over_plain_read"] = readSeconds > 0 ? loadSeconds / readSeconds : 0;
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
  }
  engine.SetLoader(nullptr);
}

BENCHMARK(ModelLoad)->ArgName("bones")->Arg(3)->Arg(64)->Arg(255)->UseManualTime();

}  // namespace
}  // namespace qv::bench

BENCHMARK_MAIN();
