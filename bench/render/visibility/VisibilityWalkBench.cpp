// The visibility walk on a 32 x 32 grid of rooms (1,024 sections of 10 x 4 x 10 units with a door
// in every shared wall, read through the "wldclnt" reader) holding 4,096 box objects, against a
// brute-force frustum test of every box:
//   BM_Walk: one view per iteration, the next of 64 precomputed random views (eye in a room,
//     level-ish direction, 45 degree half angle, far 300): FindEyeSection through the portals,
//     listing sections, room parts and objects.
//   BM_BruteForceFrustum: the same views, every section box and object box (24 bytes each, kept
//     as six float arrays) tested four at a time with SSE against the six view planes, the indices
//     passing written to an array.
// Both count every box of the scene as processed ("items_per_second"); "ns_per_box" is its
// inverse ("time_per_box", shown in ns). BM_BruteForceFrustum's "bytes_per_second" (24 per box) compares with memory bandwidth.
#include <benchmark/benchmark.h>
#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/core/string/NameHash.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/scene/SceneContext.h"
#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/scene/SceneMesh.h"
#include "engine/render/visibility/VisibilityWalker.h"
#include "engine/render/world/RenderWorld.h"
#include "engine/render/worldclient/WorldClientData.h"
#include "engine/resource/core/ResourceType.h"
#include "tools/worldbuild/WorldGenerators.h"

namespace qv {
namespace {

constexpr uint32_t kGrid = 32;
constexpr float kRoom = 10.0f;
constexpr uint32_t kObjects = 4096;
constexpr uint32_t kViews = 64;
constexpr float kFar = 300.0f;
constexpr char kWorldName[] = "worlds\\bench\\visgrid.wldclnt";

struct View {
  Vec3 eye;
  Vec3 dir;
  std::vector<Vec4> planes;  // four sides, near, far; each keeps n·p - d > 0
};

float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(const Vec3& a, const Vec3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec3 Unit(const Vec3& v) {
  const float l = std::sqrt(Dot(v, v));
  return {v.x / l, v.y / l, v.z / l};
}

View MakeView(const Vec3& eye, const Vec3& dir) {
  View view{eye, Unit(dir), {}};
  const Vec3 f = view.dir;
  const Vec3 r = Unit(Cross(f, {0, 1, 0}));
  const Vec3 u = Cross(r, f);
  const float c = std::cos(0.785398f);
  const float s = std::sin(0.785398f);
  for (const Vec3& side : {r, -r, u, -u}) {
    const Vec3 n = Unit({f.x * s + side.x * c, f.y * s + side.y * c, f.z * s + side.z * c});
    view.planes.push_back({n.x, n.y, n.z, Dot(n, eye)});
  }
  view.planes.push_back({f.x, f.y, f.z, Dot(f, eye)});
  view.planes.push_back({-f.x, -f.y, -f.z, -(Dot(f, eye) + kFar)});
  return view;
}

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
    std::mt19937 random(46);
    const float extent = kRoom * kGrid;
    std::uniform_real_distribution<float> across(0.0f, extent - 1.0f);
    std::uniform_real_distribution<float> inRoom(1.5f, kRoom - 1.5f);
    std::uniform_int_distribution<uint32_t> room(0, kGrid - 1);
    std::normal_distribution<float> g;
    for (uint32_t i = 0; i < kObjects; ++i) {
      SceneMeshDescription description;
      description.placed = true;
      description.boundsKind = SceneMeshBoundsKind::kBox;
      auto mesh = std::make_unique<CSceneMesh>(description);
      const Vec3 lo{across(random), 0.0f, across(random)};
      mesh->SetLocalBox(lo, {lo.x + 0.8f, 1.0f, lo.z + 0.8f});
      objects_.push_back(std::move(mesh));
    }
    for (uint32_t i = 0; i < kViews; ++i) {
      const Vec3 eye{room(random) * kRoom + inRoom(random), 1.7f, room(random) * kRoom + inRoom(random)};
      views_.push_back(MakeView(eye, {g(random), 0.1f * g(random), g(random)}));
    }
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
  const View& ViewAt(uint32_t i) const { return views_[i % kViews]; }
  const std::vector<std::unique_ptr<CSceneMesh>>& Objects() const { return objects_; }

 private:
  std::unique_ptr<CScopedSceneContext> context_;
  CResourceType* type_ = nullptr;
  CWorldClientData* data_ = nullptr;
  std::vector<std::unique_ptr<CSceneMesh>> objects_;
  std::vector<View> views_;
};

void Count(benchmark::State& state, uint32_t boxes) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * boxes);
  state.counters["time_per_box"] = benchmark::Counter(static_cast<double>(state.iterations()) * boxes,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Walk(benchmark::State& state) {
  GridScene scene;
  if (!scene.Loaded()) {
    state.SkipWithError("the grid did not load");
    return;
  }
  CVisibilityWalker walker(GetRenderWorld());
  VisibilityFrameLists lists;
  uint32_t next = 0;
  uint64_t sections = 0;
  uint64_t objects = 0;
  for (auto _ : state) {
    const View& view = scene.ViewAt(next++);
    lists.Clear();
    walker.FindEyeSection(ViewVolume::InitView(view.eye, view.dir, kFar), static_cast<uint32_t>(view.planes.size()),
                          view.planes.data(), lists.Targets(), &lists.occluders, WalkMode::kNormal);
    sections += lists.sections.size();
    objects += lists.objects.size();
    benchmark::DoNotOptimize(lists.objects.data());
  }
  const uint32_t boxes = scene.Data().GetSectionCount() + kObjects;
  Count(state, boxes);
  const double views = static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
  state.counters["sections_listed"] = static_cast<double>(sections) / views;
  state.counters["objects_listed"] = static_cast<double>(objects) / views;
}

// Six float arrays (min x, y, z, max x, y, z), padded to a multiple of four.
struct BoxArrays {
  std::vector<float> v[6];
  uint32_t count = 0;
  void Add(const Vec3& lo, const Vec3& hi) {
    const float f[6] = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
    for (int i = 0; i < 6; ++i) v[i].push_back(f[i]);
    ++count;
  }
  void Pad() {
    while (v[0].size() % 4 != 0) {
      for (int i = 0; i < 6; ++i) v[i].push_back(i < 3 ? 1e30f : -1e30f);  // inside out: never passes
    }
  }
};

void BM_BruteForceFrustum(benchmark::State& state) {
  GridScene scene;
  if (!scene.Loaded()) {
    state.SkipWithError("the grid did not load");
    return;
  }
  BoxArrays boxes;
  CWorldClientData& data = scene.Data();
  for (uint32_t i = 0; i < data.GetSectionCount(); ++i) {
    boxes.Add(data.GetSection(i).boundsMin, data.GetSection(i).boundsMax);
  }
  for (const auto& object : scene.Objects()) {
    const float* b = object->GetBounds();
    boxes.Add({b[0], b[1], b[2]}, {b[4], b[5], b[6]});
  }
  boxes.Pad();
  const uint32_t padded = static_cast<uint32_t>(boxes.v[0].size());
  std::vector<uint32_t> visible(padded);
  uint32_t next = 0;
  uint64_t passed = 0;
  for (auto _ : state) {
    const View& view = scene.ViewAt(next++);
    // Per plane: the arrays of the corner farthest along its normal, and its numbers splatted.
    struct Lane {
      const float* x;
      const float* y;
      const float* z;
      __m128 nx, ny, nz, d;
    };
    Lane lanes[6];
    for (int k = 0; k < 6; ++k) {
      const Vec4& p = view.planes[k];
      lanes[k] = {boxes.v[p.x >= 0 ? 3 : 0].data(), boxes.v[p.y >= 0 ? 4 : 1].data(),
                  boxes.v[p.z >= 0 ? 5 : 2].data(), _mm_set1_ps(p.x), _mm_set1_ps(p.y), _mm_set1_ps(p.z),
                  _mm_set1_ps(p.w)};
    }
    uint32_t count = 0;
    for (uint32_t i = 0; i < padded; i += 4) {
      __m128 inside = _mm_castsi128_ps(_mm_set1_epi32(-1));
      for (const Lane& l : lanes) {
        const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(l.x + i), l.nx),
                                                 _mm_mul_ps(_mm_loadu_ps(l.y + i), l.ny)),
                                      _mm_mul_ps(_mm_loadu_ps(l.z + i), l.nz));
        inside = _mm_and_ps(inside, _mm_cmpgt_ps(dot, l.d));
      }
      int mask = _mm_movemask_ps(inside);
      while (mask != 0) {
        const int bit = __builtin_ctz(static_cast<unsigned>(mask));
        visible[count++] = i + static_cast<uint32_t>(bit);
        mask &= mask - 1;
      }
    }
    passed += count;
    benchmark::DoNotOptimize(visible.data());
  }
  Count(state, boxes.count);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * boxes.count * 24);
  state.counters["boxes_passing"] =
      static_cast<double>(passed) / static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
}

BENCHMARK(BM_Walk);
BENCHMARK(BM_BruteForceFrustum);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
