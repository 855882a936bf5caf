// Loading a world's collision data against reading the same file.
//
// The file: "ObjRes.WorldPhysics" data of 500 elements of 400 convex polygons each (200,000
// polygons, the writer's balanced BSPs, one box shape per element), written once to a temporary
// file that stays in the page cache for the whole run.
//
//   Load/Engine     CWorldPhysicsData::Load through the engine's file stream: the header, the five
//                   blocks, every element checked and read, the shape set; then freed
//   Load/PlainRead  open, one read(2) of the whole file into a buffer, close
//
// Both report bytes per second of the file, so the ratio is the loader's cost over the copy.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/resource/objres/WorldPhysicsData.h"
#include "tools/worldgeo/RandomGeometry.h"
#include "tools/worldgeo/WorldPhysicsWriter.h"

namespace qv {
namespace {

constexpr uint32_t kElements = 500;
constexpr uint32_t kPolygonsPerElement = 400;
constexpr float kElementHalfSize = 40.0f;

class WorldFile {
 public:
  WorldFile() {
    tools::WorldPhysicsDesc desc;
    tools::GeometryRandom random(kElements);
    for (uint32_t e = 0; e < kElements; ++e) {
      tools::WorldModelDesc model;
      model.name = "model_" + std::to_string(e);
      model.polygons = tools::RandomElementPolygons(random, kPolygonsPerElement, kElementHalfSize);
      model.shape = tools::BoxShape({kElementHalfSize, kElementHalfSize, kElementHalfSize});
      model.split = tools::BspSplitChoice::kBalanced;
      desc.models.push_back(std::move(model));
    }
    const std::vector<uint8_t> bytes = tools::WriteWorldPhysics(desc);
    char name[] = "/tmp/qv-world-physics-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      std::fprintf(stderr, "cannot write the world file\n");
      std::abort();
    }
    close(fd);
    path_ = name;
    size_ = bytes.size();
  }
  ~WorldFile() { unlink(path_.c_str()); }

  const char* Path() const { return path_.c_str(); }
  size_t Size() const { return size_; }

 private:
  std::string path_;
  size_t size_ = 0;
};

const WorldFile& File() {
  static const WorldFile file;
  return file;
}

void BM_LoadEngine(benchmark::State& state) {
  const WorldFile& file = File();
  for (auto _ : state) {
    StreamInPtr stream(OpenFileStreamIn(file.Path()));
    std::string error;
    std::unique_ptr<CWorldPhysicsData> data(stream ? CWorldPhysicsData::Load(*stream, &error) : nullptr);
    if (data == nullptr) {
      state.SkipWithError(("the loader refused the file: " + error).c_str());
      break;
    }
    benchmark::DoNotOptimize(data->GetElement(kElements - 1));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.Size()));
}
BENCHMARK(BM_LoadEngine)->Name("Load/Engine")->Unit(benchmark::kMillisecond);

void BM_LoadPlainRead(benchmark::State& state) {
  const WorldFile& file = File();
  std::vector<uint8_t> buffer(file.Size());
  for (auto _ : state) {
    const int fd = open(file.Path(), O_RDONLY);
    const ssize_t got = fd >= 0 ? read(fd, buffer.data(), buffer.size()) : -1;
    if (fd >= 0) close(fd);
    if (got != static_cast<ssize_t>(buffer.size())) {
      state.SkipWithError("the file could not be read whole");
      break;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.Size()));
}
BENCHMARK(BM_LoadPlainRead)->Name("Load/PlainRead")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
BENCHMARK_MAIN();
