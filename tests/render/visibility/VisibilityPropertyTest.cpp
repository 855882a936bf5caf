// The walker against brute force on generated worlds: grids of rooms with random doors, pillars
// and objects seen from random eyes, a convex row of rooms joined by whole walls, and a portal
// chain far deeper than any call stack would take.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "tests/render/visibility/VisibilityTestSupport.h"
#include "tests/render/world/TestObjects.h"
#include "tests/render/world/WorldTestSupport.h"
#include "tools/worldbuild/WorldGenerators.h"

namespace qv {
namespace {

using test::TestMesh;

class VisibilityPropertyTest : public test::WorldTest {
 protected:
  // A point in the room grid at least `margin` from every wall (y within the rooms' height).
  Vec3 RandomEye(std::mt19937& rng, uint32_t n, float size, float margin) {
    std::uniform_int_distribution<uint32_t> room(0, n - 1);
    std::uniform_real_distribution<float> inside(margin, size - margin);
    std::uniform_real_distribution<float> height(0.5f, 3.5f);
    return {room(rng) * size + inside(rng), height(rng), room(rng) * size + inside(rng)};
  }
  Vec3 RandomDir(std::mt19937& rng) {
    std::normal_distribution<float> g;
    for (;;) {
      const Vec3 d{g(rng), 0.3f * g(rng), g(rng)};
      if (test::Dot3(d, d) > 0.01f) return test::Unit(d);
    }
  }
  static std::set<uint32_t> Indices(const std::vector<SectionRef>& sections) {
    std::set<uint32_t> out;
    for (const SectionRef& s : sections) out.insert(s.index);
    return out;
  }
};

// Sections lie within the view's, listed objects pass the plain visibility test, nothing is listed
// twice, and a second walk lists exactly the same.
TEST_F(VisibilityPropertyTest, GridWalksAgainstBruteForce) {
  std::mt19937 rng(46);
  const uint32_t n = 5;
  const float size = 10.0f;
  for (uint32_t worldIndex = 0; worldIndex < 6; ++worldIndex) {
    SCOPED_TRACE(worldIndex);
    test::WorldFiles files;
    CScopedSceneContext scope;
    tools::RoomStyle style;
    style.doorWidth = std::uniform_real_distribution<float>(0.5f, 8.0f)(rng);
    tools::WorldDescription description = tools::GridOfRooms(n, style);
    for (uint32_t room = 0; room < n * n; room += 3) {
      const float cx = (room % n) * size + 5.0f;
      const float cz = (room / n) * size + 5.0f;
      description.occluders.push_back({{cx - 1, 0, cz - 1}, {cx + 1, 4, cz + 1}, 0.0f});
      description.sections[room].occluders.push_back(static_cast<uint32_t>(description.occluders.size() - 1));
    }
    const std::string name = "grid" + std::to_string(worldIndex);
    GetRenderWorld().AddWorldRef(test::WorldId(name.c_str()));
    CWorldClientData* data = files.Load(description, name.c_str());
    ASSERT_NE(data, nullptr);

    std::vector<std::unique_ptr<TestMesh>> objects;
    std::uniform_real_distribution<float> where(0.0f, n * size - 1.0f);
    std::uniform_real_distribution<float> reach(5.0f, 60.0f);
    for (int i = 0; i < 60; ++i) {
      auto object = std::make_unique<TestMesh>();
      const Vec3 lo{where(rng), 0.0f, where(rng)};
      object->MoveTo(Aabb{lo, {lo.x + 0.8f, 1.0f, lo.z + 0.8f}});
      test::SetDistance(*object, i % 4 == 0 ? -1.0f : reach(rng));
      objects.push_back(std::move(object));
    }

    CVisibilityWalker walker(GetRenderWorld());
    for (int view = 0; view < 25; ++view) {
      const Vec3 eye = RandomEye(rng, n, size, 1.5f);
      const Vec3 dir = RandomDir(rng);
      const float halfAngle = std::uniform_real_distribution<float>(10.0f, 70.0f)(rng);
      const float farDistance = std::uniform_real_distribution<float>(10.0f, 80.0f)(rng);
      const std::vector<Vec4> planes = test::ViewPlanes(eye, dir, halfAngle, farDistance);
      test::ViewWalk first;
      test::WalkView(walker, eye, dir, halfAngle, farDistance, first);
      ASSERT_TRUE(first.result.walked);

      for (const SectionRef& s : first.lists.sections) {
        const SectionRecord& r = data->GetSection(s.index);
        EXPECT_TRUE(test::BoxPassesPlanes(planes, r.boundsMin, r.boundsMax)) << "section " << s.index;
        EXPECT_EQ(r.flags & (kSectionBeingWalked | kSectionListed), 0) << "marks left on " << s.index;
      }
      EXPECT_EQ(Indices(first.lists.sections).size(), first.lists.sections.size()) << "a section listed twice";
      std::set<CSceneObject*> unique(first.lists.objects.begin(), first.lists.objects.end());
      EXPECT_EQ(unique.size(), first.lists.objects.size()) << "an object listed twice";
      for (CSceneObject* object : first.lists.objects) {
        const float* b = object->GetBounds();
        const Vec3 lo{b[0], b[1], b[2]};
        const Vec3 hi{b[4], b[5], b[6]};
        EXPECT_TRUE(test::BoxPassesPlanes(planes, lo, hi));
        EXPECT_LT(test::BoxDistanceSquared(eye, lo, hi), object->GetDistanceRange()[0]);
      }

      test::ViewWalk second;
      test::WalkView(walker, eye, dir, halfAngle, farDistance, second);
      EXPECT_EQ(second.lists.sections, first.lists.sections);
      EXPECT_EQ(second.lists.parts, first.lists.parts);
      EXPECT_EQ(second.lists.objects, first.lists.objects);
    }
    objects.clear();
    files.Free(data);
  }
}

// A row of rooms along x joined by whole walls is one convex box: with occluders off the walk
// lists exactly the rooms the view reaches. Written from the rules, not from the walker: the eye's
// room is listed, and a room beyond it when every wall on the way, clipped by the view's planes,
// keeps at least three edges of 0.1 or longer (the shorter ones make no plane).
std::vector<Vec3> ClipByPlane(const std::vector<Vec3>& polygon, const Vec4& p) {
  std::vector<Vec3> out;
  for (size_t i = 0; i < polygon.size(); ++i) {
    const Vec3& a = polygon[i];
    const Vec3& b = polygon[(i + 1) % polygon.size()];
    const float ha = p.x * a.x + p.y * a.y + p.z * a.z - p.w;
    const float hb = p.x * b.x + p.y * b.y + p.z * b.z - p.w;
    if (ha >= 0) out.push_back(a);
    if ((ha >= 0) != (hb >= 0)) {
      const float t = ha / (ha - hb);
      out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t});
    }
  }
  return out;
}

bool WallOpen(const std::vector<Vec4>& planes, float x, float height, float width) {
  std::vector<Vec3> polygon = {{x, 0, 0}, {x, height, 0}, {x, height, width}, {x, 0, width}};
  for (const Vec4& p : planes) polygon = ClipByPlane(polygon, p);
  uint32_t longEdges = 0;
  for (size_t i = 0; i < polygon.size(); ++i) {
    const Vec3 e = polygon[(i + 1) % polygon.size()] - polygon[i];
    if (test::Dot3(e, e) >= 0.01f) ++longEdges;
  }
  return longEdges >= 3;
}

TEST_F(VisibilityPropertyTest, ConvexRowWithWholeWallPortalsMatchesExactly) {
  std::mt19937 rng(7);
  const uint32_t rooms = 8;
  const float size = 10.0f;
  tools::RoomStyle style;
  style.doorWidth = size;
  style.doorHeight = style.height;
  tools::WorldDescription description = tools::GridOfRooms(1, style);
  description = tools::WorldDescription{};
  description.meshes.push_back({style.roomMesh, 0, {style.material}});
  for (uint32_t i = 0; i < rooms; ++i) {
    tools::WorldSection section;
    section.boundsMin = {i * size, 0, 0};
    section.boundsMax = {(i + 1) * size, style.height, size};
    description.sections.push_back(section);
  }
  for (uint32_t i = 0; i + 1 < rooms; ++i) {
    const float x = (i + 1) * size;
    description.portals.push_back({{{x, 0, 0}, {x, style.height, 0}, {x, style.height, size}, {x, 0, size}}});
    description.sections[i].portals.push_back(i);
    description.sections[i + 1].portals.push_back(i);
  }
  GetRenderWorld().AddWorldRef(test::WorldId("row"));
  CWorldClientData* data = files.Load(description, "row");
  ASSERT_NE(data, nullptr);
  CVisibilityWalker walker(GetRenderWorld());
  walker.SetOccludersEnabled(false);
  uint32_t farthest = 0;
  for (int view = 0; view < 200; ++view) {
    std::uniform_real_distribution<float> along(1.5f, rooms * size - 1.5f);
    std::uniform_real_distribution<float> across(0.5f, size - 0.5f);
    Vec3 eye{along(rng), std::uniform_real_distribution<float>(0.5f, 3.5f)(rng), across(rng)};
    // Keep clear of the walls between rooms: within 1 the eye stands in a portal.
    const float inRoom = std::fmod(eye.x, size);
    if (inRoom < 1.5f || inRoom > size - 1.5f) continue;
    const Vec3 dir = RandomDir(rng);
    const float halfAngle = std::uniform_real_distribution<float>(5.0f, 60.0f)(rng);
    const float farDistance = 200.0f;
    const std::vector<Vec4> planes = test::ViewPlanes(eye, dir, halfAngle, farDistance);
    test::ViewWalk walk;
    test::WalkView(walker, eye, dir, halfAngle, farDistance, walk, false);
    std::set<uint32_t> expected;
    const auto eyeRoom = static_cast<uint32_t>(eye.x / size);
    expected.insert(eyeRoom);
    for (uint32_t room = eyeRoom + 1; room < rooms && WallOpen(planes, room * size, style.height, size); ++room) {
      expected.insert(room);
    }
    for (uint32_t room = eyeRoom; room > 0 && WallOpen(planes, room * size, style.height, size); --room) {
      expected.insert(room - 1);
    }
    EXPECT_EQ(Indices(walk.lists.sections), expected) << "view " << view;
    farthest = std::max(farthest, static_cast<uint32_t>(expected.size()));
  }
  EXPECT_GE(farthest, 4u) << "some views should see down the row";
  files.Free(data);
}

// A chain of 5000 rooms seen end to end walks on the heap: the last room is listed.
TEST_F(VisibilityPropertyTest, DeepPortalChainWalksOnAnExplicitStack) {
  const uint32_t rooms = 5000;
  const float length = 2.0f;
  tools::WorldDescription description;
  for (uint32_t i = 0; i < rooms; ++i) {
    tools::WorldSection section;
    section.boundsMin = {i * length, 0, 0};
    section.boundsMax = {(i + 1) * length, 4, 4};
    description.sections.push_back(section);
  }
  for (uint32_t i = 0; i + 1 < rooms; ++i) {
    const float x = (i + 1) * length;
    description.portals.push_back({{{x, 0, 0}, {x, 4, 0}, {x, 4, 4}, {x, 0, 4}}});
    description.sections[i].portals.push_back(i);
    description.sections[i + 1].portals.push_back(i);
  }
  GetRenderWorld().AddWorldRef(test::WorldId("chain"));
  CWorldClientData* data = files.Load(description, "chain");
  ASSERT_NE(data, nullptr);
  CVisibilityWalker walker(GetRenderWorld());
  const Vec3 eye{0.5f, 2, 2};
  for (int pass = 0; pass < 2; ++pass) {
    const std::vector<Vec4> planes = test::ViewPlanes(eye, {1, 0, 0}, 45.0f, 1e5f);
    VisibilityFrameLists lists;
    walker.FindEyeSection(ViewVolume::InitView(eye, {1, 0, 0}, 1e5f), 6, planes.data(), lists.Targets(), nullptr,
                          WalkMode::kNormal);
    EXPECT_EQ(lists.sections.size(), rooms);
    EXPECT_GE(walker.GetLastDeepestLevel(), rooms);
  }
  files.Free(data);
}

// Twelve sections meeting at the eye, a portal between every two of them right by the eye: every
// portal passes the view unnarrowed, so every order of the sections is a path (some 10^8). The walk
// stops at its portal budget, having listed every section.
TEST_F(VisibilityPropertyTest, PortalsAllAtTheEyeEndOnTheBudget) {
  const uint32_t sections = 12;
  tools::WorldDescription description;
  for (uint32_t i = 0; i < sections; ++i) {
    tools::WorldSection section;
    section.boundsMin = {-5.0f - 0.01f * i, -5, -5};
    section.boundsMax = {5, 5, 5};
    description.sections.push_back(section);
  }
  for (uint32_t i = 0; i < sections; ++i) {
    for (uint32_t j = i + 1; j < sections; ++j) {
      description.portals.push_back({{{0, -1, -1}, {0, 1, -1}, {0, 1, 1}, {0, -1, 1}}});
      const auto portal = static_cast<uint32_t>(description.portals.size() - 1);
      description.sections[i].portals.push_back(portal);
      description.sections[j].portals.push_back(portal);
    }
  }
  GetRenderWorld().AddWorldRef(test::WorldId("knot"));
  CWorldClientData* data = files.Load(description, "knot");
  ASSERT_NE(data, nullptr);
  CVisibilityWalker walker(GetRenderWorld());
  const Vec3 eye{0.5f, 0, 0};
  VisibilityFrameLists lists;
  ASSERT_TRUE(walker.FindEyeSection(ViewVolume::InitPoint(eye), 0, nullptr, lists.Targets(), nullptr,
                                    WalkMode::kNormal)
                  .walked);
  EXPECT_EQ(lists.sections.size(), sections);
  EXPECT_EQ(walker.GetLastPortalsFollowed(), kMaxPortalsFollowed);
  files.Free(data);
}

}  // namespace
}  // namespace qv
