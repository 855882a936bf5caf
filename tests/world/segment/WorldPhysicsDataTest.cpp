// World collision data written by the tools' writer and loaded by the engine's loader: binding by
// name and index, rays against the loaded elements, and refused files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/string/NameHash.h"
#include "engine/resource/core/ResourceTypeRegistry.h"
#include "engine/resource/objres/ObjResContainer.h"
#include "engine/resource/objres/WorldPhysicsData.h"
#include "engine/world/segment/BspRayTest.h"
#include "tests/common/ObjResTestContent.h"
#include "tests/world/support/WorldPhysicsFixture.h"

namespace qv::test {
namespace {

using tools::WorldPhysicsDesc;
using tools::WorldPhysicsLayout;

// The ramp's polygon ids start here, clear of the floor's, which start at 1, and of the wall's 40,
// so a returned id also tells which model it came from.
constexpr uint16_t kRampSlopeId = 20;

// A floor slab, a ramp standing on it and an unnamed wall.
WorldPhysicsDesc SampleWorld() {
  WorldPhysicsDesc desc;
  // The half extents and the transform restate the polygon bounds and have to be changed with
  // them: y from -2 to 0 gives a half height of 1 and a centre at y = -1.
  desc.models.push_back(WorldModel(tools::BoxPolygons({-100, -2, -100}, {100, 0, 100}, 1), kCollisionElementStatic,
                                   {100, 1, 100}, 0.0f, RigidTransform(Vec3{0, -1, 0}, Quaternion{}), "floor"));
  desc.models.push_back(WorldModel(tools::RampPolygons({0, 0, 0}, {20, 10, 8}, kRampSlopeId), 0, {10, 5, 4}, 1.0f,
                                   RigidTransform(Vec3{10, 5, 4}, Quaternion{}), "ramp"));
  // Without a name this model gets an element but no entry in the name table, so the sample has
  // three elements and two names.
  desc.models.push_back(WorldModel({tools::WallPolygon({-50, 0, -20}, {50, 0, -20}, 30, 40)}, kCollisionElementStatic,
                                   {50, 15, 1}));
  return desc;
}

// Returns the id of the polygon the segment hits, or 0xFFFF for a miss, so no test polygon may use
// 0xFFFF as its id. The hit point is dropped.
uint16_t HitPolygonId(const CollisionElement& element, const Vec3& start, const Vec3& end) {
  Vec3 point;
  const CollisionNode* node = BspRayTest(element, start, end, nullptr, &point);
  return node != nullptr ? element.NodePolygon(*node).id : 0xFFFF;
}

// Overwrites four bytes in place and never grows the vector, so at + 4 must lie within it. The
// copy goes through memcpy because an offset into the file need not be aligned for a uint32_t.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }
uint32_t GetU32(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

TEST(WorldPhysicsDataTest, LoadedModelsBindByNameAndIndexAndRaysHitTheirPolygons) {
  std::string error;
  const WorldPhysicsPtr data = LoadWorldPhysicsBytes(tools::WriteWorldPhysics(SampleWorld()), &error);
  ASSERT_NE(data, nullptr) << error;
  ASSERT_EQ(data->GetElementCount(), 3u);
  EXPECT_EQ(data->GetNameCount(), 2u);
  EXPECT_EQ(data->FindElementIndex(ComputeNameHash("floor")), 0);
  EXPECT_EQ(data->FindElementIndex(ComputeNameHash("ramp")), 1);
  // The wall exists as element 2, but a lookup by name must report no element instead of a
  // neighbouring entry.
  EXPECT_EQ(data->FindElementIndex(ComputeNameHash("wall")), kNoCollisionElement);
  EXPECT_EQ(data->GetElement(0)->flags, kCollisionElementStatic);
  EXPECT_EQ(data->GetElement(1)->boxCenter, (Vec3{10, 5, 4}));
  // Valid indices are 0 to 2, so 3 is the first one past the end and gives null.
  EXPECT_EQ(data->GetElement(3), nullptr);

  const CollisionElement& floor = *data->GetElement(data->FindElementIndex(ComputeNameHash("floor")));
  const CollisionElement& ramp = *data->GetElement(1);
  const CollisionElement& wall = *data->GetElement(2);
  struct Ray {
    const CollisionElement* element;
    Vec3 start;
    Vec3 end;
    uint16_t polygon;  // 0xFFFF: a miss
  };
  // Box faces are numbered from the first id given to BoxPolygons, here 1, with the bottom at
  // offset 2 and the top at offset 3. Opposite rays through the slab therefore tell its two faces
  // apart: downwards hits 4, upwards hits 3.
  const Ray rays[] = {
      {&floor, {5, 10, 5}, {5, -10, 5}, 1 + 3},              // the top face (+y) of the slab
      {&floor, {5, -10, 5}, {5, 10, 5}, 1 + 2},              // from below: the bottom face
      {&ramp, {10, 20, 4}, {10, -1, 4}, kRampSlopeId},       // onto the slope
      {&ramp, {30, 5, 4}, {15, 5, 4}, kRampSlopeId + 2},     // into the vertical back
      {&ramp, {-5, 20, 4}, {-5, -1, 4}, 0xFFFF},             // beside it
      {&wall, {0, 10, 0}, {0, 10, -40}, 40},                 // the wall faces +z
      {&wall, {0, 10, -40}, {0, 10, 0}, 0xFFFF},             // its back is never hit
  };
  for (const Ray& ray : rays) {
    EXPECT_EQ(HitPolygonId(*ray.element, ray.start, ray.end), ray.polygon)
        << ray.start.x << "," << ray.start.y << "," << ray.start.z;
  }

  // The ramp is not rotated, so the inverse of its transform is just the negated position.
  const ShapeSetEntry* record = data->GetShapeRecord(1);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->transform.position, (Vec3{10, 5, 4}));
  EXPECT_EQ(record->inverse.position, (Vec3{-10, -5, -4}));
  EXPECT_NE(data->GetShape(2), nullptr);
}

TEST(WorldPhysicsDataTest, EveryNameCountKeepsTheElementArrayReadable) {
  // With an odd name count the u16 table leaves the element records 2 bytes of padding behind it.
  for (uint32_t names : {1u, 2u, 3u, 4u}) {
    WorldPhysicsDesc desc;
    // Runs one step past the name count: the extra last model stays unnamed, so there is one more
    // element than there are names.
    for (uint32_t i = 0; i <= names; ++i) {
      // Boxes stand 10 apart and are 2 wide, so each has its own centre: model 2 spans x = 20 to
      // 22 and is centred on 21. Element records read from a shifted address would not give these
      // values.
      const float x = 10.0f * static_cast<float>(i);
      desc.models.push_back(WorldModel(tools::BoxPolygons({x, 0, 0}, {x + 2, 2, 2}), 0, {1, 1, 1}, 0.0f, {},
                                       i < names ? "model" + std::to_string(i) : ""));
    }
    const WorldPhysicsPtr data = LoadWorldPhysicsBytes(tools::WriteWorldPhysics(desc));
    ASSERT_NE(data, nullptr) << names;
    for (uint32_t i = 0; i < names; ++i) {
      const uint16_t index = data->FindElementIndex(ComputeNameHash(("model" + std::to_string(i)).c_str()));
      ASSERT_EQ(index, i) << names;
      EXPECT_EQ(data->GetElement(index)->boxCenter.x, 10.0f * static_cast<float>(i) + 1) << names;
      // No first id was passed to BoxPolygons, so the faces count from 0 and the top face is 3,
      // not 4 as on the sample's floor.
      EXPECT_EQ(HitPolygonId(*data->GetElement(index), {10.0f * i + 1, 5, 1}, {10.0f * i + 1, -5, 1}), 3) << names;
    }
  }
}

TEST(WorldPhysicsDataTest, ShapeSetMayHoldFewerEntriesThanElements) {
  WorldPhysicsLayout layout;
  std::vector<uint8_t> bytes = tools::WriteWorldPhysics(SampleWorld(), &layout);
  for (uint32_t count : {0u, 1u}) {
    std::vector<uint8_t> cut = bytes;
    PutU32(cut, layout.shapeSet, count);
    // With no entries the set is only its four-byte count, so the file can end right there. For a
    // count of 1 the bytes of the other entries stay behind the set, and the loader has to accept
    // them.
    if (count == 0) cut.resize(layout.shapeSet + 4);
    std::string error;
    const WorldPhysicsPtr data = LoadWorldPhysicsBytes(cut, &error);
    ASSERT_NE(data, nullptr) << error;
    EXPECT_EQ(data->GetShapeSet().Count(), count);
    EXPECT_NE(data->GetElement(2), nullptr);
    // Element 2 still loads but has no shape, so callers must expect null here even for a valid
    // element index.
    EXPECT_EQ(data->GetShape(2), nullptr);
    EXPECT_EQ(data->GetShapeRecord(2), nullptr);
    EXPECT_EQ(data->GetShapeRecord(0) != nullptr, count > 0);
  }
}

TEST(WorldPhysicsDataTest, EveryTruncationIsRefused) {
  WorldPhysicsLayout layout;
  const std::vector<uint8_t> bytes = tools::WriteWorldPhysics(SampleWorld(), &layout);
  // The cuts fall on section starts and inside sections: 31 is one byte short of the header's
  // eight 32-bit words, normals + 6 splits a normal, and shapeSet + 4 keeps the entry count but
  // none of the entries.
  std::vector<size_t> cuts = {0, 4, 31, layout.names, layout.elementIndices, layout.normals, layout.normals + 6,
                              layout.shapeSet, layout.shapeSet + 4, layout.shapeSet + 20, layout.end - 1};
  for (size_t at : layout.elements) {
    cuts.push_back(at);
    cuts.push_back(at + 30);
  }
  for (size_t cut : cuts) {
    // A cut at or past the end would leave the file whole and prove nothing.
    ASSERT_LT(cut, bytes.size());
    const std::vector<uint8_t> shorter(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    std::string error;
    EXPECT_EQ(LoadWorldPhysicsBytes(shorter, &error), nullptr) << cut;
    EXPECT_FALSE(error.empty()) << cut;
  }
}

TEST(WorldPhysicsDataTest, CraftedCountsAndIndicesAreRefused) {
  WorldPhysicsLayout layout;
  const std::vector<uint8_t> bytes = tools::WriteWorldPhysics(SampleWorld(), &layout);
  // The values are positions of 32-bit words at the start of the file, so the order matters:
  // kPolygons is 5 and is patched at byte 20.
  enum Word { kNames, kUnused, kNormals, kElements, kNodes, kPolygons, kIndices, kVertices };
  struct Case {
    const char* what;
    int word;        // a header word to change, or -1
    int64_t change;  // added to it (wrapping), or the new value when absolute
    bool absolute;
  };
  // The huge values aim at size arithmetic: 0x40000000 normals of 12 bytes take 0x300000000 bytes,
  // which is 0 when cut to 32 bits. The changes by one keep the sizes plausible, so only comparing
  // the totals with the file's contents can catch them.
  const Case cases[] = {
      {"huge name count", kNames, 0xFFFFFFFF, true},
      {"huge normal count", kNormals, 0x40000000, true},
      {"huge element count", kElements, 0xFFFFFFFF, true},
      {"totals that overflow 32-bit block sizes", kPolygons, 0xFFFFFFFF, true},
      {"huge index total", kIndices, 0xFFFFFFFF, true},
      {"huge vertex total", kVertices, 0x20000000, true},
      {"huge node total", kNodes, 0xFFFFFFFF, true},
      {"one node fewer than the elements hold", kNodes, -1, false},
      {"one polygon fewer", kPolygons, -1, false},
      {"one vertex index fewer", kIndices, -1, false},
      {"one vertex fewer", kVertices, -1, false},
      {"one normal fewer", kNormals, -1, false},
      {"one element more than the file holds", kElements, 1, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> crafted = bytes;
    const size_t at = 4 * static_cast<size_t>(c.word);
    // A change of -1 becomes 0xFFFFFFFF, and adding that wraps round to one less than the stored
    // count.
    PutU32(crafted, at, c.absolute ? static_cast<uint32_t>(c.change) : GetU32(crafted, at) + static_cast<uint32_t>(c.change));
    std::string error;
    EXPECT_EQ(LoadWorldPhysicsBytes(crafted, &error), nullptr) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }

  // An element index of a name past the elements.
  std::vector<uint8_t> crafted = bytes;
  // Writes the u16 index 3, low byte first; the sample's elements end at 2.
  crafted[layout.elementIndices] = 3;
  crafted[layout.elementIndices + 1] = 0;
  EXPECT_EQ(LoadWorldPhysicsBytes(crafted), nullptr);

  // Name hashes out of order: binding by name searches them, so it would miss names.
  crafted = bytes;
  // Swaps the sample's only two hashes, so the set of names is unchanged and their order is the
  // only thing wrong.
  const uint32_t first = GetU32(crafted, layout.names);
  PutU32(crafted, layout.names, GetU32(crafted, layout.names + 4));
  PutU32(crafted, layout.names + 4, first);
  EXPECT_EQ(LoadWorldPhysicsBytes(crafted), nullptr);
}

TEST(WorldPhysicsDataTest, ObjectResourceEntersItsDataUnderItsNameUntilFreed) {
  ObjResTypesRegistered types;
  WorldPhysicsDesc desc = SampleWorld();
  const uint32_t key = ComputeNameHash("Worlds\\Ramps.objres", 0);
  EXPECT_EQ(FindWorldPhysicsData(key), nullptr);
  {
    // The inner block sets the lifetime: the data can be found while the resource lives, and the
    // pointer taken below must not be used after the closing brace.
    TestObjRes resource("Worlds\\Ramps.objres", tools::WriteWorldPhysicsObjRes(desc));
    ASSERT_EQ(resource.Hash(), key);
    CWorldPhysicsData* data = FindWorldPhysicsData(key);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetElementCount(), 3u);
    EXPECT_EQ(data->FindElementIndex(ComputeNameHash("ramp")), 1);
    ResourceTypeRef type;
    ASSERT_TRUE(GetResourceTypeRegistry().FindByKey(ComputeNameHash(objres::kWorldPhysicsTypeName), type));
    EXPECT_EQ(type->GetSize(data), data->GetByteSize());
    EXPECT_TRUE(type->CanRelease(data));
  }
  EXPECT_EQ(FindWorldPhysicsData(key), nullptr);
}

}  // namespace
}  // namespace qv::test
