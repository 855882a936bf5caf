// Placement against brute force: random sections cut by random planes, in two worlds read
// through the real reader, and random objects moved a thousand times. After every move the
// object's links are exactly the sections its bounds overlap by a plain test written here, each
// once, in the object list of its distance class; and once the pool has grown, moves allocate
// nothing (every malloc counted through the sanitizer's allocation hook).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

#include "tests/render/world/TestObjects.h"
#include "tests/render/world/WorldTestSupport.h"

// The sanitizer runtimes (ASan in dev, TSan) call these on every allocation and free.
extern "C" __attribute__((weak)) int __sanitizer_install_malloc_and_free_hooks(
    void (*mallocHook)(const volatile void*, size_t), void (*freeHook)(const volatile void*));

namespace qv {
namespace {

// The hook fires for every allocation in the process, so this flag limits the count to the stretch
// where a move runs. Both variables are atomic because the hook runs on whichever thread
// allocates.
std::atomic<bool> g_counting{false};
std::atomic<uint64_t> g_mallocs{0};

// Runs inside the allocator, so it must not allocate itself: it touches only the two atomics.
void CountMalloc(const volatile void*, size_t) {
  if (g_counting.load(std::memory_order_relaxed)) g_mallocs.fetch_add(1, std::memory_order_relaxed);
}
void IgnoreFree(const volatile void*) {}

// The hook is a weak symbol, so its address is null when no sanitizer runtime is linked, and it
// must be tested before the call. The static makes the installation happen once per process; later
// calls return the first result.
bool InstallMallocCounter() {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                                __sanitizer_install_malloc_and_free_hooks(&CountMalloc, &IgnoreFree) != 0;
  return installed;
}

// ---- The oracle: a section is its box cut by planes n·p - d >= 0.

struct PlainSection {
  Vec3 lo;
  Vec3 hi;
  std::vector<tools::WorldPlane> planes;
};

float Dot(const Vec3& n, const Vec3& p) { return n.x * p.x + n.y * p.y + n.z * p.z; }

// The comparisons are strict, so touching counts as overlap: a box ending at x = 2 overlaps a
// section starting at x = 2. Each plane is tested on its own, so a box near an edge where two
// planes meet can pass without reaching the cut shape. The links are compared for equality, so the
// oracle has to keep to this rule.
bool PlainBoxOverlaps(const PlainSection& s, const Aabb& b) {
  if (b.max.x < s.lo.x || b.min.x > s.hi.x) return false;
  if (b.max.y < s.lo.y || b.min.y > s.hi.y) return false;
  if (b.max.z < s.lo.z || b.min.z > s.hi.z) return false;
  for (const tools::WorldPlane& plane : s.planes) {
    // The corner of the object's box that lies farthest along the normal.
    const Vec3 far{plane.normal.x >= 0 ? b.max.x : b.min.x, plane.normal.y >= 0 ? b.max.y : b.min.y,
                   plane.normal.z >= 0 ? b.max.z : b.min.z};
    // If even the farthest corner is behind the plane, the whole box is. With normal (1,0,0),
    // distance 5 and a box spanning x 1 to 4, the corner gives 4 - 5 = -1 and the box is rejected.
    if (Dot(plane.normal, far) - plane.distance < 0) return false;
  }
  return true;
}

// Sums the squared distance from the centre to the section's box; an axis on which the centre lies
// within the box adds nothing. A centre 2 outside on x and 3 outside on y gives 4 + 9 = 13, so
// radius 3 (9) misses and radius 4 (16) overlaps.
bool PlainSphereOverlaps(const PlainSection& s, const Sphere& sphere) {
  float squared = 0;
  const float c[3] = {sphere.centre.x, sphere.centre.y, sphere.centre.z};
  const float lo[3] = {s.lo.x, s.lo.y, s.lo.z};
  const float hi[3] = {s.hi.x, s.hi.y, s.hi.z};
  for (int axis = 0; axis < 3; ++axis) {
    if (c[axis] < lo[axis]) squared += (lo[axis] - c[axis]) * (lo[axis] - c[axis]);
    if (c[axis] > hi[axis]) squared += (c[axis] - hi[axis]) * (c[axis] - hi[axis]);
  }
  if (squared > sphere.radius * sphere.radius) return false;
  for (const tools::WorldPlane& plane : s.planes) {
    // This is a distance only because the normals have unit length, which RandomWorld ensures by
    // taking them from UnitVector.
    if (Dot(plane.normal, sphere.centre) - plane.distance < -sphere.radius) return false;
  }
  return true;
}

// The limits are the squares of 1000 and 5000, and a value equal to a limit belongs to the higher
// list: 1000 squared gives list 1, 5000 squared gives list 2.
uint32_t PlainList(float largestSquaredDistance) {
  if (largestSquaredDistance < 1000000.0f) return 0;
  if (largestSquaredDistance < 25000000.0f) return 1;
  return 2;
}

// ---- Random content.

class Random {
 public:
  explicit Random(uint32_t seed) : engine_(seed) {}
  float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine_); }
  // The distribution includes both ends, hence n - 1. n must be at least 1, since 0 would wrap to
  // the full 32-bit range.
  uint32_t Below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(engine_); }
  Vec3 Point(float extent, float height) {
    return {Uniform(-extent, extent), Uniform(-height, height), Uniform(-extent, extent)};
  }
  // Three normal components favour no direction. Very short vectors are drawn again, so
  // normalizing never divides by a length near zero.
  Vec3 UnitVector() {
    std::normal_distribution<float> normal;
    Vec3 v{normal(engine_), normal(engine_), normal(engine_)};
    while (v.LengthSquared() < 1e-6f) v = {normal(engine_), normal(engine_), normal(engine_)};
    v.Normalize();
    return v;
  }

 private:
  std::mt19937 engine_;
};

// Sections of random boxes, about a third cut by one to three planes through a point of the box.
tools::WorldDescription RandomWorld(Random& random, uint32_t count, std::vector<PlainSection>& plain) {
  tools::WorldDescription world;
  world.leafSections = 3;
  for (uint32_t i = 0; i < count; ++i) {
    const Vec3 centre = random.Point(50, 20);
    const Vec3 half{random.Uniform(2, 20), random.Uniform(2, 10), random.Uniform(2, 20)};
    PlainSection section{centre - half, centre + half, {}};
    const uint32_t planes = random.Below(3) == 0 ? 1 + random.Below(3) : 0;
    for (uint32_t p = 0; p < planes; ++p) {
      const Vec3 through{random.Uniform(section.lo.x, section.hi.x), random.Uniform(section.lo.y, section.hi.y),
                         random.Uniform(section.lo.z, section.hi.z)};
      const Vec3 normal = random.UnitVector();
      // Taking the distance from a point of the box puts that point on the plane, so no single
      // plane can cut the whole box away. Normal (1,0,0) through x = 3 gives distance 3 and keeps
      // x >= 3.
      section.planes.push_back({normal, Dot(normal, through)});
    }
    tools::WorldSection written = test::SectionBox(section.lo, section.hi);
    written.planes = section.planes;
    world.sections.push_back(written);
    // Both lists grow together, so index i names the same section in the oracle and in the world
    // that is read back.
    plain.push_back(section);
  }
  return world;
}

// Owns one object, either a light or a mesh; object points to whichever is set. The shape and
// distance repeat what the object was last given, and the oracle works from them alone.
struct Mover {
  std::unique_ptr<test::TestLight> light;  // spheres
  std::unique_ptr<test::TestMesh> mesh;    // boxes
  CSceneObject* object = nullptr;
  bool box = false;
  Aabb boxShape;
  Sphere sphere;
  float largestSquaredDistance = kSceneUnlimited;
};

// A link as (world 0 or 1, section index).
using Link = std::tuple<uint32_t, uint32_t>;

class RenderWorldProperty : public test::WorldTest {
 protected:
  void SetUp() override {
    Random random(kSeed);
    for (uint32_t w = 0; w < 2; ++w) {
      const char* name = w == 0 ? "random_a" : "random_b";
      // The reference comes first, so the data becomes active as soon as it is loaded.
      GetRenderWorld().AddWorldRef(test::WorldId(name));
      data[w] = files.Load(RandomWorld(random, w == 0 ? 40 : 30, plain[w]), name);
      ASSERT_NE(data[w], nullptr);
    }
  }

  // The loops yield links in ascending order of world and section. Check relies on that for the
  // comparison with the sorted actual links and for its binary search.
  std::vector<Link> Expected(const Mover& mover) const {
    std::vector<Link> links;
    for (uint32_t w = 0; w < 2; ++w) {
      for (uint32_t i = 0; i < plain[w].size(); ++i) {
        const bool overlaps = mover.box ? PlainBoxOverlaps(plain[w][i], mover.boxShape)
                                        : PlainSphereOverlaps(plain[w][i], mover.sphere);
        if (overlaps) links.emplace_back(w, i);
      }
    }
    return links;
  }

  // Duplicates are kept, so an object linked twice into one section fails the comparison.
  std::vector<Link> Actual(const CSceneObject& object) const {
    std::vector<Link> links;
    for (const SectionRef& ref : test::LinksOf(object)) {
      EXPECT_TRUE(ref.data == data[0] || ref.data == data[1]);
      links.emplace_back(ref.data == data[0] ? 0 : 1, ref.index);
    }
    std::sort(links.begin(), links.end());
    return links;
  }

  void Check(const Mover& mover, uint32_t move) {
    const std::vector<Link> expected = Expected(mover);
    ASSERT_EQ(Actual(*mover.object), expected) << "after move " << move;
    // Each linked section holds the object once, in its distance class's list; no other does.
    const uint32_t list = PlainList(mover.largestSquaredDistance);
    for (uint32_t w = 0; w < 2; ++w) {
      for (uint32_t i = 0; i < plain[w].size(); ++i) {
        std::array<uint32_t, 3> want{};
        if (std::binary_search(expected.begin(), expected.end(), Link{w, i})) want[list] = 1;
        ASSERT_EQ(test::ListCounts({data[w], i}, *mover.object), want) << "section " << w << "/" << i
                                                                       << " after move " << move;
      }
    }
  }

  static constexpr uint32_t kSeed = 20261216;
  CWorldClientData* data[2] = {};
  std::vector<PlainSection> plain[2];
};

TEST_F(RenderWorldProperty, LinksEqualBruteForceAfterEveryMoveAndMovesStopAllocating) {
  constexpr uint32_t kObjects = 12;
  constexpr uint32_t kMoves = 1000;
  constexpr uint32_t kWarmUp = 200;
  // Squared, these fall into lists 0, 1, 1, 2 and 2; the negative one stands for no limit. 1000
  // and 5000 sit exactly on the class limits.
  const float distances[] = {50.0f, 1000.0f, 3000.0f, 5000.0f, -1.0f};
  const bool counted = InstallMallocCounter();

  Random random(kSeed + 1);
  std::vector<Mover> movers(kObjects);
  for (uint32_t i = 0; i < kObjects; ++i) {
    movers[i].box = i % 2 == 0;
    if (movers[i].box) {
      movers[i].mesh = std::make_unique<test::TestMesh>();
      movers[i].object = movers[i].mesh.get();
    } else {
      movers[i].light = std::make_unique<test::TestLight>();
      movers[i].object = movers[i].light.get();
    }
  }

  uint64_t allocationsAfterWarmUp = 0;
  for (uint32_t move = 0; move < kMoves; ++move) {
    Mover& mover = movers[random.Below(kObjects)];
    const bool newDistance = random.Below(10) == 0;
    const float distance = distances[random.Below(5)];
    if (mover.box) {
      // Sections reach at most 50 + 20 = 70 sideways and 20 + 10 = 30 in height, so centres drawn
      // from this range cover them all and can also land in empty space.
      const Vec3 centre = random.Point(70, 30);
      const Vec3 half{random.Uniform(0.1f, 15), random.Uniform(0.1f, 15), random.Uniform(0.1f, 15)};
      mover.boxShape = Aabb{centre - half, centre + half};
    } else {
      mover.sphere = Sphere{random.Point(70, 30), random.Uniform(0.1f, 15)};
    }
    if (newDistance) mover.largestSquaredDistance = distance < 0 ? kSceneUnlimited : distance * distance;

    // Counting is on only around the calls on the object. The vectors built by Check and the
    // test's own messages allocate too and must stay outside.
    g_mallocs.store(0);
    g_counting.store(true);
    if (newDistance) test::SetDistance(*mover.object, distance);
    if (mover.box) {
      mover.mesh->MoveTo(mover.boxShape);
    } else {
      mover.light->MoveTo(mover.sphere);
    }
    g_counting.store(false);
    if (move >= kWarmUp) allocationsAfterWarmUp += g_mallocs.load();

    Check(mover, move);
    // A fatal assertion inside Check leaves only Check, so the test has to stop itself here.
    if (HasFatalFailure()) return;
  }

  // The others stayed where they were put, and the pool holds exactly their nodes.
  uint32_t links = 0;
  for (const Mover& mover : movers) {
    Check(mover, kMoves);
    links += static_cast<uint32_t>(test::LinksOf(*mover.object).size());
  }
  // A node that a move failed to return would show up here even if every object's own links were
  // right.
  EXPECT_EQ(GetRenderWorld().GetLinkNodesInUse(), links);

  // Without the hook the count stays 0 and the expectation below would pass without proving
  // anything. The skip comes last so that the placement checks run in every build.
  if (!counted) GTEST_SKIP() << "no sanitizer allocation hook in this build: allocations not counted";
  EXPECT_EQ(allocationsAfterWarmUp, 0u) << "moves after the warm-up allocated";
}

}  // namespace
}  // namespace qv
