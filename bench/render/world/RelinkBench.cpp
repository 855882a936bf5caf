// Objects relinked on a 32 x 32 grid of rooms (1,024 sections of 10 x 4 x 10 units, read through
// the "wldclnt" reader), against a brute-force overlap test of every section:
//   BM_Relink/S: each move places a scene object (S 0: a point light, a sphere of radius 0.5-8;
//     S 1: a custom mesh, a box of half extents 0.5-8) at the next of 4,096 precomputed random
//     spots in the grid through its executor: the render world detaches its nodes, walks the
//     section tree and links it into every section it overlaps.
//   BM_BruteForce/S: the same shapes tested against all 1,024 sections with the section overlap
//     test, the overlapping indices written to an array (nothing linked).
// "items_per_second" counts moves; per millisecond is that / 1,000.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/scene/SceneContext.h"
#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/scene/SceneLights.h"
#include "engine/render/scene/SceneMesh.h"
#include "engine/render/world/RenderWorld.h"
#include "engine/render/worldclient/SectionOverlap.h"
#include "engine/render/worldclient/WorldClientData.h"
#include "engine/resource/core/ResourceType.h"
#include "tools/worldbuild/WorldGenerators.h"

namespace qv {
namespace {

constexpr uint32_t kGrid = 32;
constexpr uint32_t kObjects = 256;
constexpr uint32_t kSpots = 4096;
constexpr char kWorldName[] = "worlds\\bench\\grid.wldclnt";

struct Spot {
  Vec3 centre;
  float size;  // radius, or half extent on every axis
};

// The grid loaded into a fresh scene context, the world referenced, the spots drawn once.
class GridScene {
 public:
  GridScene() {
    GetRenderCommandQueue().ClaimProducer();
    context_ = std::make_unique<CScopedSceneContext>();
    type_ = CreateWorldClientResourceType();
    const std::vector<uint8_t> bytes = tools::WriteWorld(tools::GridOfRooms(kGrid));
    IStreamIn* stream = CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size()));
    void* loaded = type_->Load(*stream);
    stream->Release();
    GetRenderWorld().AddWorldRef(ComputeNameHash(kWorldName));
    data_ = loaded != nullptr ? static_cast<CWorldClientData*>(type_->Finalize(loaded, kWorldName)) : nullptr;
    std::mt19937 random(44);
    const float extent = 10.0f * kGrid;
    std::uniform_real_distribution<float> across(0.0f, extent);
    std::uniform_real_distribution<float> up(0.0f, 4.0f);
    std::uniform_real_distribution<float> size(0.5f, 8.0f);
    for (uint32_t i = 0; i < kSpots; ++i) spots_.push_back({{across(random), up(random), across(random)}, size(random)});
  }
  ~GridScene() {
    objects_.clear();
    if (data_ != nullptr) type_->Destroy(data_);
    GetRenderWorld().ReleaseWorldRef(ComputeNameHash(kWorldName));
    type_->Release();
    context_.reset();
    GetRenderCommandQueue().ReleaseProducer();
  }

  bool Loaded() const { return data_ != nullptr; }
  CWorldClientData& Data() { return *data_; }
  const Spot& SpotAt(uint32_t i) const { return spots_[i % kSpots]; }

  // The objects of a shape kind, placed.
  std::vector<CSceneObject*> MakeObjects(bool boxes) {
    std::vector<CSceneObject*> made;
    for (uint32_t i = 0; i < kObjects; ++i) {
      if (boxes) {
        SceneMeshDescription description;
        description.placed = true;
        description.boundsKind = SceneMeshBoundsKind::kBox;
        objects_.push_back(std::make_unique<CSceneMesh>(description));
      } else {
        ScenePointLightDescription description;
        description.placed = true;
        description.range = 1.0f;
        objects_.push_back(std::make_unique<CScenePointLight>(description));
      }
      made.push_back(objects_.back().get());
      Move(*made.back(), boxes, SpotAt(i));
    }
    return made;
  }

  static void Move(CSceneObject& object, bool box, const Spot& spot) {
    if (box) {
      const Vec3 half{spot.size, spot.size, spot.size};
      static_cast<CSceneMesh&>(object).SetLocalBox(spot.centre - half, spot.centre + half);
    } else {
      object.SetTransform(ScaledTransform(spot.centre, Quaternion(), spot.size));
    }
  }

 private:
  std::unique_ptr<CScopedSceneContext> context_;
  CResourceType* type_ = nullptr;
  CWorldClientData* data_ = nullptr;
  std::vector<Spot> spots_;
  std::vector<std::unique_ptr<CSceneObject>> objects_;
};

void BM_Relink(benchmark::State& state) {
  const bool boxes = state.range(0) != 0;
  GridScene scene;
  if (!scene.Loaded()) {
    state.SkipWithError("the grid did not load");
    return;
  }
  std::vector<CSceneObject*> objects = scene.MakeObjects(boxes);
  uint32_t next = 0;
  uint64_t links = 0;
  for (auto _ : state) {
    for (CSceneObject* object : objects) GridScene::Move(*object, boxes, scene.SpotAt(next++));
  }
  for (CSceneObject* object : objects) links += GetRenderWorld().GetObjectSections(*object, nullptr, 0);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kObjects);
  state.counters["links_per_object"] = static_cast<double>(links) / kObjects;
}

void BM_BruteForce(benchmark::State& state) {
  const bool boxes = state.range(0) != 0;
  GridScene scene;
  if (!scene.Loaded()) {
    state.SkipWithError("the grid did not load");
    return;
  }
  CWorldClientData& data = scene.Data();
  const uint32_t sections = data.GetSectionCount();
  std::vector<uint32_t> found(sections);
  uint32_t next = 0;
  for (auto _ : state) {
    for (uint32_t o = 0; o < kObjects; ++o) {
      const Spot& spot = scene.SpotAt(next++);
      const Vec3 half{spot.size, spot.size, spot.size};
      const Aabb box{spot.centre - half, spot.centre + half};
      const Sphere sphere{spot.centre, spot.size};
      uint32_t count = 0;
      for (uint32_t i = 0; i < sections; ++i) {
        const SectionRecord& section = data.GetSection(i);
        const SectionPlane* planes = data.GetSectionPlanes(section);
        const bool overlaps =
            boxes ? SectionOverlapsBox(section, planes, box) : SectionOverlapsSphere(section, planes, sphere);
        if (overlaps) found[count++] = i;
      }
      benchmark::DoNotOptimize(count);
      benchmark::DoNotOptimize(found.data());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kObjects);
}

BENCHMARK(BM_Relink)->Arg(0)->Arg(1);
BENCHMARK(BM_BruteForce)->Arg(0)->Arg(1);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
