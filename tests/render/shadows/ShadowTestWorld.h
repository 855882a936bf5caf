// The shadow tests' world: one tall section (x and z in [-500, 500], y from -500 to 5000, y up)
// holding shadow-only parts of levels 1-3 above the origin and one beneath it, with custom meshes
// placed by each test; written by the world writer and read through the real reader. A view from
// the origin looks along +z; the sun shines straight down.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "engine/render/gather/GatherView.h"
#include "engine/render/shadows/ShadowCasters.h"
#include "engine/render/visibility/VisibilityWalker.h"
#include "tests/render/gather/RecordingBatchSink.h"
#include "tests/render/world/TestObjects.h"
#include "tests/render/world/WorldTestSupport.h"

namespace qv::test {

const Vec3 kSunTravel{0.0f, -1.0f, 0.0f};

inline Aabb Around(const Vec3& c, float h) {
  return {{c.x - h, c.y - h, c.z - h}, {c.x + h, c.y + h, c.z + h}};
}

// Part index = the shadow parts' number; each sits where its name says.
struct PartPlace {
  uint16_t part;
  uint8_t shadowLevel;
  Vec3 centre;
};
const PartPlace kParts[] = {
    {1, 1, {0, 50, 10}},   // above the slice, level 1
    {2, 2, {2, 50, 12}},   // above, level 2
    {3, 3, {-2, 50, 8}},   // above, level 3
    {4, 1, {0, -50, 10}},  // beneath the slice
    {0, 0, {0, 50, 10}},   // a view part: never listed for shadows
};

class ShadowWorldTest : public WorldTest {
 protected:
  void SetUp() override {
    tools::WorldDescription world;
    world.meshes.push_back({"worlds\\shadowtest\\casters.wldmsh", 0, {"materials\\generated\\wall.mat"}});
    tools::WorldContent content;
    content.mesh = 0;
    for (const PartPlace& p : kParts) {
      const Aabb box = Around(p.centre, 1.0f);
      content.items.push_back({box.min, box.max, p.part, p.shadowLevel});
    }
    world.contents.push_back(content);
    tools::WorldSection section = SectionBox({-500, -500, -500}, {500, 5000, 500});
    section.content = 0;
    world.sections.push_back(section);
    GetRenderWorld().AddWorldRef(WorldId("shadowcasters"));
    data_ = files.Load(world, "shadowcasters");
    ASSERT_NE(data_, nullptr);
    walker_ = std::make_unique<CVisibilityWalker>(GetRenderWorld());
    view_ = MakePerspectiveGatherView({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 0.75f, 0.75f, 1.0f, 20.0f, 800.0f);
  }
  void TearDown() override {
    objects_.clear();
    walker_.reset();
    files.Free(data_);
  }

  TestMesh* Mesh(const Vec3& centre, uint32_t shadowLevel = 0) {
    objects_.push_back(std::make_unique<TestMesh>());
    objects_.back()->MoveTo(Around(centre, 1.0f));
    objects_.back()->SetFlagField7(shadowLevel);
    return objects_.back().get();
  }

  // The casters of the slice [1, 20] with the given levels: part indices and objects queued.
  struct Casters {
    std::set<uint32_t> parts;
    std::set<const CSceneObject*> objects;
    Aabb box;
  };
  Casters Gather(ShadowLevels levels) {
    SliceView slice;
    slice.sizeX = slice.sizeY = 0.75f;
    VisibilityFrameLists lists;
    EXPECT_TRUE(
        WalkCasterVolume(*walker_, FrustumSlice(slice, 1.0f, 20.0f), {0, 0, 0}, kSunTravel, 4000.0f, lists));
    RecordingBatchSink sink;
    Casters out;
    out.box = GatherShadowCasters(view_, lists, levels, sink);
    for (const RecordedBatch& b : sink.batches) {
      if (b.kind == RecordedBatch::kMeshPart) out.parts.insert(b.part);
      if (b.object != nullptr) out.objects.insert(b.object);
    }
    return out;
  }

  CWorldClientData* data_ = nullptr;
  std::unique_ptr<CVisibilityWalker> walker_;
  GatherViewSettings view_;
  std::vector<std::unique_ptr<TestMesh>> objects_;
};

}  // namespace qv::test
