// The volume database resource: what it takes from a file, how it publishes into the volume tables
// and both sides' managers, and that unpublishing leaves everything as it was.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/string/NameHash.h"
#include "engine/resource/core/ResourceTypeRegistry.h"
#include "engine/resource/objres/ObjResContainer.h"
#include "modules/propdb/PropertyDatabase.h"
#include "tests/world/volumedb/VolumeDbTestSupport.h"

namespace qv::test {
namespace {

using tools::VolumeDbContent;

// Water is on both sides, Ladder only on the client's. The database's own set holds the first
// two volumes; set 40 holds the third.
constexpr const char* kWorldVolumes =
    "database 501\n"
    "type Water\n"
    "type Ladder 2\n"
    "box unit -1 -1 -1 1 1 1\n"
    "box slab 0 0 0 4 1 4\n"
    "record Deep 3 1.5\n"
    "record Shallow 1\n"
    "volume Water unit 0 0 0 link=7 record=Deep\n"
    "volume Ladder slab 10 0 0 link=12 record=Shallow\n"
    "set 40\n"
    "volume Water unit 100 0 0\n";

// Same content, another database id.
std::string WithDatabaseId(uint32_t id) {
  // The first "501" in the text is the id on the database line, and nothing else in the
  // description contains it, so replacing those three characters changes the id alone. The new id
  // may have more digits, as 1201 does.
  std::string text = kWorldVolumes;
  text.replace(text.find("501"), 3, std::to_string(id));
  return text;
}

// The managers are queried by type id, and a type's id is the hash of its name in the description.
const uint32_t kWater = ComputeNameHash("Water");
const uint32_t kLadder = ComputeNameHash("Ladder");

// Runs a point query for one type and collects the brushes it hits. The query is released before
// returning and no reference is added to the brushes, so callers use the pointers while the sets
// that own them are still there.
std::vector<VolumeBrush*> BrushesAt(CZTVolumeBrushMgr& mgr, uint32_t typeId, const Vec3& point) {
  VolumeQuery* query = nullptr;
  mgr.CreateQuery(&query, typeId, VolumeQueryShape::MakePoint(point), 0);
  std::vector<VolumeBrush*> found;
  for (uint32_t i = 0; i < query->GetResultCount(); ++i) found.push_back(query->GetResult(i)->GetBrush());
  query->Release();
  return found;
}

// Walks the file through load and then finalise for each altered header or volume. A refused file
// still gives an object, so being taken is read from IsEmpty and not from a null pointer.
TEST(VolumeDbLoad, HeaderFiguresAndVolumeScalesDecideWhetherTheFileIsTaken) {
  const struct {
    const char* name;
    std::function<void(VolumeDbContent&)> change;
    bool taken;
    uint32_t volumes;
  } cases[] = {
      {"version 6", [](VolumeDbContent&) {}, true, 3},
      {"version 5", [](VolumeDbContent& c) { c.version = 5; }, false, 0},
      {"version 7 keeps its types and shapes but reads no volume",
       [](VolumeDbContent& c) {
         // Version 7 yields no volumes, so the set entries are emptied as well; otherwise they
         // would still point at volumes that were not read. The database then counts as taken and
         // gets finalised with a volume count of 0.
         c.version = 7;
         for (auto& entry : c.setEntries) entry = {entry.databaseId, 0, 0};
       },
       true, 0},
      {"63 types",
       [](VolumeDbContent& c) {
         // The description already has two types, so this adds 61, with ids 9002 to 9062, and
         // reaches 63, the largest count the test expects to be accepted.
         for (uint32_t i = static_cast<uint32_t>(c.types.size()); i < 63; ++i) c.types.push_back({9000 + i, 3, "t"});
       },
       true, 3},
      {"64 types",
       [](VolumeDbContent& c) {
         // One type more than the case above: 62 are added to the two present, and the file is
         // refused as a whole.
         for (uint32_t i = static_cast<uint32_t>(c.types.size()); i < 64; ++i) c.types.push_back({9000 + i, 3, "t"});
       },
       false, 0},
      // A volume scaled by 0 or less would have no inside: the reader refuses the file.
      {"scale 0", [](VolumeDbContent& c) { c.volumes[0].scale = 0.0f; }, false, 0},
      {"negative scale", [](VolumeDbContent& c) { c.volumes[0].scale = -2.0f; }, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // This test does not use the fixture, so it clears the managers itself. Types left by an
    // accepted case would otherwise make the type check below succeed for a refused one.
    GetServerVolumeBrushMgr().Clear();
    GetClientVolumeBrushMgr().Clear();
    VolumeDbContent content = ContentOf(kWorldVolumes);
    c.change(content);
    // Taken before the load, so that a refused file can be shown to change the set index neither
    // while loading nor while finalising.
    const auto clientBefore = SetIndexOf(GetClientVolumeBrushMgr());
    VolumeDbPtr database = LoadContent(content);
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(!database->IsEmpty(), c.taken);
    EXPECT_EQ(database->GetVolumeCount(), c.volumes);
    // Checked before Finalize on purpose: types are registered by the load itself, while sets
    // appear when the database is finalised.
    EXPECT_EQ(GetClientVolumeBrushMgr().GetVolumeTypeIndex(kWater) >= 0, c.taken) << "types registered on load";

    database->Finalize("worlds/harbour.objres");
    EXPECT_EQ(database->IsFinalised(), c.taken);
    if (!c.taken) {
      EXPECT_EQ(database->GetVolumeHandle(), 0u);
      EXPECT_EQ(SetIndexOf(GetClientVolumeBrushMgr()), clientBefore) << "an empty database publishes nothing";
    }
  }
  GetServerVolumeBrushMgr().Clear();
  GetClientVolumeBrushMgr().Clear();
}

// Publishes one database and looks at it from the outside: the sets' key and id, point queries on
// both managers, the record behind a brush, and the geometry behind a shape id.
TEST_F(VolumeDbFixture, OwnSetIsSpawnedOnBothSidesWithItsGeometryAndRecords) {
  const VolumeDbContent content = ContentOf(kWorldVolumes);
  VolumeDbPtr database = LoadContent(content);
  database->Finalize("worlds/harbour.objres");
  ASSERT_TRUE(database->IsFinalised());
  // Sets are filed under the hash of the object resource's name, so whoever wants to spawn one
  // needs that name as well as the set's id.
  const uint32_t key = ComputeNameHash("worlds/harbour.objres");
  EXPECT_EQ(database->GetServerBrushSet()->GetKey(), key);
  EXPECT_EQ(database->GetClientBrushSet()->GetDatabase(), 501u);

  // Ladder has no grid on the server's side; set 40 is not the database's own set.
  const struct {
    // The points follow from the placements. The unit box at the origin spans -1 to 1, so x = 0.5
    // is inside and x = 3 is outside. The slab at x = 10 spans 10 to 14, 0 to 1 and 0 to 4, so
    // (12, 0.5, 2) is inside it.
    CZTVolumeBrushMgr* mgr;
    uint32_t type;
    Vec3 at;
    size_t found;
  } queries[] = {
      {&GetClientVolumeBrushMgr(), kWater, {0.5f, 0, 0}, 1},  {&GetServerVolumeBrushMgr(), kWater, {0.5f, 0, 0}, 1},
      {&GetClientVolumeBrushMgr(), kLadder, {12, 0.5f, 2}, 1}, {&GetServerVolumeBrushMgr(), kLadder, {12, 0.5f, 2}, 0},
      {&GetClientVolumeBrushMgr(), kWater, {100, 0, 0}, 0},   {&GetClientVolumeBrushMgr(), kWater, {3, 0, 0}, 0},
  };
  for (const auto& q : queries) {
    EXPECT_EQ(BrushesAt(*q.mgr, q.type, q.at).size(), q.found) << q.type << " at " << q.at.x;
  }

  // The water volume at the origin was described with record Deep, so following its brush to the
  // database record must end at that record's key.
  const std::vector<VolumeBrush*> water = BrushesAt(GetServerVolumeBrushMgr(), kWater, {0, 0, 0});
  ASSERT_EQ(water.size(), 1u);
  const uint8_t* record = GetServerVolumeBrushMgr().GetBrushDbRecord(water[0]);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(DatabaseRecordKey(record), ComputeNameHash("Deep"));

  // The slab's shape id reaches the database's own planes and vertices.
  ShapeGeometry geometry;
  // Volume 1 is the ladder, which uses the slab, the second shape. Its planes and face counts are
  // therefore compared through the shape's own first indexes and not from the start of the shared
  // arrays.
  GetClientVolumeBrushMgr().GetShapeGeometry(database->GetVolumes()[1].shapeId, &geometry);
  const VolumeDbShape& slab = content.shapes[1];
  // The count has to match before the loop, because the loop uses the content's count to index the
  // returned planes.
  ASSERT_EQ(geometry.planeCount, slab.planeCount);
  for (uint32_t p = 0; p < slab.planeCount; ++p) {
    EXPECT_EQ(geometry.planes[p].d, content.planes[slab.firstPlane + p].d);
    EXPECT_EQ(geometry.faceVertexCounts[p], content.faceVertexCounts[slab.firstFaceCount + p]);
  }
  EXPECT_EQ(geometry.vertices[0].x, content.vertices[slab.firstVertex].x);
}

// Publishes the same content under two ids and checks that ids made global by one database cannot
// be mistaken for those of the other.
TEST_F(VolumeDbFixture, TwoDatabasesTakeTheirOwnSlotsAndTheirIdsNeverCollide) {
  VolumeDbPtr first = Published(WithDatabaseId(601), "worlds/a.objres");
  VolumeDbPtr second = Published(WithDatabaseId(602), "worlds/b.objres");
  ASSERT_TRUE(first->IsFinalised() && second->IsFinalised());
  EXPECT_NE(first->GetVolumeHandle(), second->GetVolumeHandle());

  std::set<uint32_t> volumeIds, shapeIds, recordIds;
  for (const CVolumeDB* database : {first.get(), second.get()}) {
    for (uint32_t handle : {database->GetShapeHandle(), database->GetVolumeHandle(), database->GetRecordHandle()}) {
      // A handle is a multiple of 65536, which leaves the low 16 bits of an id for the index
      // within the database. The lowest handle is 65536 and not 0, so that a global id cannot look
      // like a local one and 0 can stand for none.
      EXPECT_EQ(handle % 65536, 0u);
      EXPECT_GE(handle, 65536u);
    }
    for (uint32_t i = 0; i < database->GetVolumeCount(); ++i) {
      const Volume& volume = database->GetVolumes()[i];
      // The tables must answer with the address inside the database's own array, not merely with
      // an equal volume. For shapes the low 16 bits of the id give the position in that array.
      EXPECT_EQ(VolumeTable::Get().Find(volume.id), &volume);
      EXPECT_EQ(ShapeTable::Get().Find(volume.shapeId), database->GetShapes() + (volume.shapeId & 0xFFFF));
      volumeIds.insert(volume.id);
      shapeIds.insert(volume.shapeId);
      // The third volume names no record and has record id 0, which both databases share, so it is
      // left out of the uniqueness count.
      if (volume.databaseRecordId != 0) recordIds.insert(volume.databaseRecordId);
    }
  }
  // Two databases with three volumes, two shapes and two used records apiece give 6, 4 and 4
  // different ids; a smaller figure would mean that ids collide.
  EXPECT_EQ(volumeIds.size(), 6u);
  EXPECT_EQ(shapeIds.size(), 4u);
  EXPECT_EQ(recordIds.size(), 4u);
}

// Slots belong to a database id and not to a loaded object, so ids stay the same across reloads,
// whether the old version is still alive or already gone.
TEST_F(VolumeDbFixture, ReloadingADatabaseIdReusesItsSlots) {
  VolumeDbPtr old = Published(WithDatabaseId(701), "worlds/c.objres");
  const uint32_t handles[] = {old->GetShapeHandle(), old->GetVolumeHandle(), old->GetRecordHandle()};
  const uint32_t slotsInUse = VolumeTable::Get().Slots().SlotsInUse();

  // A newer version finalised while the old one is still held takes the same slots; when the old
  // one goes it leaves them to the newer.
  VolumeDbPtr newer = Published(WithDatabaseId(701), "worlds/c2.objres");
  EXPECT_EQ(newer->GetShapeHandle(), handles[0]);
  EXPECT_EQ(newer->GetVolumeHandle(), handles[1]);
  EXPECT_EQ(newer->GetRecordHandle(), handles[2]);
  // Destroying the old version must not empty the slot, because by now the slot refers to the
  // newer one.
  old.reset();
  EXPECT_EQ(VolumeTable::Get().Find(newer->GetVolumes()[0].id), &newer->GetVolumes()[0]);

  // Now nothing with id 701 is loaded, yet the slot stays reserved for that id: the next load gets
  // the same handle and the number of slots in use does not grow.
  newer.reset();
  VolumeDbPtr again = Published(WithDatabaseId(701), "worlds/c.objres");
  EXPECT_EQ(again->GetVolumeHandle(), handles[1]);
  EXPECT_EQ(VolumeTable::Get().Slots().SlotsInUse(), slotsInUse);
  EXPECT_EQ(VolumeTable::Get().Find(again->GetVolumes()[2].id), &again->GetVolumes()[2]);
}

// Link numbers in a file are local to it, so publishing adds a base taken from the server
// manager's link counter. Otherwise link 7 of one database would join link 7 of another.
TEST_F(VolumeDbFixture, LinkNumbersOfALaterDatabaseStartAboveTheEarlierOnes) {
  VolumeDbPtr first = Published(WithDatabaseId(801), "worlds/d.objres");
  VolumeDbPtr second = Published(WithDatabaseId(802), "worlds/e.objres");
  uint32_t firstHighest = 0;
  for (uint32_t i = 0; i < first->GetVolumeCount(); ++i)
    firstHighest = std::max(firstHighest, first->GetVolumes()[i].linkNumber);
  // The fixture sets the counter to 0, so the first database keeps its numbers 7 and 12 and leaves
  // the counter at 12. The second then gets 12 + 7 = 19 and 12 + 12 = 24.
  EXPECT_EQ(firstHighest, 12u);
  for (uint32_t i = 0; i < second->GetVolumeCount(); ++i) {
    const uint32_t link = second->GetVolumes()[i].linkNumber;
    if (i == 2) {
      EXPECT_EQ(link, 0u) << "no link stays none";
    } else {
      EXPECT_GT(link, firstHighest);
    }
  }
}

TEST_F(VolumeDbFixture, LinkCounterIsAdvancedOrResetWhenItWouldNotFit) {
  // The database's highest link number is 12.
  const struct {
    // With C the counter before and M = 12, the base is C and the counter becomes C + (C + M): 100
    // gives 212, and 0x7FFFFFF0 gives 0xFFFFFFEC, which still fits. For 0xFFFFFF00 the numbers
    // themselves fit, so the base is kept and just the counter goes back to 0. For 0xFFFFFFFA even
    // C + M overflows, so the base becomes 0.
    uint32_t counter;
    uint32_t base;
    uint32_t counterAfter;
  } cases[] = {
      {0, 0, 12},
      {100, 100, 212},
      {0x7FFFFFF0u, 0x7FFFFFF0u, 0xFFFFFFECu},
      {0xFFFFFF00u, 0xFFFFFF00u, 0},  // 2C + M is past 32 bits
      {0xFFFFFFFAu, 0, 12},           // C + M is past 32 bits: numbering starts again
  };
  for (const auto& c : cases) {
    // The counter is kept by the server's manager, and setting it there is enough to control the
    // base for the whole database.
    GetServerVolumeBrushMgr().SetLinkCounter(c.counter);
    VolumeDbPtr database = Published(WithDatabaseId(811), "worlds/f.objres");
    EXPECT_EQ(database->GetLinkBase(), c.base) << c.counter;
    // Volume 1 is the ladder with link 12, the highest number in the file, so it is the first that
    // would overflow if the base were too large.
    EXPECT_EQ(database->GetVolumes()[1].linkNumber, c.base + 12) << c.counter;
    EXPECT_EQ(GetServerVolumeBrushMgr().GetLinkCounter(), c.counterAfter) << c.counter;
  }
}

// Compares the managers before publishing and after Unpublish, then tries the old global ids once
// the database itself has been destroyed.
TEST_F(VolumeDbFixture, UnpublishingLeavesTheManagersAsBeforeAndNoIdResolving) {
  const auto serverBefore = SetIndexOf(GetServerVolumeBrushMgr());
  const auto clientBefore = SetIndexOf(GetClientVolumeBrushMgr());
  const uint32_t recordsBefore = GetClientVolumeBrushMgr().GetBrushRecordCount();
  VolumeDbPtr database = Published(WithDatabaseId(901), "worlds/g.objres");
  ASSERT_TRUE(database->IsFinalised());
  // Publishing adds two entries on the server: the database's own set and set 40.
  EXPECT_EQ(SetIndexOf(GetServerVolumeBrushMgr()).size(), serverBefore.size() + 2);
  EXPECT_GT(GetClientVolumeBrushMgr().GetBrushRecordCount(), recordsBefore);
  // The volumes are copied because their ids are needed after the database, which owns the
  // originals, has been destroyed.
  std::vector<Volume> published(database->GetVolumes(), database->GetVolumes() + database->GetVolumeCount());

  database->Unpublish();
  EXPECT_FALSE(database->IsFinalised());
  EXPECT_EQ(SetIndexOf(GetServerVolumeBrushMgr()), serverBefore);
  EXPECT_EQ(SetIndexOf(GetClientVolumeBrushMgr()), clientBefore);
  EXPECT_EQ(GetClientVolumeBrushMgr().GetBrushRecordCount(), recordsBefore);
  // Destroying an already unpublished database has to work too, without undoing its publication a
  // second time.
  database.reset();

  for (const Volume& volume : published) {
    EXPECT_EQ(VolumeTable::Get().Find(volume.id), nullptr);
    EXPECT_EQ(ShapeTable::Get().Find(volume.shapeId), nullptr);
    EXPECT_EQ(VolumeDbSlots::Get().FindRecord(volume.databaseRecordId), nullptr);
    // An id that no longer resolves must make brush creation fail with null instead of reaching
    // into freed volumes.
    EXPECT_EQ(GetServerVolumeBrushMgr().CreateBrush(volume.id, 0, Placement{}, false), nullptr);
  }
  EXPECT_TRUE(BrushesAt(GetClientVolumeBrushMgr(), kWater, {0, 0, 0}).empty());
}

// A reload of the same object resource finalises the new version while the old one is still held
// (and while the game holds sets and brushes of the old one); once the old one goes, the sets of
// that name must spawn from the new version, and nothing may point into the old block.
TEST_F(VolumeDbFixture, AReloadUnderTheSameNameKeepsItsSetsSpawningFromTheNewVersion) {
  const auto serverBefore = SetIndexOf(GetServerVolumeBrushMgr());
  const uint32_t key = ComputeNameHash("worlds/reload.objres");
  VolumeDbPtr old = Published(WithDatabaseId(1201), "worlds/reload.objres");
  BrushSet* held = nullptr;
  // Spawned while only the old version exists, so this set's single brush comes from the old
  // version's third volume.
  GetClientVolumeBrushMgr().CreateBrushSet(&held, 40, key);
  ASSERT_EQ(held->GetBrushes().size(), 1u);
  VolumeBrush* heldBrush = held->GetBrushes()[0];
  // The brush gets a reference of its own because moving the set later spawns its brushes again;
  // the test wants the old one to live on past that and past its database.
  heldBrush->AddRef();

  VolumeDbPtr newer = Published(WithDatabaseId(1201), "worlds/reload.objres");
  ASSERT_TRUE(newer->IsFinalised());
  old.reset();

  for (CZTVolumeBrushMgr* mgr : {&GetClientVolumeBrushMgr(), &GetServerVolumeBrushMgr()}) {
    // The database's own set has two volumes and set 40 has one. The same counts hold on the
    // server, where the ladder is part of the set although the earlier point query there does not
    // find it.
    const struct {
      uint32_t database;
      size_t brushes;
    } sets[] = {{1201, 2}, {40, 1}};
    for (const auto& wanted : sets) {
      BrushSet* set = nullptr;
      mgr->CreateBrushSet(&set, wanted.database, key);
      ASSERT_EQ(set->GetBrushes().size(), wanted.brushes) << wanted.database;
      for (VolumeBrush* brush : set->GetBrushes())
        EXPECT_NE(VolumeTable::Get().Find(brush->GetVolumeId()), nullptr) << wanted.database;
      set->Release();
    }
  }
  // The old version's set, moved, spawns again from the new version.
  GetClientVolumeBrushMgr().SetBrushSetTransform(held, Placement{});
  ASSERT_EQ(held->GetBrushes().size(), 1u);
  // Comparing addresses proves that the set was spawned again from the new version's third volume.
  // An equal id would not be enough, since both versions share the same slots and ids.
  EXPECT_EQ(VolumeTable::Get().Find(held->GetBrushes()[0]->GetVolumeId()), &newer->GetVolumes()[2]);

  // The new version goes while the held set and brush are still alive, so releasing them
  // afterwards must not depend on either database.
  newer.reset();
  EXPECT_EQ(SetIndexOf(GetServerVolumeBrushMgr()), serverBefore);
  heldBrush->Release();
  held->Release();
}

// Content the reader takes but no tool would write: each database publishes, answers queries on
// both sides, has its sets spawned and moved, and unpublishes, leaving the set indexes as before.
TEST_F(VolumeDbFixture, OddButReadableContentPublishesAndUnpublishesCleanly) {
  using Change = std::function<void(VolumeDbContent&)>;
  const struct {
    const char* name;
    Change change;
  } cases[] = {
      {"a shape without planes", [](VolumeDbContent& c) { c.shapes[0].planeCount = 0; }},
      {"planes with zero normals",
       [](VolumeDbContent& c) {
         // With a zero normal the plane equation no longer depends on the point, so a plane
         // contains everything or nothing according to its distance.
         for (Plane& plane : c.planes) plane.normal = {0, 0, 0};
       }},
      {"vertices and bounds near the float limit",
       [](VolumeDbContent& c) {
         // The largest coordinate in the description is 4, which becomes 2e38. That is still a
         // finite float, but sums and squares of such values overflow.
         for (Vec3& v : c.vertices) v = 5e37f * v;
         for (VolumeDbShape& shape : c.shapes) shape = {{-3e38f, -3e38f, -3e38f}, {3e38f, 3e38f, 3e38f},
                                                       shape.firstPlane, shape.planeCount, shape.firstFaceCount,
                                                       shape.firstVertex};
       }},
      {"placements that overflow",
       [](VolumeDbContent& c) {
         for (VolumeDbVolume& v : c.volumes) {
           // Both values are finite and the scale is positive, so the reader accepts them, but
           // placing a corner at 1 gives 3e38 + 3e38 = 6e38, which is past the largest float.
           v.position = {3e38f, -3e38f, 3e38f};
           v.scale = 3e38f;
         }
       }},
      {"bounds that disagree with the vertices",
       [](VolumeDbContent& c) {
         // Every minimum now lies above its maximum, so bounds tests and cell ranges built from
         // these boxes are given inverted input.
         for (VolumeDbShape& shape : c.shapes) std::swap(shape.boundsMin, shape.boundsMax);
       }},
      {"rotations far from unit length",
       [](VolumeDbContent& c) {
         // The first rotation's squared length overflows a float, since 1e30 squared is 1e60, and
         // the second has length 0, so neither can simply be normalised.
         c.volumes[0].rotation = Quaternion{1e30f, 0, 1e30f, 1e30f};
         c.volumes[1].rotation = Quaternion{0, 0, 0, 0};
       }},
      {"set entries listing the same volumes twice",
       [](VolumeDbContent& c) {
         // The added entries carry the database's own id, so three entries now share one id and
         // key, and unpublishing has to remove them all.
         c.setEntries.push_back(c.setEntries[0]);
         c.setEntries.push_back({c.setEntries[0].databaseId, 2, 1});
       }},
      {"database id 0", [](VolumeDbContent& c) { c.databaseId = 0; }},
      {"a type id listed twice with other flags",
       [](VolumeDbContent& c) { c.types.push_back({c.types[0].id, 4, "Water again"}); }},
  };
  // The points cover the origin, the inside of the water and ladder volumes, the place of set 40,
  // and the position used by the overflowing placements.
  const Vec3 probes[] = {{0, 0, 0}, {0.5f, 0, 0}, {12, 0.5f, 2}, {100, 0, 0}, {3e38f, -3e38f, 3e38f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto serverBefore = SetIndexOf(GetServerVolumeBrushMgr());
    const auto clientBefore = SetIndexOf(GetClientVolumeBrushMgr());
    VolumeDbContent content = ContentOf(kWorldVolumes);
    c.change(content);
    VolumeDbPtr database = LoadContent(content);
    ASSERT_FALSE(database->IsEmpty());
    database->Finalize("worlds/odd.objres");
    ASSERT_TRUE(database->IsFinalised());
    const uint32_t key = ComputeNameHash("worlds/odd.objres");
    for (CZTVolumeBrushMgr* mgr : {&GetClientVolumeBrushMgr(), &GetServerVolumeBrushMgr()}) {
      // Every type, point and query shape is tried on both managers. The number of hits is not
      // checked, since odd geometry has no agreed answer; what matters is that queries and record
      // lookups complete.
      for (const uint32_t type : {kWater, kLadder}) {
        for (const Vec3& at : probes) {
          for (const VolumeQueryShape& shape :
               {VolumeQueryShape::MakePoint(at), VolumeQueryShape::MakeBox(at - Vec3{1, 1, 1}, at + Vec3{1, 1, 1}),
                VolumeQueryShape::MakeSphere(at, 2), VolumeQueryShape::MakeCylinder(at, 2, 1)}) {
            VolumeQuery* query = nullptr;
            mgr->CreateQuery(&query, type, shape, 0);
            for (uint32_t i = 0; i < query->GetResultCount(); ++i) mgr->GetResultDbRecord(query->GetResult(i));
            query->Release();
          }
        }
      }
      // The id is read back from the database because one of the cases changes it to 0.
      for (const uint32_t set : {database->GetDatabaseId(), 40u}) {
        BrushSet* brushes = nullptr;
        mgr->CreateBrushSet(&brushes, set, key);
        mgr->SetBrushSetTransform(brushes, Placement{});
        for (VolumeBrush* brush : brushes->GetBrushes()) mgr->GetBrushDbRecord(brush);
        brushes->Release();
      }
    }
    // There is no explicit Unpublish here: destroying the database has to do it. The indexes are
    // compared before the managers are cleared, so that Clear cannot hide an entry left behind.
    database.reset();
    EXPECT_EQ(SetIndexOf(GetServerVolumeBrushMgr()), serverBefore);
    EXPECT_EQ(SetIndexOf(GetClientVolumeBrushMgr()), clientBefore);
    GetServerVolumeBrushMgr().Clear();
    GetClientVolumeBrushMgr().Clear();
  }
}

// Finalising is done once: after an Unpublish, a further Finalize must not publish ids that were
// already made global a second time.
TEST_F(VolumeDbFixture, FinalizeAfterUnpublishPublishesNothingAgain) {
  const auto clientBefore = SetIndexOf(GetClientVolumeBrushMgr());
  VolumeDbPtr database = Published(WithDatabaseId(1301), "worlds/republish.objres");
  const std::vector<Volume> published(database->GetVolumes(), database->GetVolumes() + database->GetVolumeCount());
  database->Unpublish();
  database->Finalize("worlds/republish.objres");
  EXPECT_FALSE(database->IsFinalised());
  EXPECT_EQ(SetIndexOf(GetClientVolumeBrushMgr()), clientBefore);
  // The ids stay global after Unpublish. Had the second Finalize added its bases again, link 7
  // would have become 12 + 7 = 19.
  for (uint32_t i = 0; i < database->GetVolumeCount(); ++i) {
    EXPECT_EQ(database->GetVolumes()[i].id, published[i].id);
    EXPECT_EQ(database->GetVolumes()[i].shapeId, published[i].shapeId);
    EXPECT_EQ(database->GetVolumes()[i].linkNumber, published[i].linkNumber);
  }
}

TEST_F(VolumeDbFixture, ARecordIndexThatNamesNoRecordGivesNoRecord) {
  // A database whose records sit in the slot right after this one's would answer index 0x10000
  // of this one if the index were added unchecked.
  VolumeDbPtr neighbour;
  // Record indexes 0 and 1 exist, so 2 is the first one past the end. Added unchecked, 0x10000
  // would give this database's handle plus 65536, which is the id of the neighbour's first record.
  const struct {
    const char* name;
    std::function<void(VolumeDbContent&)> change;
    bool hasRecord;
  } cases[] = {
      {"an index inside the records", [](VolumeDbContent&) {}, true},
      {"the index just past the records", [](VolumeDbContent& c) { c.volumes[0].recordIndex = 2; }, false},
      {"an index that would reach the next slot", [](VolumeDbContent& c) { c.volumes[0].recordIndex = 0x10000; },
       false},
      {"no property database", [](VolumeDbContent& c) { c.propertyDatabase.clear(); }, false},
      {"a property database that is refused", [](VolumeDbContent& c) { c.propertyDatabase.assign(40, 0xAB); },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VolumeDbContent content = ContentOf(WithDatabaseId(1001));
    c.change(content);
    VolumeDbPtr database = LoadContent(content);
    database->Finalize("worlds/h.objres");
    ASSERT_TRUE(database->IsFinalised()) << "records never keep a database from being published";
    if (neighbour == nullptr) {
      // Made once, right after id 1001 first took its slot, so that 1002 gets the next one. Later
      // rounds reload 1001 into its old slot, and the two stay side by side; the assertion guards
      // that assumption.
      neighbour = Published(WithDatabaseId(1002), "worlds/i.objres");
      ASSERT_EQ(neighbour->GetRecordHandle(), database->GetRecordHandle() + 65536);
    }
    const uint32_t recordId = database->GetVolumes()[0].databaseRecordId;
    const uint8_t* record = VolumeDbSlots::Get().FindRecord(recordId);
    if (c.hasRecord) {
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(DatabaseRecordKey(record), ComputeNameHash("Deep"));
    } else {
      // A bad index becomes record id 0, the same as having no record, and the volume is published
      // all the same.
      EXPECT_EQ(recordId, 0u);
      EXPECT_EQ(record, nullptr);
    }
  }
}

// Drives the database through the registered resource type, as a resource loader would, from load
// to destruction, first with a good file and then with a refused one.
TEST_F(VolumeDbFixture, TheRegisteredTypeLoadsFinalisesSizesAndDestroys) {
  ASSERT_TRUE(RegisterVolumeDBType());
  EXPECT_FALSE(RegisterVolumeDBType()) << "one registration in the process";
  ResourceTypeRef type;
  ASSERT_TRUE(GetResourceTypeRegistry().FindByKey(ComputeNameHash(objres::kVolumeDbTypeName), type));
  EXPECT_EQ(type->GetFinalizeQueue(), kFinalizeQueueMain);

  const std::vector<uint8_t> bytes = tools::WriteVolumeDb(ContentOf(WithDatabaseId(1101)));
  StreamInPtr stream(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
  void* data = type->Load(*stream);
  ASSERT_NE(data, nullptr);
  // Finalize may answer a pointer, and here it must be the one Load gave, since the test goes on
  // using that address.
  EXPECT_EQ(type->Finalize(data, "worlds/j.objres"), data);
  auto* database = static_cast<CVolumeDB*>(data);
  ASSERT_TRUE(database->IsFinalised());
  const uint64_t propertyBytes = database->GetPropertyDatabase()->byteSize;
  // The size has to cover more than the object and its property data, because the block with
  // volumes and shapes counts too.
  EXPECT_GT(type->GetSize(data), sizeof(CVolumeDB) + propertyBytes);
  EXPECT_TRUE(type->CanRelease(data));
  // The id is read before Destroy, which frees the volume; afterwards the id must no longer
  // resolve, so destroying through the type also unpublishes.
  const uint32_t volumeId = database->GetVolumes()[0].id;
  type->Destroy(data);
  EXPECT_EQ(VolumeTable::Get().Find(volumeId), nullptr);

  // A refused file still answers an object, which finalises without effect.
  const uint8_t garbage[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  StreamInPtr bad(CreateMemoryStreamIn(garbage, sizeof(garbage)));
  void* empty = type->Load(*bad);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(type->Finalize(empty, "worlds/k.objres"), empty);
  // An empty database holds no block and no property data, so its size is exactly that of the
  // object.
  EXPECT_EQ(type->GetSize(empty), sizeof(CVolumeDB));
  type->Discard(empty);
  // The test drops its own reference to the type before unregistering it, and the true answer
  // shows that the registration made above was still there to remove.
  type.Reset();
  EXPECT_TRUE(UnregisterVolumeDBType());
}

}  // namespace
}  // namespace qv::test
