// Shadow-caster gathering per cascade on a 32 x 32 grid of rooms (1,024 sections of 10 x 4 x 10
// units with a door in every shared wall, read through the "wldclnt" reader) holding 4,096 (and
// 16,384) box objects 0.8 to 3 units tall, under a slanted sun:
//   BM_CascadeCasters: one cascade per iteration, the next of 64 views x 4 cascades (eye in a room,
//     level-ish direction, splits of [0.1, 150] with blend 0.95): the slice's shadow volume walked
//     through the render world (WalkCasterVolume) and its lists turned into caster batches
//     (GatherShadowCasters) in a counting sink.
//   BM_BruteForceCasters: the same cascades, every object box (24 bytes each, kept as six float
//     arrays) tested four at a time with SSE against the cascade's shadow-volume planes, the
//     indices passing written to an array.
// Both count every object of the scene as processed ("items_per_second"); "time_per_box" is its
// inverse; "casters" is the mean count per cascade.
#include <benchmark/benchmark.h>
#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/core/math/Quaternion.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/string/NameHash.h"
#include "engine/render/culling/BoxPlaneSets.h"
#include "engine/render/gather/GatherBatchSink.h"
#include "engine/render/gather/GatherView.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/scene/SceneContext.h"
#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/scene/SceneMesh.h"
#include "engine/render/shadows/CascadeSplits.h"
#include "engine/render/shadows/ShadowCasters.h"
#include "engine/render/shadows/ShadowConstants.h"
#include "engine/render/visibility/VisibilityWalker.h"
#include "engine/render/world/RenderWorld.h"
#include "engine/render/worldclient/WorldClientData.h"
#include "engine/resource/core/ResourceType.h"
#include "tools/worldbuild/WorldGenerators.h"

namespace qv {
namespace {

constexpr uint32_t kGrid = 32;
// GridOfRooms is given only the room count, so this must match the room size that generator
// builds. Boxes and eyes are placed from it, over 32 x 10 = 320 units a side.
constexpr float kRoom = 10.0f;
constexpr uint32_t kViews = 64;
constexpr uint32_t kCascades = 4;
constexpr float kNear = 0.1f;
constexpr float kShadowDistance = 150.0f;
constexpr char kWorldName[] = "worlds\\bench\\shadowgrid.wldclnt";

// Stands in for a real batch builder: each part or custom object handed over adds one to count, so
// the "casters" figure counts what the gatherer emitted rather than distinct scene objects.
class CountingSink final : public IGatherBatchSink {
 public:
  void AddMeshPart(const BatchMeshView&, uint32_t, const CSceneObject*, uint32_t, uint32_t,
                   const ScaledTransform*) override {
    ++count;
  }
  void AddPrefabPart(const CPrefabData&, uint32_t, const CSceneObject*, const ScaledTransform*, uint32_t,
                     ResourceHandle*, uint32_t) override {
    ++count;
  }
  void AddCustomObject(ResourceHandle*, const CSceneObject*, uint32_t) override { ++count; }
  // No transform is kept, because the Add methods here ignore the one they are passed.
  const ScaledTransform* AllocTransform(const ScaledTransform&) override { return nullptr; }
  uint32_t GetBatchCount() const override { return count; }
  uint32_t count = 0;
};

// The eye travels with its slice because both the volume walk and the gather view need it.
struct Cascade {
  FrustumSliceShape slice;
  Vec3 eye;
};

// Divides by the length unchecked, so v must not be zero. {3, 0, 4} has length 5 and gives {0.6,
// 0, 0.8}.
Vec3 Unit(const Vec3& v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / l, v.y / l, v.z / l};
}

// Points downwards, since y is up here. Both benchmarks extrude their volumes along this one
// direction, so their caster sets can be compared.
const Vec3 kSun = Unit({0.35f, -0.85f, 0.25f});

// Owns the loaded world, the boxes and the precomputed cascades, so that neither benchmark times
// their making. Check Loaded() before using the scene.
class GridScene {
 public:
  explicit GridScene(uint32_t objects) {
    // The ring is claimed before anything else is made and released last in the destructor, so
    // this thread stays the producer for the scene's whole life.
    GetRenderCommandQueue().ClaimProducer();
    context_ = std::make_unique<CScopedSceneContext>();
    type_ = CreateWorldClientResourceType();
    const std::vector<uint8_t> bytes = tools::WriteWorld(tools::GridOfRooms(kGrid));
    IStreamIn* stream = CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size()));
    void* loaded = type_->Load(*stream);
    stream->Release();
    // The reference is added even when Load returned null, which is why the destructor releases it
    // without a check.
    GetRenderWorld().AddWorldRef(ComputeNameHash(kWorldName));
    data_ = loaded != nullptr ? static_cast<CWorldClientData*>(type_->Finalize(loaded, kWorldName)) : nullptr;
    // The fixed seed gives both benchmarks the same boxes and views for the same object count.
    // Boxes are drawn first, so the views for 4,096 objects differ from those for 16,384, and an
    // added draw shifts all later ones.
    std::mt19937 random(47);
    const float extent = kRoom * kGrid;
    // Stopping one unit short keeps a box 0.8 wide inside the grid: a corner at 319 ends at 319.8,
    // below 320.
    std::uniform_real_distribution<float> across(0.0f, extent - 1.0f);
    std::uniform_real_distribution<float> tall(0.8f, 3.0f);
    // Keeps each eye at least 1.5 units from the walls of its room, so no view starts inside one.
    std::uniform_real_distribution<float> inRoom(1.5f, kRoom - 1.5f);
    std::uniform_int_distribution<uint32_t> room(0, kGrid - 1);
    std::normal_distribution<float> g;
    for (uint32_t i = 0; i < objects; ++i) {
      SceneMeshDescription description;
      description.placed = true;
      description.boundsKind = SceneMeshBoundsKind::kBox;
      auto mesh = std::make_unique<CSceneMesh>(description);
      const Vec3 lo{across(random), 0.0f, across(random)};
      mesh->SetLocalBox(lo, {lo.x + 0.8f, tall(random), lo.z + 0.8f});
      objects_.push_back(std::move(mesh));
    }
    for (uint32_t i = 0; i < kViews; ++i) {
      // Room index times room size plus an offset within the room: room 3 with offset 4.2 gives
      // 34.2.
      const Vec3 eye{room(random) * kRoom + inRoom(random), 1.7f, room(random) * kRoom + inRoom(random)};
      // Two independent normal values give headings spread evenly around the circle; a tenth of
      // the third tilts the view only slightly.
      const Vec3 forward = Unit({g(random), 0.1f * g(random), g(random)});
      // Right is level and perpendicular to forward, and up is their cross product, already of
      // unit length. Forward {0, 0, 1} gives right {1, 0, 0} and up {0, 1, 0}.
      const Vec3 right = Unit({forward.z, 0.0f, -forward.x});
      const Vec3 up{forward.y * right.z - forward.z * right.y, forward.z * right.x - forward.x * right.z,
                    forward.x * right.y - forward.y * right.x};
      SliceView view;
      view.eye = eye;
      view.forward = forward;
      view.right = right;
      view.up = up;
      view.sizeX = 1.0f;
      view.sizeY = 0.6f;
      // Four cascades need five boundaries. Neighbours share one, so the slices meet without a
      // gap.
      float splits[kCascades + 1];
      ComputeCascadeSplits(splits, kCascades, 0.95f, kNear, kShadowDistance, 0.0f);
      for (uint32_t c = 0; c < kCascades; ++c) {
        // Stored view by view, nearest slice first, so index 6 is view 1, cascade 2.
        cascades_.push_back({FrustumSlice(view, splits[c], splits[c + 1]), eye});
      }
    }
  }
  // The objects go first, while the world and context still exist, and the data goes before the
  // type that destroys it.
  ~GridScene() {
    objects_.clear();
    if (data_ != nullptr) type_->Destroy(data_);
    GetRenderWorld().ReleaseWorldRef(ComputeNameHash(kWorldName));
    type_->Release();
    context_.reset();
    GetRenderCommandQueue().ReleaseProducer();
  }

  bool Loaded() const { return data_ != nullptr; }
  // Wraps after 64 x 4 = 256 cascades, so any running iteration number is a valid index.
  const Cascade& CascadeAt(uint32_t i) const { return cascades_[i % cascades_.size()]; }
  const std::vector<std::unique_ptr<CSceneMesh>>& Objects() const { return objects_; }

 private:
  std::unique_ptr<CScopedSceneContext> context_;
  CResourceType* type_ = nullptr;
  CWorldClientData* data_ = nullptr;
  std::vector<std::unique_ptr<CSceneMesh>> objects_;
  std::vector<Cascade> cascades_;
};

// Both benchmarks are charged for every object in the scene, however few they touch, which makes
// their rates comparable.
void Count(benchmark::State& state, uint32_t objects, uint64_t casters) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * objects);
  // A rate inverted is seconds per box: 1,000 iterations over 4,096 boxes in 4.096 ms give 1 ns.
  state.counters["time_per_box"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * objects,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["casters"] =
      static_cast<double>(casters) / static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
}

void BM_CascadeCasters(benchmark::State& state) {
  const auto objects = static_cast<uint32_t>(state.range(0));
  GridScene scene(objects);
  if (!scene.Loaded()) {
    state.SkipWithError("the grid did not load");
    return;
  }
  CVisibilityWalker walker(GetRenderWorld());
  VisibilityFrameLists lists;
  GatherViewSettings view;
  CountingSink sink;
  uint32_t next = 0;
  uint64_t casters = 0;
  for (auto _ : state) {
    const Cascade& cascade = scene.CascadeAt(next++);
    // The lists and sink are reused between iterations, so both must be reset here, or earlier
    // cascades would be counted again.
    lists.Clear();
    sink.count = 0;
    view.eye = cascade.eye;
    WalkCasterVolume(walker, cascade.slice, cascade.eye, kSun, kCasterExtrusion, lists);
    benchmark::DoNotOptimize(GatherShadowCasters(view, lists, {2, 2}, sink));
    casters += sink.count;
  }
  Count(state, objects, casters);
}

// Six float arrays (min x, y, z, max x, y, z), padded to a multiple of four.
struct BoxArrays {
  std::vector<float> v[6];
  void Add(const Vec3& lo, const Vec3& hi) {
    const float f[6] = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
    for (int i = 0; i < 6; ++i) v[i].push_back(f[i]);
  }
  // The SSE loop loads four boxes at a time, so an uneven count would read past the arrays. Five
  // boxes become eight; 4,096 need no padding.
  void Pad() {
    while (v[0].size() % 4 != 0) {
      for (int i = 0; i < 6; ++i) v[i].push_back(i < 3 ? 1e30f : -1e30f);  // inside out: never passes
    }
  }
};

// Copying the boxes into arrays is left out of the timing, while building each cascade's planes is
// part of it, as the volume walk is in the other benchmark.
void BM_BruteForceCasters(benchmark::State& state) {
  const auto objects = static_cast<uint32_t>(state.range(0));
  GridScene scene(objects);
  if (!scene.Loaded()) {
    state.SkipWithError("the grid did not load");
    return;
  }
  BoxArrays boxes;
  for (const auto& object : scene.Objects()) {
    // The minimum is at 0 to 2 and the maximum at 4 to 6; elements 3 and 7 are skipped.
    const float* b = object->GetBounds();
    boxes.Add({b[0], b[1], b[2]}, {b[4], b[5], b[6]});
  }
  boxes.Pad();
  const uint32_t padded = static_cast<uint32_t>(boxes.v[0].size());
  // Sized for every box passing, so the loop can write indices without a bounds check.
  std::vector<uint32_t> passing(padded);
  uint32_t next = 0;
  uint64_t casters = 0;
  for (auto _ : state) {
    const Cascade& cascade = scene.CascadeAt(next++);
    Vec4 corners[kBoxCorners];
    for (uint32_t k = 0; k < kBoxCorners; ++k) {
      corners[k] = {cascade.slice.corners[k].x, cascade.slice.corners[k].y, cascade.slice.corners[k].z, 1.0f};
    }
    PlaneRecord planes[kMaxBoxPlanes];
    const uint32_t planeCount =
        BuildShadowVolumePlanes(corners, cascade.slice.planes, kSun, kCasterExtrusion, planes);
    // Per plane: the arrays of the corner farthest along its normal, and its numbers splatted.
    struct Lane {
      const float* x;
      const float* y;
      const float* z;
      __m128 nx, ny, nz, d;
    };
    Lane lanes[kMaxBoxPlanes];
    for (uint32_t k = 0; k < planeCount; ++k) {
      const Vec4& p = planes[k].plane;
      // If even the farthest corner is not beyond the plane, the whole box is outside. The choice
      // depends only on the normal's signs, so it is made once per plane: {0.6, -0.8, 0} takes max
      // x, min y and max z. A box with x from 1 to 2 and y from 0 to 1 then gives 0.6 x 2 - 0.8 x
      // 0 = 1.2, and passes if w is below 1.2.
      lanes[k] = {boxes.v[p.x >= 0 ? 3 : 0].data(),
                  boxes.v[p.y >= 0 ? 4 : 1].data(),
                  boxes.v[p.z >= 0 ? 5 : 2].data(),
                  _mm_set1_ps(p.x),
                  _mm_set1_ps(p.y),
                  _mm_set1_ps(p.z),
                  _mm_set1_ps(p.w)};
    }
    uint32_t count = 0;
    for (uint32_t i = 0; i < padded; i += 4) {
      // Starts with all bits set, so each plane can only clear lanes; a box must pass every plane
      // to survive.
      __m128 inside = _mm_castsi128_ps(_mm_set1_epi32(-1));
      for (uint32_t k = 0; k < planeCount; ++k) {
        const Lane& l = lanes[k];
        const __m128 dot = _mm_add_ps(
            _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(l.x + i), l.nx), _mm_mul_ps(_mm_loadu_ps(l.y + i), l.ny)),
            _mm_mul_ps(_mm_loadu_ps(l.z + i), l.nz));
        // The plane's w is the threshold for the dot product, not a term added to it. The test is
        // strict, so a box just touching a plane is out.
        inside = _mm_and_ps(inside, _mm_cmpgt_ps(dot, l.d));
      }
      int mask = _mm_movemask_ps(inside);
      // Visits the set lanes from lowest to highest, clearing one each time. With i = 8, mask 1010
      // in binary writes indices 9 and 11.
      while (mask != 0) {
        const int bit = __builtin_ctz(static_cast<unsigned>(mask));
        passing[count++] = i + static_cast<uint32_t>(bit);
        mask &= mask - 1;
      }
    }
    casters += count;
    // Makes the index writes count as used, so the compiler cannot drop them.
    benchmark::DoNotOptimize(passing.data());
  }
  Count(state, objects, casters);
  // Six floats of four bytes per box; padding is not counted.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * objects * 24);
}

BENCHMARK(BM_CascadeCasters)->Arg(4096)->Arg(16384);
BENCHMARK(BM_BruteForceCasters)->Arg(4096)->Arg(16384);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
