// The section tree's queries against brute force: random sections (boxes cut by random inward
// planes), trees built by median splits with leaves of random sizes, random boxes (also with a
// half-space refusing subtrees), spheres and points. The overlap rules are written here from their
// definitions, sharing nothing with the engine's tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "tests/render/worldclient/WorldClientTestSupport.h"
#include "tools/worldbuild/WorldWriter.h"

namespace qv {
namespace {

using test::LoadWorldClient;
using test::WorldClientPtr;
using tools::WorldDescription;
using tools::WorldSection;

float Along(const tools::WorldPlane& plane, const Vec3& p) {
  return plane.normal.x * p.x + plane.normal.y * p.y + plane.normal.z * p.z - plane.distance;
}

// A box reaches a section when the boxes meet and no plane has all eight corners behind it.
bool BruteBox(const WorldSection& s, const Aabb& box) {
  if (box.max.x < s.boundsMin.x || box.min.x > s.boundsMax.x) return false;
  if (box.max.y < s.boundsMin.y || box.min.y > s.boundsMax.y) return false;
  if (box.max.z < s.boundsMin.z || box.min.z > s.boundsMax.z) return false;
  for (const tools::WorldPlane& plane : s.planes) {
    bool anyInside = false;
    for (int k = 0; k < 8; ++k) {
      const Vec3 corner{(k & 1) ? box.max.x : box.min.x, (k & 2) ? box.max.y : box.min.y,
                        (k & 4) ? box.max.z : box.min.z};
      if (Along(plane, corner) >= 0.0f) anyInside = true;
    }
    if (!anyInside) return false;
  }
  return true;
}

// A sphere reaches a section when its centre is within r of the box (the nearest point of the
// box) and at most r behind each plane.
bool BruteSphere(const WorldSection& s, const Sphere& sphere) {
  const Vec3& c = sphere.centre;
  const Vec3 nearest{std::clamp(c.x, s.boundsMin.x, s.boundsMax.x),
                     std::clamp(c.y, s.boundsMin.y, s.boundsMax.y),
                     std::clamp(c.z, s.boundsMin.z, s.boundsMax.z)};
  if ((nearest - c).LengthSquared() > sphere.radius * sphere.radius) return false;
  for (const tools::WorldPlane& plane : s.planes) {
    if (Along(plane, c) < -sphere.radius) return false;
  }
  return true;
}

bool BrutePoint(const WorldSection& s, const Vec3& p) {
  if (p.x < s.boundsMin.x || p.x > s.boundsMax.x || p.y < s.boundsMin.y || p.y > s.boundsMax.y ||
      p.z < s.boundsMin.z || p.z > s.boundsMax.z) {
    return false;
  }
  for (const tools::WorldPlane& plane : s.planes) {
    if (Along(plane, p) < 0.0f) return false;
  }
  return true;
}

std::vector<uint32_t> Collect(CWorldClientData& data, const Aabb* box, const Sphere* sphere) {
  std::vector<uint32_t> found;
  auto add = [](CWorldClientData&, uint32_t section, void* user) {
    static_cast<std::vector<uint32_t>*>(user)->push_back(section);
  };
  if (box != nullptr) data.QueryBox(*box, add, &found);
  if (sphere != nullptr) data.QuerySphere(*sphere, add, &found);
  return found;
}

std::set<uint32_t> Unique(const std::vector<uint32_t>& found) {
  std::set<uint32_t> unique(found.begin(), found.end());
  EXPECT_EQ(unique.size(), found.size()) << "a section was reported twice";
  return unique;
}

// Refuses a box whose every point has normal·p <= limit.
struct HalfSpace {
  Vec3 normal;
  float limit;
  static bool Refuses(const Vec3& min, const Vec3& max, void* user) {
    const HalfSpace& h = *static_cast<const HalfSpace*>(user);
    const float x = h.normal.x >= 0.0f ? max.x : min.x;
    const float y = h.normal.y >= 0.0f ? max.y : min.y;
    const float z = h.normal.z >= 0.0f ? max.z : min.z;
    return h.normal.x * x + h.normal.y * y + h.normal.z * z <= h.limit;
  }
};

class RandomWorlds {
 public:
  explicit RandomWorlds(uint32_t seed) : random_(seed) {}

  float Uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(random_); }
  uint32_t Below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random_); }

  Vec3 Point(float reach) { return {Uniform(-reach, reach), Uniform(-reach, reach), Uniform(-reach, reach)}; }

  WorldSection Section() {
    WorldSection section;
    section.boundsMin = Point(100.0f);
    section.boundsMax =
        section.boundsMin + Vec3{Uniform(0.5f, 40.0f), Uniform(0.5f, 40.0f), Uniform(0.5f, 40.0f)};
    const uint32_t planes = Below(4);
    for (uint32_t i = 0; i < planes; ++i) {
      Vec3 normal = Point(1.0f);
      if (normal.LengthSquared() < 1e-4f) normal = {0, 1, 0};
      normal.Normalize();
      // Through a point inside the box, so the plane cuts it.
      const Vec3 lo = section.boundsMin;
      const Vec3 hi = section.boundsMax;
      const Vec3 through{Uniform(lo.x, hi.x), Uniform(lo.y, hi.y), Uniform(lo.z, hi.z)};
      section.planes.push_back({normal, normal.x * through.x + normal.y * through.y + normal.z * through.z});
    }
    return section;
  }

 private:
  std::mt19937 random_;
};

TEST(WorldClientQuery, BoxSphereAndPointQueriesEqualBruteForceOverRandomTrees) {
  RandomWorlds random(20260101);
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    WorldDescription world;
    const uint32_t count = 1 + random.Below(60);
    for (uint32_t i = 0; i < count; ++i) world.sections.push_back(random.Section());
    world.leafSections = 1 + random.Below(5);
    WorldClientPtr data = LoadWorldClient(tools::WriteWorld(world));
    ASSERT_NE(nullptr, data);

    for (int q = 0; q < 60; ++q) {
      const Vec3 corner = random.Point(130.0f);
      const Aabb box{corner,
                     corner + Vec3{random.Uniform(0, 50), random.Uniform(0, 50), random.Uniform(0, 50)}};
      std::set<uint32_t> expected;
      for (uint32_t s = 0; s < count; ++s) {
        if (BruteBox(world.sections[s], box)) expected.insert(s);
      }
      const std::vector<uint32_t> plain = Collect(*data, &box, nullptr);
      EXPECT_EQ(expected, Unique(plain));

      // With a half-space refusing boxes: the sections left out are refused ones; the rest come in
      // the plain query's order.
      HalfSpace half{random.Point(1.0f), random.Uniform(-150.0f, 150.0f)};
      std::vector<uint32_t> kept;
      data->QueryBox(
          box, &HalfSpace::Refuses, &half,
          [](CWorldClientData&, uint32_t section, void* user) {
            static_cast<std::vector<uint32_t>*>(user)->push_back(section);
          },
          &kept);
      auto at = plain.begin();
      for (const uint32_t section : kept) {
        at = std::find(at, plain.end(), section);
        ASSERT_NE(at, plain.end()) << "section " << section << " is not the plain query's, or out of order";
      }
      for (const uint32_t section : plain) {
        const WorldSection& s = world.sections[section];
        if (!half.Refuses(s.boundsMin, s.boundsMax, &half)) {
          EXPECT_EQ(1, std::count(kept.begin(), kept.end(), section)) << "section " << section;
        }
      }

      const Sphere sphere{random.Point(130.0f), random.Uniform(0, 30)};
      expected.clear();
      for (uint32_t s = 0; s < count; ++s) {
        if (BruteSphere(world.sections[s], sphere)) expected.insert(s);
      }
      EXPECT_EQ(expected, Unique(Collect(*data, nullptr, &sphere)));

      // A point in a random section's box (often inside something), or anywhere.
      const WorldSection& near = world.sections[random.Below(count)];
      const Vec3 point = q % 2 == 0 ? Vec3{random.Uniform(near.boundsMin.x, near.boundsMax.x),
                                           random.Uniform(near.boundsMin.y, near.boundsMax.y),
                                           random.Uniform(near.boundsMin.z, near.boundsMax.z)}
                                    : random.Point(130.0f);
      expected.clear();
      for (uint32_t s = 0; s < count; ++s) {
        if (BrutePoint(world.sections[s], point)) expected.insert(s);
      }
      const uint32_t found = data->FindSectionAt(point);
      if (expected.empty()) {
        EXPECT_EQ(kNoIndex, found);
      } else {
        EXPECT_EQ(1u, expected.count(found)) << "found " << found;
      }
    }
  }
}

TEST(WorldClientQuery, OneLeafTreeTestsEverySection) {
  // Three rooms in a row in a single leaf: the answers come from testing each section.
  WorldDescription world;
  for (int i = 0; i < 3; ++i) {
    WorldSection section;
    section.boundsMin = {10.0f * i, 0, 0};
    section.boundsMax = {10.0f * i + 10.0f, 4, 10};
    world.sections.push_back(section);
  }
  // Room 2 is cut by a plane keeping x + z >= 25.
  world.sections[2].planes.push_back({{0.70710678f, 0, 0.70710678f}, 25.0f * 0.70710678f});
  world.leafSections = 10;
  WorldClientPtr data = LoadWorldClient(tools::WriteWorld(world));
  ASSERT_NE(nullptr, data);
  ASSERT_EQ(1u, data->GetTreeNodeCount());
  EXPECT_GE(data->GetTreeNode(0).axis, 3u);

  const Aabb spanning{{5, 1, 1}, {21, 2, 2}};  // reaches rooms 0 and 1; room 2 only behind its plane
  EXPECT_EQ((std::set<uint32_t>{0, 1}), Unique(Collect(*data, &spanning, nullptr)));
  const Aabb deep{{5, 1, 1}, {24, 2, 9}};
  EXPECT_EQ((std::set<uint32_t>{0, 1, 2}), Unique(Collect(*data, &deep, nullptr)));
  const Sphere ball{{15, 2, 5}, 5.5f};
  EXPECT_EQ((std::set<uint32_t>{0, 1, 2}), Unique(Collect(*data, nullptr, &ball)));
  EXPECT_EQ(1u, data->FindSectionAt({15, 2, 5}));
  EXPECT_EQ(kNoIndex, data->FindSectionAt({21, 2, 1}));  // in room 2's box, behind its plane
  EXPECT_EQ(2u, data->FindSectionAt({28, 2, 5}));
  EXPECT_EQ(kNoIndex, data->FindSectionAt({15, 5, 5}));
}

TEST(WorldClientQuery, DeepTreeOfOneSidedSplitsNeedsNoMorePendingSpaceThanItsNodes) {
  // Sections spread so every split keeps both sides: the widest query pends at every inner node.
  WorldDescription world;
  for (int i = 0; i < 200; ++i) {
    WorldSection section;
    section.boundsMin = {static_cast<float>(i), 0, 0};
    section.boundsMax = {i + 1.0f, 1, 1};
    world.sections.push_back(section);
  }
  world.leafSections = 1;
  WorldClientPtr data = LoadWorldClient(tools::WriteWorld(world));
  ASSERT_NE(nullptr, data);
  const Aabb all{{-1, -1, -1}, {300, 2, 2}};
  EXPECT_EQ(200u, Unique(Collect(*data, &all, nullptr)).size());
  for (int i = 0; i < 200; i += 37)
    EXPECT_EQ(static_cast<uint32_t>(i), data->FindSectionAt({i + 0.5f, 0.5f, 0.5f}));
}

}  // namespace
}  // namespace qv
