// Ordering 10,000 batches of 50 techniques and 200 materials: the queue's grouped order (chains
// per technique, buckets by solid sort index, each run sorted by its state key) against std::sort
// of packed 64-bit keys over the same batches. The draw benchmark reports the state changes of a
// frame against the minimum (each distinct technique begun once, each material applied once).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/render/batch/RenderBatchQueue.h"
#include "engine/render/view/RenderStateMachine.h"

namespace qv {
namespace {

// The packed keys below depend on these sizes: a key gives the technique 8 bits, the material 16,
// the object 20 and the batch index 16. 50 techniques fit below 256 and 10,000 batches below
// 65,536; larger counts need the shifts checked again.
constexpr uint32_t kBatches = 10000;
constexpr uint32_t kTechniques = 50;
constexpr uint32_t kMaterials = 200;
constexpr uint32_t kObjects = 2000;

// Supplies distinct addresses for techniques, materials, handles and objects. The back-end casts
// them to the engine's types and back without reading through them, and subtracting two of them
// yields an index.
struct alignas(64) Thing {
  unsigned char bytes[64];
};

// Techniques from a table, every state call a no-op: what is timed is the queue's own work.
class TableBackend final : public IBatchDrawBackend {
 public:
  TableBackend() {
    for (uint32_t t = 0; t < kTechniques; ++t) sortIndex[t] = t % kBatchSolidSortBuckets;
  }
  CMaterialBinding* Material(uint32_t m) { return reinterpret_cast<CMaterialBinding*>(&materials[m]); }
  ResourceHandle* Handle(uint32_t m) { return reinterpret_cast<ResourceHandle*>(&handles[m]); }
  const CSceneObject* Object(uint32_t o) { return reinterpret_cast<const CSceneObject*>(&objects[o]); }
  // Valid only for pointers that Material made, because the subtraction is defined only within the
  // materials array.
  uint32_t MaterialIndex(const CMaterialBinding* m) const {
    return static_cast<uint32_t>(reinterpret_cast<const Thing*>(m) - materials);
  }

  const CMeshData* ResolveMesh(ResourceHandle*) override { return nullptr; }
  // Handle m resolves to material m: both arrays have kMaterials entries and share one numbering.
  CMaterialBinding* ResolveMaterial(ResourceHandle* h) override {
    return Material(static_cast<uint32_t>(reinterpret_cast<Thing*>(h) - handles));
  }
  uint32_t GetMeshPartCount(const CMeshData&) override { return 0; }
  const MeshDrawRecord* GetMeshPart(const CMeshData&, uint32_t) override { return nullptr; }
  BatchObjectInfo DescribeObject(const CSceneObject&) override { return BatchObjectInfo{}; }
  // The technique follows from the material alone and the three numbers are ignored. Materials 7,
  // 57, 107 and 157 all get technique 7, so each technique serves 200 / 50 = 4 materials. The id
  // is an address inside techniques, which the packed-key benchmark turns back into an index.
  bool FindTechnique(CMaterialBinding& material, uint32_t, uint32_t, uint32_t,
                     BatchTechnique* technique) override {
    const uint32_t t = MaterialIndex(&material) % kTechniques;
    technique->id = &techniques[t];
    technique->solidSortIndex = sortIndex[t];
    return true;
  }
  bool BeginTechnique(const void*, uint32_t, uint32_t, uint32_t, uint32_t* passCount) override {
    *passCount = 1;
    return true;
  }
  bool BeginPass(uint32_t) override { return true; }
  void EndPass() override {}
  void EndTechnique() override {}
  bool UsesConstant(BatchConstant) override { return false; }
  bool SamplesFrameMap(BatchFrameMap) override { return false; }
  void SetDrawContext(const CViewState*) override {}
  void SetConstant(BatchConstant, const float*, uint32_t) override {}
  bool ApplyMaterial(CMaterialBinding&, const CSceneObject*, bool) override { return false; }
  void ApplyAnimatedTextures(CMaterialBinding&, const CSceneObject*) override {}
  void SetDepthBias(float, float) override {}
  bool IsFrameMapStale() override { return false; }
  void ClearFrameMapStale() override {}
  void ResolveFrameCopy(uint32_t) override {}
  void CommitChanges() override {}
  bool BeginSkinningPose(const CSceneObject&, BatchSkinningPose*) override { return false; }
  void EndSkinningPose(const CSceneObject&) override {}
  const uint8_t* GetSkinningNodes(const CMeshData&, const MeshDrawRecord&) override { return nullptr; }
  void DrawMeshPart(const CMeshData&, const MeshDrawRecord&) override {}
  void DrawGeometryPart(const CGeometryChunk&, const MeshDrawRecord&) override {}
  void DrawCustomObject(const CSceneObject&, COcclusionQuerySlot*, const Vec3&) override {}

  Thing techniques[kTechniques];
  uint32_t sortIndex[kTechniques];
  Thing materials[kMaterials];
  Thing handles[kMaterials];
  Thing objects[kObjects];
};

struct Workload {
  std::vector<uint32_t> material;
  std::vector<uint32_t> object;
  Workload() {
    // The fixed seed gives every Workload the same sequence, so the benchmarks order identical
    // batches. Material and object come alternately from one generator, so swapping the two calls
    // below would change the workload.
    std::mt19937 random(46);
    for (uint32_t i = 0; i < kBatches; ++i) {
      material.push_back(random() % kMaterials);
      object.push_back(random() % kObjects);
    }
  }
};

void FillQueue(CRenderBatchQueue& queue, TableBackend& backend, const Workload& work) {
  for (uint32_t i = 0; i < kBatches; ++i) {
    queue.AddCustomObject(backend.Handle(work.material[i]), backend.Object(work.object[i]), 0);
  }
}

void BM_QueueGroupedOrder(benchmark::State& state) {
  // Static storage keeps about 157 kB (2,450 Things of 64 bytes) off the stack.
  static TableBackend backend;
  const Workload work;
  CRenderBatchQueue queue(backend);
  // Filled once, outside the timed loop; each iteration asks for the order of the same batches
  // again.
  FillQueue(queue, backend, work);
  for (auto _ : state) {
    uint32_t count = 0;
    const RenderBatch* const* order = queue.OrderGrouped(3, &count);
    benchmark::DoNotOptimize(order);
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBatches);
}

// The same batches as keys: solid sort index, technique, material, object in 64 bits, with the
// technique looked up for each batch as the queue does.
void BM_StdSortPackedKeys(benchmark::State& state) {
  static TableBackend backend;
  const Workload work;
  std::vector<uint64_t> keys(kBatches);
  for (auto _ : state) {
    // The keys are rebuilt in every iteration because the sort leaves them in order, and sorting
    // them again would time sorted input. The rebuild is therefore part of the measured time.
    for (uint32_t i = 0; i < kBatches; ++i) {
      BatchTechnique technique;
      backend.FindTechnique(*backend.Material(work.material[i]), 0, 3, 0, &technique);
      const auto t = static_cast<uint64_t>(static_cast<const Thing*>(technique.id) - backend.techniques);
      // The most significant field comes first. Material 57 has technique 7, so 7 goes into bits
      // 52 to 59 and 57 into bits 36 to 51. The batch index in the low 16 bits makes each key
      // unique and leaves batches with the same material and object in the order they were added.
      // The sort index has the top four bits and must stay below 16.
      keys[i] = (uint64_t{technique.solidSortIndex} << 60) | (t << 52) | (uint64_t{work.material[i]} << 36) |
                (uint64_t{work.object[i]} << 16) | (i & 0xFFFF);
    }
    std::sort(keys.begin(), keys.end());
    benchmark::DoNotOptimize(keys.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBatches);
}

void BM_QueueDrawStateChanges(benchmark::State& state) {
  static TableBackend backend;
  const Workload work;
  CRenderBatchQueue queue(backend);
  FillQueue(queue, backend, work);
  CViewState view;
  for (auto _ : state) queue.Draw(view, 3, nullptr, nullptr);
  const BatchDrawCounts& counts = queue.GetLastDrawCounts();
  state.counters["technique_begins"] = counts.techniqueBegins;
  state.counters["material_applies"] = counts.materialApplies;
  state.counters["minimum_techniques"] = kTechniques;
  // Assumes that all 200 materials occur, which is practically certain with about 50 batches per
  // material; with far fewer batches the true minimum could be lower.
  state.counters["minimum_materials"] = kMaterials;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBatches);
}

BENCHMARK(BM_QueueGroupedOrder)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdSortPackedKeys)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueueDrawStateChanges)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
