// A cascade's casters on random grids of rooms against brute force: every object of the scene is
// tested on its own against the cascade's shadow volume, the rooms it overlaps and its detail
// level and draw distance, and the walk and gather must queue exactly those, each once. Objects
// range from small ones inside a room to long ones across several rooms and some outside every
// room; suns from straight down to low and slanted.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "engine/render/culling/BoxPlaneSets.h"
#include "engine/render/gather/GatherView.h"
#include "engine/render/shadows/ShadowCasters.h"
#include "engine/render/shadows/ShadowConstants.h"
#include "engine/render/visibility/VisibilityWalker.h"
#include "tests/render/gather/RecordingBatchSink.h"
#include "tests/render/world/TestObjects.h"
#include "tests/render/world/WorldTestSupport.h"
#include "tools/worldbuild/WorldGenerators.h"

namespace qv {
namespace {

using test::TestMesh;

constexpr uint32_t kRooms = 8;
constexpr float kRoomSize = 10.0f;
constexpr float kRoomHeight = 4.0f;

Vec3 Unit(const Vec3& v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / l, v.y / l, v.z / l};
}

Vec3 CrossOf(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

bool Overlap(const Aabb& a, const Aabb& b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
         a.min.z <= b.max.z && b.min.z <= a.max.z;
}

// Inside every plane: the box's corner farthest along each normal lies on the kept side.
bool PassesPlanes(const PlaneRecord* planes, uint32_t count, const Aabb& box) {
  for (uint32_t i = 0; i < count; ++i) {
    const Vec4& p = planes[i].plane;
    const float x = p.x >= 0.0f ? box.max.x : box.min.x;
    const float y = p.y >= 0.0f ? box.max.y : box.min.y;
    const float z = p.z >= 0.0f ? box.max.z : box.min.z;
    if (p.x * x + p.y * y + p.z * z <= p.w) return false;
  }
  return true;
}

float SquaredGap(const Vec3& p, const Aabb& box) {
  const auto axis = [](float v, float lo, float hi) { return v < lo ? lo - v : (v > hi ? v - hi : 0.0f); };
  const float x = axis(p.x, box.min.x, box.max.x);
  const float y = axis(p.y, box.min.y, box.max.y);
  const float z = axis(p.z, box.min.z, box.max.z);
  return x * x + y * y + z * z;
}

struct Placed {
  std::unique_ptr<TestMesh> mesh;
  Aabb box;
  float drawDistance;  // negative: unlimited
  uint32_t shadowLevel;
};

class CascadeCasterOracleTest : public test::WorldTest {};

TEST_F(CascadeCasterOracleTest, WalkAndGatherQueueExactlyTheBruteForceCasters) {
  std::mt19937 rng(4717);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::normal_distribution<float> gauss;
  const float extent = kRooms * kRoomSize;
  for (uint32_t worldIndex = 0; worldIndex < 3; ++worldIndex) {
    SCOPED_TRACE(worldIndex);
    const std::string name = "castergrid" + std::to_string(worldIndex);
    GetRenderWorld().AddWorldRef(test::WorldId(name.c_str()));
    CWorldClientData* data = files.Load(tools::GridOfRooms(kRooms), name.c_str());
    ASSERT_NE(data, nullptr);
    std::vector<Aabb> rooms;
    for (uint32_t j = 0; j < kRooms; ++j) {
      for (uint32_t i = 0; i < kRooms; ++i) {
        rooms.push_back(
            {{i * kRoomSize, 0.0f, j * kRoomSize}, {(i + 1) * kRoomSize, kRoomHeight, (j + 1) * kRoomSize}});
      }
    }

    std::vector<Placed> objects;
    for (uint32_t i = 0; i < 400; ++i) {
      const float kind = unit(rng);
      // Mostly small boxes in the grid; some long ones across rooms; a few beside the grid.
      const Vec3 size =
          kind < 0.75f ? Vec3{0.3f + unit(rng), 0.5f + 2.5f * unit(rng), 0.3f + unit(rng)}
                       : Vec3{1.0f + 24.0f * unit(rng), 0.5f + 3.0f * unit(rng), 0.5f + 6.0f * unit(rng)};
      const float reach = kind > 0.95f ? extent + 20.0f : extent;
      const Vec3 lo{-10.0f + (reach + 10.0f) * unit(rng), 3.0f * unit(rng) - 0.5f,
                    -10.0f + (reach + 10.0f) * unit(rng)};
      Placed placed;
      placed.box = {lo, {lo.x + size.x, lo.y + size.y, lo.z + size.z}};
      placed.drawDistance = unit(rng) < 0.3f ? 10.0f + 60.0f * unit(rng) : -1.0f;
      placed.shadowLevel = static_cast<uint32_t>(unit(rng) * 4.0f) & 3u;
      placed.mesh = std::make_unique<TestMesh>();
      placed.mesh->MoveTo(placed.box);
      test::SetDistance(*placed.mesh, placed.drawDistance);
      placed.mesh->SetFlagField7(placed.shadowLevel);
      objects.push_back(std::move(placed));
    }

    CVisibilityWalker walker(GetRenderWorld());
    for (uint32_t cascade = 0; cascade < 40; ++cascade) {
      SCOPED_TRACE(cascade);
      const Vec3 eye{extent * unit(rng), 0.5f + 3.0f * unit(rng), extent * unit(rng)};
      const Vec3 forward = Unit({gauss(rng), 0.2f * gauss(rng), gauss(rng)});
      const Vec3 right = Unit({forward.z, 0.0f, -forward.x});
      SliceView view;
      view.eye = eye;
      view.forward = forward;
      view.right = right;
      view.up = CrossOf(forward, right);
      view.sizeX = 1.0f;
      view.sizeY = 0.6f;
      const float d0 = 0.1f + 30.0f * unit(rng);
      const FrustumSliceShape slice = FrustumSlice(view, d0, d0 + 2.0f + 60.0f * unit(rng));
      // From straight down to a low sun.
      const Vec3 sun = Unit({gauss(rng), -(0.15f + 2.0f * unit(rng)), gauss(rng)});
      const uint32_t objectLevel = cascade % 3;

      VisibilityFrameLists lists;
      ASSERT_TRUE(WalkCasterVolume(walker, slice, eye, sun, kCasterExtrusion, lists));
      GatherViewSettings gatherView;
      gatherView.eye = eye;
      test::RecordingBatchSink sink;
      GatherShadowCasters(gatherView, lists, {3, objectLevel}, sink);
      std::map<const CSceneObject*, uint32_t> queued;
      for (const test::RecordedBatch& b : sink.batches) ++queued[b.object];

      // The volume: the slice's box planes extruded towards the sun; the sections searched: those
      // overlapping the box of the slice and its copy moved by the extrusion.
      Vec4 corners[kBoxCorners];
      for (uint32_t k = 0; k < kBoxCorners; ++k) {
        corners[k] = {slice.corners[k].x, slice.corners[k].y, slice.corners[k].z, 1.0f};
      }
      PlaneRecord planes[kMaxBoxPlanes];
      const uint32_t planeCount =
          BuildShadowVolumePlanes(corners, slice.planes, sun, kCasterExtrusion, planes);
      ASSERT_GT(planeCount, 0u);
      Aabb swept{slice.corners[0], slice.corners[0]};
      for (uint32_t k = 0; k < kBoxCorners; ++k) {
        for (const float t : {0.0f, kCasterExtrusion}) {
          const Vec3 p{slice.corners[k].x - t * sun.x, slice.corners[k].y - t * sun.y,
                       slice.corners[k].z - t * sun.z};
          swept.min = {std::min(swept.min.x, p.x), std::min(swept.min.y, p.y), std::min(swept.min.z, p.z)};
          swept.max = {std::max(swept.max.x, p.x), std::max(swept.max.y, p.y), std::max(swept.max.z, p.z)};
        }
      }
      std::map<const CSceneObject*, uint32_t> expected;
      for (const Placed& o : objects) {
        if (o.shadowLevel > objectLevel || !PassesPlanes(planes, planeCount, o.box)) continue;
        if (o.drawDistance >= 0.0f && !(SquaredGap(eye, o.box) < o.drawDistance * o.drawDistance)) continue;
        bool searched = false;
        for (const Aabb& room : rooms) {
          searched = searched ||
                     (Overlap(room, o.box) && Overlap(room, swept) && PassesPlanes(planes, planeCount, room));
        }
        if (searched) expected[o.mesh.get()] = 1;
      }
      EXPECT_EQ(queued, expected);
    }
    objects.clear();
    files.Free(data);
    GetRenderWorld().ReleaseWorldRef(test::WorldId(name.c_str()));
  }
}

}  // namespace
}  // namespace qv
