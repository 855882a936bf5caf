// The quadtree against Bullet's dynamic AABB tree on the same 10,000 objects: box queries, sphere
// queries (the peer has none: its box query plus a sphere test), segment walks (the peer's ray test
// reports exact box hits, the walk whole cells) and the cost of moving an object.
#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "engine/world/object/EngineObject.h"
#include "engine/world/quadtree/QuadTree.h"

namespace qv {
namespace {

// With double scalars Bullet would do wider arithmetic on larger nodes than the engine's float
// boxes, and the times would not compare like with like.
static_assert(sizeof(btScalar) == 4, "Bullet must be the float build");

constexpr int kObjects = 10000;
// Queries are drawn in advance and reused in a cycle, which keeps random number generation out of
// the timed loops.
constexpr int kQueries = 1024;

// Both trees over one set of objects, plus the prepared queries. leaves[i] is the Bullet node of
// objects[i], and each query vector is indexed by the same query number.
struct Scene {
  std::unique_ptr<CEngineObject[]> objects;
  std::vector<btDbvtNode*> leaves;
  std::vector<Vec3> boxMin, boxMax, centres, segFrom, segTo, longFrom, longTo;
  std::vector<float> radii;
  float sphereMargin = 0.0f;  // how far any object's sphere reaches past its box
  btDbvt peer;
  CQuadTree tree;  // after the objects

  static btDbvtVolume Volume(const Aabb& b) {
    return btDbvtVolume::FromMM(btVector3(b.min.x, b.min.y, b.min.z), btVector3(b.max.x, b.max.y, b.max.z));
  }

  // Objects and queries spread over `extent` around the origin on x and z.
  explicit Scene(float extent) {
    // The fixed seed makes the scene repeatable. The draws sit in braced lists, which are
    // evaluated left to right, so their order is fixed too.
    std::mt19937 rng(12345);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    objects = std::make_unique<CEngineObject[]>(kObjects);
    tree.Build(50000.0f, 6);
    for (int i = 0; i < kObjects; ++i) {
      CEngineObject& o = objects[i];
      o.SetPosition({uniform(-extent, extent), uniform(-1000, 1000), uniform(-extent, extent)});
      // One object in a hundred may be far wider, so both trees also hold objects that span a lot
      // of ground.
      const bool big = i % 100 == 0;
      o.ApplyExtents(
          {uniform(1, big ? 5000.0f : 300.0f), uniform(1, 200), uniform(1, big ? 5000.0f : 300.0f)});
      const Vec3& h = o.GetHalfExtents();
      // With a radius of 130 and half extents of 50 on x and 120 on z, this gives 80, the larger
      // overhang of the two. The maximum over all objects is kept because one margin serves every
      // query.
      sphereMargin = std::max(sphereMargin, o.GetBoundingRadius() - std::min(h.x, h.z));
      tree.Insert(&o);
      leaves.push_back(peer.insert(Volume(o.GetBounds()), &o));
    }
    for (int q = 0; q < kQueries; ++q) {
      const Vec3 c{uniform(-extent, extent), uniform(-500, 500), uniform(-extent, extent)};
      // Serves as both the box's half width and the sphere's radius, so box query q and sphere
      // query q cover the same ground. The box's height is fixed at 500 either way.
      const float half = uniform(100, 3000);
      boxMin.push_back({c.x - half, c.y - 500, c.z - half});
      boxMax.push_back({c.x + half, c.y + 500, c.z + half});
      centres.push_back(c);
      radii.push_back(half);
      segFrom.push_back({c.x, 0, c.z});
      segTo.push_back({c.x + uniform(-3000, 3000), 0, c.z + uniform(-3000, 3000)});
      longFrom.push_back({c.x, 0, c.z});
      // Up to 100,000 on each axis, so a long segment can measure about 141,000 on the diagonal.
      // Both kinds of segment lie flat at y 0.
      longTo.push_back({c.x + uniform(-100000, 100000), 0, c.z + uniform(-100000, 100000)});
    }
  }
};

// Scene 0: the whole world box (nine periods folded onto the tree); scene 1: one period's width
// around the origin.
Scene& GetScene(int64_t which) {
  // Both scenes are built on the first call, whichever is asked for. The benchmarks make that call
  // before their timed loop, so building is not measured.
  static Scene wide(450000.0f);
  static Scene compact(50000.0f);
  return which == 0 ? wide : compact;
}

// The untyped pointer must be the address of an int64_t, as the callers' found is.
void Count(CEngineObject*, void* n) { ++*static_cast<int64_t*>(n); }

// Takes the leaves from both collideTV and rayTestInternal. The count is never reset between
// queries; the callers divide the sum by the number of queries.
struct CountLeaves : btDbvt::ICollide {
  int64_t n = 0;
  void Process(const btDbvtNode*) override { ++n; }
};

// The centre and radius must be set before each query, while the count runs on.
struct CountSphere : btDbvt::ICollide {
  int64_t n = 0;
  Vec3 c;
  float r = 0;
  void Process(const btDbvtNode* leaf) override {
    const auto* o = static_cast<const CEngineObject*>(leaf->data);
    const Vec3& p = o->GetPosition();
    const float dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
    const float reach = r + o->GetBoundingRadius();
    // Compares squares to avoid a root, and touching counts: a radius of 100 against an object's
    // 20 accepts squared distances up to 14,400.
    if (dx * dx + dy * dy + dz * dz <= reach * reach) ++n;
  }
};

void BM_Box_QuadTree(benchmark::State& state) {
  Scene& s = GetScene(state.range(0));
  int64_t found = 0, queries = 0;
  for (auto _ : state) {
    const int q = static_cast<int>(queries++ % kQueries);
    s.tree.QueryBox(s.boxMin[q], s.boxMax[q], &Count, &found);
  }
  // The average found is shown beside the time, so a difference in speed can be read against a
  // difference in the answers.
  state.counters["found/query"] = static_cast<double>(found) / static_cast<double>(queries);
}
BENCHMARK(BM_Box_QuadTree)->Arg(0)->Arg(1);

void BM_Box_Dbvt(benchmark::State& state) {
  Scene& s = GetScene(state.range(0));
  CountLeaves policy;
  int64_t queries = 0;
  for (auto _ : state) {
    const int q = static_cast<int>(queries++ % kQueries);
    const Aabb box{s.boxMin[q], s.boxMax[q]};
    s.peer.collideTV(s.peer.m_root, Scene::Volume(box), policy);
  }
  state.counters["found/query"] = static_cast<double>(policy.n) / static_cast<double>(queries);
}
BENCHMARK(BM_Box_Dbvt)->Arg(0)->Arg(1);

void BM_Sphere_QuadTree(benchmark::State& state) {
  Scene& s = GetScene(state.range(0));
  int64_t found = 0, queries = 0;
  for (auto _ : state) {
    const int q = static_cast<int>(queries++ % kQueries);
    s.tree.QuerySphere(s.centres[q], s.radii[q], &Count, &found);
  }
  state.counters["found/query"] = static_cast<double>(found) / static_cast<double>(queries);
}
BENCHMARK(BM_Sphere_QuadTree)->Arg(0)->Arg(1);

void BM_Sphere_Dbvt(benchmark::State& state) {
  Scene& s = GetScene(state.range(0));
  CountSphere policy;
  int64_t queries = 0;
  for (auto _ : state) {
    const int q = static_cast<int>(queries++ % kQueries);
    policy.c = s.centres[q];
    policy.r = s.radii[q];
    const Vec3& c = s.centres[q];
    const float r = s.radii[q];
    // Bullet has no sphere query: its box query over the sphere's box plus the same sphere test.
    const btDbvtVolume v = btDbvtVolume::FromCR(btVector3(c.x, c.y, c.z), r + s.sphereMargin);
    // The widened box lets in leaves whose objects lie outside the sphere; the policy's own test
    // drops them.
    s.peer.collideTV(s.peer.m_root, v, policy);
  }
  state.counters["found/query"] = static_cast<double>(policy.n) / static_cast<double>(queries);
}
BENCHMARK(BM_Sphere_Dbvt)->Arg(0)->Arg(1);

// The end points must come from the scene that the first argument selects, because the tree walked
// here is looked up from that argument.
void WalkBench(benchmark::State& state, const std::vector<Vec3>& from, const std::vector<Vec3>& to) {
  Scene& s = GetScene(state.range(0));
  int64_t found = 0, queries = 0;
  for (auto _ : state) {
    const int q = static_cast<int>(queries++ % kQueries);
    s.tree.WalkSegment(from[q], to[q], &Count, &found);
  }
  state.counters["reported/walk"] = static_cast<double>(found) / static_cast<double>(queries);
}

void RayBench(benchmark::State& state, const std::vector<Vec3>& from, const std::vector<Vec3>& to) {
  Scene& s = GetScene(state.range(0));
  CountLeaves policy;
  btAlignedObjectArray<const btDbvtNode*> stack;
  // Kept outside the loop so that every ray reuses the same storage.
  stack.resize(128);
  int64_t queries = 0;
  for (auto _ : state) {
    const int q = static_cast<int>(queries++ % kQueries);
    const btVector3 a(from[q].x, from[q].y, from[q].z);
    const btVector3 b(to[q].x, to[q].y, to[q].z);
    btVector3 dir = b - a;
    const btScalar length = dir.length();
    // With a unit direction, the length passed below is the ray's far limit in world units.
    dir /= length;
    // The box test multiplies by these inverses; a zero component gets a huge value instead of a
    // division by zero. These segments are flat, so y always takes that path: (0.6, 0, 0.8) gives
    // about 1.67, the large value and 1.25.
    const btVector3 inv(dir[0] == 0 ? BT_LARGE_FLOAT : 1 / dir[0], dir[1] == 0 ? BT_LARGE_FLOAT : 1 / dir[1],
                        dir[2] == 0 ? BT_LARGE_FLOAT : 1 / dir[2]);
    // 1 where the ray runs towards the negative side, which tells the box test which face is met
    // first.
    unsigned signs[3] = {inv[0] < 0, inv[1] < 0, inv[2] < 0};
    // The two zero vectors would widen each box for a thick ray; left at zero, they test a bare
    // line.
    s.peer.rayTestInternal(s.peer.m_root, a, b, inv, signs, length, btVector3(0, 0, 0), btVector3(0, 0, 0),
                           stack, policy);
  }
  state.counters["reported/walk"] = static_cast<double>(policy.n) / static_cast<double>(queries);
}

void BM_ShortSegment_QuadTree(benchmark::State& state) {
  WalkBench(state, GetScene(state.range(0)).segFrom, GetScene(state.range(0)).segTo);
}
void BM_ShortSegment_Dbvt(benchmark::State& state) {
  RayBench(state, GetScene(state.range(0)).segFrom, GetScene(state.range(0)).segTo);
}
void BM_LongSegment_QuadTree(benchmark::State& state) {
  WalkBench(state, GetScene(state.range(0)).longFrom, GetScene(state.range(0)).longTo);
}
void BM_LongSegment_Dbvt(benchmark::State& state) {
  RayBench(state, GetScene(state.range(0)).longFrom, GetScene(state.range(0)).longTo);
}
BENCHMARK(BM_ShortSegment_QuadTree)->Arg(0)->Arg(1);
BENCHMARK(BM_ShortSegment_Dbvt)->Arg(0)->Arg(1);
BENCHMARK(BM_LongSegment_QuadTree)->Arg(0)->Arg(1);
BENCHMARK(BM_LongSegment_Dbvt)->Arg(0)->Arg(1);

// Moving one object a little (second arg 0) or across the period (1) and re-inserting it.
void BM_Move_QuadTree(benchmark::State& state) {
  Scene& s = GetScene(state.range(0));
  const float step = state.range(1) == 0 ? 7.0f : 100003.0f;
  int64_t i = 0;
  float sign = 1.0f;
  for (auto _ : state) {
    CEngineObject& o = s.objects[i % kObjects];
    const Vec3& p = o.GetPosition();
    o.SetPosition({p.x + sign * step, p.y, p.z + sign * step});
    s.tree.Insert(&o);
    // The direction flips after each full round of 10,000 objects, so they do not drift: an x of
    // 50 becomes 57 in one round and 50 again in the next.
    if (++i % kObjects == 0) sign = -sign;
  }
}
// Four runs: each scene with each step. They shift the shared objects and update only one of the
// trees, so they belong after the query benchmarks, which the library runs first by order of
// registration.
BENCHMARK(BM_Move_QuadTree)->ArgsProduct({{0, 1}, {0, 1}});

void BM_Move_Dbvt(benchmark::State& state) {
  Scene& s = GetScene(state.range(0));
  const float step = state.range(1) == 0 ? 7.0f : 100003.0f;
  int64_t i = 0;
  float sign = 1.0f;
  for (auto _ : state) {
    const int k = static_cast<int>(i % kObjects);
    CEngineObject& o = s.objects[k];
    const Vec3& p = o.GetPosition();
    o.SetPosition({p.x + sign * step, p.y, p.z + sign * step});
    btDbvtVolume v = Scene::Volume(o.GetBounds());
    // Takes the leaf out and puts it back with the new box. The node itself is kept, so the stored
    // leaf pointers stay valid.
    s.peer.update(s.leaves[static_cast<size_t>(k)], v);
    if (++i % kObjects == 0) sign = -sign;
  }
}
BENCHMARK(BM_Move_Dbvt)->ArgsProduct({{0, 1}, {0, 1}});

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
