// Volume queries through the grid against a brute-force scan of the same 10,000 brushes, for box
// and sphere queries. "allocs_per_query" counts heap allocations inside the timed loop: a query
// that is run again with results fitting its array allocates nothing.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "bench/world/objects/AllocationCounter.h"
#include "engine/core/string/NameHash.h"
#include "engine/world/volume/VolumeBrushMgr.h"

namespace qv::bench {
namespace {

constexpr int kBrushes = 10000;
constexpr int kTypes = 4;
constexpr int kQueries = 1024;

// One world shared by all four benchmarks: the brushes, the type ids and two parallel lists of
// query shapes. The fixed seed makes every run of one build measure the same scene.
struct Scene {
  CZTVolumeBrushMgr mgr;
  std::vector<uint32_t> typeIds;
  std::vector<VolumeBrush*> brushes;
  std::vector<VolumeQueryShape> boxes;
  std::vector<VolumeQueryShape> spheres;

  Scene() {
    std::mt19937 rng(99);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    for (int t = 0; t < kTypes; ++t) {
      const std::string name = "BenchType" + std::to_string(t);
      mgr.RegisterVolumeType(name.c_str());
      typeIds.push_back(ComputeNameHash(name.c_str(), 0));
    }
    for (int i = 0; i < kBrushes; ++i) {
      Placement placement;
      placement.position = {uniform(-200000, 200000), uniform(-1000, 1000), uniform(-200000, 200000)};
      // s is the sine of a half angle and c its non-negative cosine, so s*s + c*c = 1 and the
      // quaternion is a unit turn about the Y axis; s = 0.6 gives c = 0.8.
      const float s = std::sin(uniform(0, 3.14159f)), c = std::sqrt(1 - s * s);
      placement.rotation = Quaternion{0, s, 0, c};
      VolumeBrush* brush = nullptr;
      // Types are dealt out in turn, so each of the 4 ids gets 2,500 brushes. The queries ask for
      // typeIds[0], which leaves three quarters of the scene to be rejected by type.
      mgr.CreateBoxBrush(&brush, 0, {uniform(100, 4000), uniform(100, 2000), uniform(100, 4000)}, placement,
                         typeIds[static_cast<size_t>(i % kTypes)], true);
      brushes.push_back(brush);
    }
    for (int q = 0; q < kQueries; ++q) {
      const Vec3 centre{uniform(-200000, 200000), uniform(-1000, 1000), uniform(-200000, 200000)};
      const float reach = uniform(200, 6000);
      // Box and sphere share centre and reach, so the sphere touches the box's faces from inside
      // and has the smaller volume to search.
      boxes.push_back(VolumeQueryShape::MakeBox(centre - Vec3{reach, reach, reach}, centre + Vec3{reach, reach, reach}));
      spheres.push_back(VolumeQueryShape::MakeSphere(centre, reach));
    }
  }
};

Scene& TheScene() {
  // Built on the first call. The benchmark functions fetch their shapes from here before entering
  // the timed loop, so construction is never timed.
  static Scene scene;
  return scene;
}

void RunGrid(benchmark::State& state, const std::vector<VolumeQueryShape>& shapes) {
  Scene& scene = TheScene();
  VolumeQuery* query = nullptr;
  scene.mgr.CreateQuery(&query, scene.typeIds[0], shapes[0], 0);
  // The timed loop cycles through these same shapes, so the largest result it can meet has already
  // been produced here.
  for (const VolumeQueryShape& shape : shapes) {  // grow the result array once, outside the timing
    query->SetShape(shape);
    query->Run();
  }
  size_t i = 0;
  uint64_t found = 0;
  // Read after the warm-up, so the difference taken after the loop leaves out the query's creation
  // and the growth of its array.
  const uint64_t before = HeapAllocationCount();
  for (auto _ : state) {
    query->SetShape(shapes[i++ % shapes.size()]);
    found += scene.mgr.RunQuery(query);
  }
  const uint64_t allocations = HeapAllocationCount() - before;
  benchmark::DoNotOptimize(found);
  state.counters["queries_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["allocs_per_query"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
  state.counters["hits_per_query"] = static_cast<double>(found) / static_cast<double>(state.iterations());
  query->Release();
}

// The baseline visits every brush record for each shape. The cheap type comparison comes first and
// spares the shape test for records of other types.
void RunBruteForce(benchmark::State& state, const std::vector<VolumeQueryShape>& shapes) {
  Scene& scene = TheScene();
  const uint32_t typeId = scene.typeIds[0];
  std::vector<VolumeBrush*> results;
  // Room for kBrushes hits is reserved up front, and clear() keeps that capacity, so growing the
  // vector does not count against the scan.
  results.reserve(kBrushes);
  size_t i = 0;
  uint64_t found = 0;
  for (auto _ : state) {
    const VolumeQueryShape& shape = shapes[i++ % shapes.size()];
    results.clear();
    for (uint32_t r = 0; r < scene.mgr.GetBrushRecordCount(); ++r) {
      const BrushRecord* record = scene.mgr.GetBrushRecord(static_cast<int32_t>(r));
      if (record->brush->GetTypeId() == typeId && TestBrushRecord(*record, shape)) results.push_back(record->brush);
    }
    found += results.size();
  }
  benchmark::DoNotOptimize(found);
  state.counters["queries_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // Comparable with the grid's figure, but the two averages can differ slightly when a run stops
  // partway through the 1,024 shapes.
  state.counters["hits_per_query"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

void BM_GridBox(benchmark::State& state) { RunGrid(state, TheScene().boxes); }
void BM_GridSphere(benchmark::State& state) { RunGrid(state, TheScene().spheres); }
void BM_BruteForceBox(benchmark::State& state) { RunBruteForce(state, TheScene().boxes); }
void BM_BruteForceSphere(benchmark::State& state) { RunBruteForce(state, TheScene().spheres); }

BENCHMARK(BM_GridBox);
BENCHMARK(BM_GridSphere);
BENCHMARK(BM_BruteForceBox);
BENCHMARK(BM_BruteForceSphere);

}  // namespace
}  // namespace qv::bench

BENCHMARK_MAIN();
