// One bubble update of 4 viewers and 3 categories of 4,096 objects each, against a baseline that
// computes the same distances over plain arrays and picks the same candidates with
// std::partial_sort.
//
// The scene is a steady state, so every iteration does the same work: in each category half the
// objects are in (all within reach, a quarter of them out of their band, so refreshes happen) and
// half are out and eligible, but the enter callback refuses them, so nothing moves.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "engine/world/bubble/BubbleCandidateSet.h"
#include "engine/world/bubble/BubbleMgrImpl.h"

namespace qv {
namespace {

constexpr uint32_t kCategories = 3;
constexpr uint32_t kObjectsPerCategory = 4096;
constexpr uint32_t kBudget = 4096;
constexpr uint32_t kMaxEnters = 256;
constexpr uint32_t kMaxLeaves = 256;
constexpr float kFar = std::numeric_limits<float>::max();

bool g_accept = true;
uint64_t g_calls = 0;  // keeps the callbacks from being optimised away

// While recording, each callback notes what it was told, so that the manager and the baseline
// can be shown to pick the same candidates (by distance: ties may pick different objects).
struct Call {
  char kind;
  float distance;
  bool operator<(const Call& other) const {
    return kind != other.kind ? kind < other.kind : distance < other.distance;
  }
  bool operator==(const Call&) const = default;
};
std::vector<Call>* g_record = nullptr;
void Note(char kind, float distance) {
  if (g_record != nullptr) g_record->push_back({kind, distance});
}

bool Enter(float distance, uint32_t value, float* nearBand, float* farBand) {
  ++g_calls;
  Note('e', distance);
  if (!g_accept) return false;
  // A quarter of the in-objects get a band they are always beyond.
  *nearBand = 0.0f;
  *farBand = value % 4 == 0 ? 1.0f : kFar;
  return true;
}
// Keeps the band: refreshed again.
void Refresh(float distance, uint32_t, float*, float*) {
  ++g_calls;
  Note('r', distance);
}
void Leave(uint32_t) {
  ++g_calls;
  Note('l', 0.0f);
}

struct Object {
  Sphere sphere;
  float nearBand = 0.0f;
  float farBand = kFar;
  uint32_t value = 0;
  bool inside = false;
};

struct Scene {
  Sphere viewers[4];
  std::vector<Object> objects[kCategories];
  CBubbleMgr mgr;
  std::vector<BubbleHandle> handles;

  Scene() {
    std::mt19937 rng(99);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    for (Sphere& v : viewers) v = {{uniform(-2000, 2000), 0, uniform(-2000, 2000)}, 0};
    handles.resize(kCategories * kObjectsPerCategory);
    for (uint32_t c = 0; c < kCategories; ++c) {
      mgr.AddCategory({c, kBudget, kMaxEnters, kMaxLeaves, &Enter, &Refresh, &Leave});
      for (uint32_t i = 0; i < kObjectsPerCategory; ++i) {
        Object o;
        o.sphere = {{uniform(-5000, 5000), uniform(-100, 100), uniform(-5000, 5000)}, 20000.0f};
        o.value = i;
        objects[c].push_back(o);
      }
    }
    // The first half enters (over several updates), then the second half is added and refused.
    auto add = [&](uint32_t first, uint32_t last) {
      for (uint32_t c = 0; c < kCategories; ++c)
        for (uint32_t i = first; i < last; ++i) {
          const Object& o = objects[c][i];
          mgr.AddObject(&handles[c * kObjectsPerCategory + i], c, o.sphere, o.value);
        }
    };
    add(0, kObjectsPerCategory / 2);
    for (uint32_t i = 0; i < kObjectsPerCategory / 2 / kMaxEnters + 1; ++i) mgr.Update(nullptr, 0, viewers, 4);
    add(kObjectsPerCategory / 2, kObjectsPerCategory);
    for (uint32_t c = 0; c < kCategories; ++c) {
      if (mgr.CountInside(c) != kObjectsPerCategory / 2) {
        std::fprintf(stderr, "bubble bench: the scene did not settle\n");
        std::abort();
      }
      for (uint32_t i = 0; i < kObjectsPerCategory / 2; ++i) {
        objects[c][i].inside = true;
        objects[c][i].farBand = i % 4 == 0 ? 1.0f : kFar;
      }
    }
    g_accept = false;
  }
};


// The baseline: the same distances and keys, candidates gathered into vectors and the best picked
// with std::partial_sort, then the same callbacks.
struct Baseline {
  std::vector<BubbleCandidate> leave, nearer, farther, enter;
  std::vector<uint32_t> movedOut;

  Baseline() {
    for (auto* v : {&leave, &nearer, &farther, &enter}) v->reserve(kObjectsPerCategory);
    movedOut.reserve(kObjectsPerCategory);
  }

  static void Best(std::vector<BubbleCandidate>& set, uint32_t n) {
    n = std::min<uint32_t>(n, static_cast<uint32_t>(set.size()));
    std::partial_sort(set.begin(), set.begin() + n, set.end(),
                      [](const BubbleCandidate& a, const BubbleCandidate& b) { return a.key > b.key; });
    set.resize(n);
  }

  void Update(std::vector<Object>& objects, const Sphere* viewers) {
    leave.clear();
    nearer.clear();
    farther.clear();
    enter.clear();
    uint32_t inCount = 0;
    for (Object& o : objects) {
      if (!o.inside) continue;
      ++inCount;
      const float d = NearestViewerSquaredDistance(o.sphere.centre, viewers, 4);
      const int32_t key = BubbleKeyOf(d);
      if (key <= kBubbleLeaveFloor) continue;
      auto* tag = reinterpret_cast<BubbleEntry*>(&o);
      if (o.sphere.radius * o.sphere.radius < d) leave.push_back({key, tag});
      else if (d < o.nearBand * o.nearBand) nearer.push_back({key, tag});
      else if (o.farBand * o.farBand < d) farther.push_back({key, tag});
    }
    const uint32_t a = std::min(inCount, kMaxLeaves);
    Best(leave, a);
    Best(nearer, a);
    Best(farther, a);
    for (auto* set : {&nearer, &farther})
      for (const BubbleCandidate& c : *set) {
        auto* o = reinterpret_cast<Object*>(c.entry);
        Refresh(static_cast<float>(c.key), o->value, &o->nearBand, &o->farBand);
      }
    for (const BubbleCandidate& c : leave) {
      auto* o = reinterpret_cast<Object*>(c.entry);
      o->inside = false;
      --inCount;
      Leave(o->value);
    }
    for (Object& o : objects) {
      if (o.inside) continue;
      const float d = NearestViewerSquaredDistance(o.sphere.centre, viewers, 4);
      if (!(d < o.sphere.radius * o.sphere.radius)) continue;
      const int32_t key = BubbleKeyOf(d);
      if (key > kBubbleEnterFloor) enter.push_back({key, reinterpret_cast<BubbleEntry*>(&o)});
    }
    Best(enter, std::min(kBudget - inCount, kMaxEnters));
    for (const BubbleCandidate& c : enter) {
      auto* o = reinterpret_cast<Object*>(c.entry);
      float nearBand = o->nearBand, farBand = o->farBand;
      if (Enter(static_cast<float>(c.key), o->value, &nearBand, &farBand)) o->inside = true;
    }
  }
};

// One update of each, recorded: the comparison is only fair while both do the same work.
void CheckSameCandidates(Scene& scene) {
  std::vector<Call> fromManager, fromBaseline;
  g_record = &fromManager;
  scene.mgr.Update(nullptr, 0, scene.viewers, 4);
  g_record = &fromBaseline;
  Baseline baseline;
  for (uint32_t c = 0; c < kCategories; ++c) baseline.Update(scene.objects[c], scene.viewers);
  g_record = nullptr;
  std::sort(fromManager.begin(), fromManager.end());
  std::sort(fromBaseline.begin(), fromBaseline.end());
  if (fromManager.empty() || fromManager != fromBaseline) {
    std::fprintf(stderr, "bubble bench: the manager and the baseline picked different candidates\n");
    std::abort();
  }
}

Scene& TheScene() {
  static Scene scene;
  static const bool checked = (CheckSameCandidates(scene), true);
  (void)checked;
  return scene;
}

void BM_BubbleMgrUpdate(benchmark::State& state) {
  Scene& scene = TheScene();
  for (auto _ : state) {
    scene.mgr.Update(nullptr, 0, scene.viewers, 4);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCategories * kObjectsPerCategory);
}
BENCHMARK(BM_BubbleMgrUpdate);

void BM_PartialSortBaseline(benchmark::State& state) {
  Scene& scene = TheScene();
  Baseline baseline;
  for (auto _ : state) {
    for (uint32_t c = 0; c < kCategories; ++c) baseline.Update(scene.objects[c], scene.viewers);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCategories * kObjectsPerCategory);
}
BENCHMARK(BM_PartialSortBaseline);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
