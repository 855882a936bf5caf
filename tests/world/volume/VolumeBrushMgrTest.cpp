// The manager: types, records, enabling, reference conventions, results, sets and Clear.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

#include "engine/core/string/NameHash.h"
#include "engine/render/debug/DebugLineBatch.h"
#include "engine/world/volume/VolumeTables.h"
#include "tests/world/volume/VolumeTestSupport.h"

namespace qv::test {
namespace {

TEST(VolumeTypes, RegistrationKeepsOneTypePerNameInIdOrder) {
  ScopedMgr s;
  s.mgr.RegisterVolumeType("Water");
  s.mgr.RegisterVolumeType("Lava");
  s.mgr.RegisterVolumeType("Water");
  s.mgr.RegisterVolumeType("");
  s.mgr.RegisterVolumeType(nullptr);
  const uint32_t water = ComputeNameHash("Water", 0);
  const uint32_t lava = ComputeNameHash("Lava", 0);
  ASSERT_EQ(s.mgr.GetVolumeTypeCount(), 2u);
  EXPECT_EQ(s.mgr.GetVolumeTypeIndex(water), 0);
  EXPECT_EQ(s.mgr.GetVolumeTypeIndex(lava), 1);
  EXPECT_LT(s.mgr.GetVolumeTypeIdAt(0), s.mgr.GetVolumeTypeIdAt(1));
  EXPECT_EQ(s.mgr.GetVolumeTypeIdAt(2), 0u);
  EXPECT_EQ(s.mgr.GetVolumeTypeAt(2), nullptr);
  EXPECT_STREQ(s.mgr.GetVolumeTypeName(water), "Water");
  EXPECT_STREQ(s.mgr.GetVolumeTypeName(12345), "*Unknown Volume Type*");
  EXPECT_EQ(s.mgr.GetVolumeTypeIndex(12345), -1);
  uint32_t colour = 0;
  s.mgr.GetVolumeTypeColor(&colour, water);
  EXPECT_EQ(colour, 0x80000080u | ((water & 0xFFu) << 16) | (((water >> 16) & 0xFFu) << 8));
  s.mgr.GetVolumeTypeColor(&colour, 12345);
  EXPECT_EQ(colour, 0xFFFFFFFFu);
  EXPECT_NE(s.mgr.GetTypeGrid(water), s.mgr.GetTypeGrid(lava));  // named types get their own grid
}

TEST(VolumeTypes, ListsAndDatabaseRecordsChooseTheGrid) {
  ScopedMgr client;
  CZTVolumeBrushMgr serverMgr(0);
  VolumeTypeListEntry list[3];
  list[0] = {11, kVolumeGridShared, "shared", 0};
  list[1] = {12, kVolumeGridOwn, "own", 0};
  list[2] = {0, kVolumeGridOwn, "ignored", 0};
  client.mgr.AddVolumeTypes(list, 3);
  EXPECT_EQ(client.mgr.GetVolumeTypeCount(), 2u);
  uint32_t colour = 0;
  client.mgr.GetVolumeTypeColor(&colour, 11);
  EXPECT_EQ(colour, 0x80808080u);

  // Flags: bit 1 client side, bit 0 server side, bit 2 own grid.
  VolumeTypeRecord records[3];
  records[0] = {21, 0x2, "client shared", {}};
  records[1] = {22, 0x2 | 0x4, "client own", {}};
  records[2] = {23, 0x1 | 0x4, "server own", {}};
  client.mgr.AddVolumeTypesFiltered(records, 3);
  serverMgr.AddVolumeTypesFiltered(records, 3);
  const struct {
    CZTVolumeBrushMgr* mgr;
    uint32_t id;
    uint32_t mode;
  } cases[] = {
      {&client.mgr, 21, kVolumeGridShared}, {&client.mgr, 22, kVolumeGridOwn}, {&client.mgr, 23, kVolumeGridNone},
      {&serverMgr, 21, kVolumeGridNone},    {&serverMgr, 22, kVolumeGridNone}, {&serverMgr, 23, kVolumeGridOwn},
  };
  for (const auto& c : cases) {
    const int32_t index = c.mgr->GetVolumeTypeIndex(c.id);
    ASSERT_GE(index, 0);
    const VolumeType* type = nullptr;
    for (uint32_t i = 0; i < c.mgr->GetVolumeTypeCount(); ++i)
      if (c.mgr->GetVolumeTypeIdAt(i) == c.id) type = c.mgr->GetVolumeTypeAt(i);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->gridMode, c.mode) << c.id;
    EXPECT_EQ(type->grid == nullptr, c.mode == kVolumeGridNone) << c.id;
  }
  EXPECT_EQ(client.mgr.GetTypeGrid(11), client.mgr.GetTypeGrid(21));  // both on the shared grid
  EXPECT_STREQ(serverMgr.GetVolumeTypeName(21), "*Unknown Volume Type*");  // no grid on this side
  serverMgr.Clear();
}

TEST(VolumeTypes, TheTypeAfter32767IsRefused) {
  ScopedMgr s;
  std::vector<VolumeTypeListEntry> list(kMaxVolumeTypes + 1);
  for (uint32_t i = 0; i < list.size(); ++i) list[i] = {i + 1, kVolumeGridNone, "t", 0};
  s.mgr.AddVolumeTypes(list.data(), static_cast<uint32_t>(list.size()));
  EXPECT_EQ(s.mgr.GetVolumeTypeCount(), kMaxVolumeTypes);
  EXPECT_EQ(s.mgr.GetVolumeTypeIndex(kMaxVolumeTypes), static_cast<int32_t>(kMaxVolumeTypes - 1));
  EXPECT_EQ(s.mgr.GetVolumeTypeIndex(kMaxVolumeTypes + 1), -1);
  s.mgr.RegisterVolumeType("OneTooMany");
  EXPECT_EQ(s.mgr.GetVolumeTypeCount(), kMaxVolumeTypes);
}

class VolumeBrushes : public ::testing::Test {
 protected:
  void SetUp() override { s.mgr.RegisterVolumeType("Zone"); }
  uint32_t zone = ComputeNameHash("Zone", 0);
  ScopedMgr s;
};

TEST_F(VolumeBrushes, DisabledBrushesKeepTheirRecordButNoQuerySeesThem) {
  VolumeBrush* brush = MakeBox(s.mgr, zone, {100, 100, 100}, At({0, 0, 0}));
  ASSERT_NE(brush, nullptr);
  const auto probe = VolumeQueryShape::MakePoint({10, 10, 10});
  EXPECT_EQ(QueryOnce(s.mgr, zone, probe).count(brush), 1u);
  const int32_t record = brush->GetRecordIndex();

  brush->AddRef();  // consumed by the call
  EXPECT_TRUE(s.mgr.SetBrushEnabled(brush, false));
  EXPECT_EQ(brush->GetReferenceCount(), 1);
  EXPECT_FALSE(brush->IsEnabled());
  EXPECT_EQ(brush->GetRecordIndex(), record);
  EXPECT_NE(brush->GetKey() & kBrushKeyDisabled, 0u);
  EXPECT_TRUE(QueryOnce(s.mgr, zone, probe).empty());

  brush->AddRef();
  s.mgr.SetBrushEnabled(brush, true);
  EXPECT_EQ(brush->GetRecordIndex(), record);
  EXPECT_EQ(QueryOnce(s.mgr, zone, probe).count(brush), 1u);
  brush->Release();
}

TEST_F(VolumeBrushes, RemovingRecordThreeOfFiveMovesTheLastIntoItsPlace) {
  std::vector<VolumeBrush*> brushes;
  for (int i = 0; i < 5; ++i) brushes.push_back(MakeBox(s.mgr, zone, {10, 10, 10}, At({i * 100.0f, 0, 0})));
  VolumeBrush* last = brushes[4];
  EXPECT_TRUE(s.mgr.RemoveBrushRecord(3));
  EXPECT_EQ(brushes[3]->GetRecordIndex(), kNoBrushRecord);
  EXPECT_EQ(last->GetRecordIndex(), 3);
  EXPECT_EQ(last->GetKey() & 0xFFFFu, 3u);
  EXPECT_EQ(s.mgr.GetBrushRecord(3)->brush, last);
  EXPECT_EQ(s.mgr.GetBrushRecordCount(), 4u);
  EXPECT_EQ(s.mgr.GetBrushRecordIndex(s.mgr.GetBrushRecord(3)), 3);
  EXPECT_EQ(s.mgr.GetBrushRecord(4), nullptr);
  EXPECT_FALSE(s.mgr.RemoveBrushRecord(-1));
  // The moved brush is found under its new key, the removed one no longer.
  EXPECT_EQ(QueryOnce(s.mgr, zone, VolumeQueryShape::MakePoint({400, 0, 0})), std::set<VolumeBrush*>{last});
  EXPECT_TRUE(QueryOnce(s.mgr, zone, VolumeQueryShape::MakePoint({300, 0, 0})).empty());
  for (VolumeBrush* brush : brushes) brush->Release();
  EXPECT_EQ(s.mgr.GetBrushRecordCount(), 0u);
}

TEST_F(VolumeBrushes, ResultsForgetBrushesThatAreDestroyed) {
  VolumeBrush* a = MakeBox(s.mgr, zone, {10, 10, 10}, At({0, 0, 0}), true, 41);
  VolumeBrush* b = MakeBox(s.mgr, zone, {10, 10, 10}, At({2, 0, 0}), true, 42);
  VolumeQuery* query = nullptr;
  s.mgr.CreateQuery(&query, zone, VolumeQueryShape::MakeSphere({1, 0, 0}, 1), 0);
  ASSERT_EQ(query->GetResultCount(), 2u);
  EXPECT_TRUE(query->IsDone());
  a->Release();
  std::set<VolumeBrush*> left;
  for (uint32_t i = 0; i < 2; ++i) left.insert(query->GetResult(i)->GetBrush());
  EXPECT_EQ(left, (std::set<VolumeBrush*>{nullptr, b}));
  EXPECT_EQ(s.mgr.RunQuery(query), 1u);
  EXPECT_EQ(query->GetResult(0)->GetBrush()->GetValue(), 42u);
  query->Release();
  EXPECT_FALSE(b->HasListeners());
  b->Release();
}

TEST_F(VolumeBrushes, LimitsFixedArraysAndRerunsAllocateNoMoreLinks) {
  std::vector<VolumeBrush*> brushes;
  for (int i = 0; i < 40; ++i) brushes.push_back(MakeBox(s.mgr, zone, {10, 10, 10}, At({i * 1.0f, 0, 0})));
  const auto everything = VolumeQueryShape::MakeBox({-100, -100, -100}, {100, 100, 100});
  VolumeQuery* limited = nullptr;
  s.mgr.CreateQuery(&limited, zone, everything, 5);
  EXPECT_EQ(limited->GetResultCount(), 5u);
  limited->Release();

  VolumeQuery* query = nullptr;
  s.mgr.CreateQuery(&query, zone, everything, 0);
  EXPECT_EQ(query->GetResultCount(), 40u);
  EXPECT_EQ(query->GetLinkCapacity(), 64u);  // rounded up to a multiple of 32
  const VolumeResultLink* first = query->GetResult(0);
  query->SetShape(VolumeQueryShape::MakePoint({5, 0, 0}));
  EXPECT_GT(query->Run(), 0u);
  EXPECT_EQ(query->GetResult(0), first);  // same array: nothing was reallocated

  VolumeResultLink fixed[3];
  query->SetFixedResults(fixed, 3);
  query->SetShape(everything);
  EXPECT_EQ(query->Run(), 3u);
  EXPECT_EQ(query->GetResult(0), &fixed[0]);
  EXPECT_NE(fixed[2].GetBrush(), nullptr);
  query->SetFixedResults(nullptr, 0);
  EXPECT_EQ(fixed[0].GetBrush(), nullptr);
  query->Release();
  for (VolumeBrush* brush : brushes) brush->Release();
}

TEST_F(VolumeBrushes, QueriesOfTypesWithoutAGridFinishEmpty) {
  VolumeTypeRecord record{99, 0x1, "server only", {}};
  s.mgr.AddVolumeTypesFiltered(&record, 1);  // client side: no grid
  VolumeBrush* brush = MakeBox(s.mgr, 99, {10, 10, 10}, At({}));
  ASSERT_NE(brush, nullptr);
  for (uint32_t type : {99u, 12345u}) {
    VolumeQuery* query = nullptr;
    s.mgr.CreateQuery(&query, type, VolumeQueryShape::MakePoint({}), 0);
    EXPECT_TRUE(query->IsDone());
    EXPECT_EQ(query->GetResultCount(), 0u);
    query->Release();
  }
  EXPECT_EQ(s.mgr.RunQuery(nullptr), 0u);
  brush->Release();
}

TEST_F(VolumeBrushes, BadArgumentsAreRefused) {
  EXPECT_EQ(s.mgr.CreateBrush(0, 0, At({}), false), nullptr);
  EXPECT_EQ(s.mgr.CreateBrush(0xFFF0, 0, At({}), false), nullptr);  // no such volume
  EXPECT_EQ(s.mgr.CreateVolume(At({}), zone, 0), 0u);
  EXPECT_FALSE(s.mgr.SetBrushEnabled(nullptr, true));
  s.mgr.SetBrushSetEnabled(nullptr, true);
  s.mgr.SetBrushTransform(nullptr, At({}));
  EXPECT_FALSE(s.mgr.TestBrush(nullptr, nullptr));
  EXPECT_FALSE(s.mgr.AllBrushesTouch(nullptr, nullptr));
  EXPECT_EQ(s.mgr.GetBrushDbRecord(nullptr), nullptr);
  ShapeGeometry geometry{1, nullptr, nullptr, nullptr};
  s.mgr.GetShapeGeometry(0xFFFF, &geometry);
  EXPECT_EQ(geometry.planeCount, 0u);
}

TEST_F(VolumeBrushes, MovingABrushMovesItInTheGrid) {
  VolumeBrush* brush = MakeBox(s.mgr, zone, {10, 10, 10}, At({0, 0, 0}));
  s.mgr.SetBrushTransform(brush, At({50000, 0, -70000}));
  EXPECT_TRUE(QueryOnce(s.mgr, zone, VolumeQueryShape::MakePoint({0, 0, 0})).empty());
  EXPECT_EQ(QueryOnce(s.mgr, zone, VolumeQueryShape::MakePoint({50001, 0, -70001})).size(), 1u);
  brush->Release();
}

TEST_F(VolumeBrushes, DrawingOutlinesEveryFaceInTheTypeColour) {
  VolumeBrush* brush = MakeBox(s.mgr, zone, {2, 2, 2}, At({10, 0, 0}));
  // No render thread runs: the batch takes the lines at once; outside a view a flush only empties it.
  CDebugLineBatch::Flush();
  s.mgr.DrawBrush(brush);
  // Six faces, each a closed outline of six points: six lines a face.
  ASSERT_EQ(CDebugLineBatch::GetLineCount(), 36u);
  uint32_t colour = 0;
  s.mgr.GetVolumeTypeColor(&colour, zone);
  const DrawPrimVertex* vertices = CDebugLineBatch::GetLineVertices();
  for (uint32_t i = 0; i < 36 * 2; ++i) {
    EXPECT_EQ(vertices[i].colour, colour);
    EXPECT_GE(vertices[i].x, 9.0f);
    EXPECT_LE(vertices[i].x, 11.0f);
  }
  // Each face's outline closes: its first line runs from its last point to its first, which the
  // face's second line starts from.
  for (uint32_t face = 0; face < 6; ++face) {
    const DrawPrimVertex* lines = vertices + face * 12;
    EXPECT_EQ(lines[1].x, lines[2].x);
    EXPECT_EQ(lines[1].y, lines[2].y);
    EXPECT_EQ(lines[1].z, lines[2].z);
    EXPECT_EQ(lines[0].x, lines[11].x);
    EXPECT_EQ(lines[0].y, lines[11].y);
    EXPECT_EQ(lines[0].z, lines[11].z);
  }
  CDebugLineBatch::Flush();
  EXPECT_EQ(CDebugLineBatch::GetLineCount(), 0u);
  brush->Release();
}

// A database's contents published into the three slot tables: two volumes of one box shape.
struct FakeDatabase {
  ConvexShape shape;
  Volume volumes[2];
  uint8_t records[2][kVolumeDbRecordSize] = {};
  VolumeDatabaseContents contents;
  uint32_t shapeHandle = 0, volumeHandle = 0, recordHandle = 0;

  FakeDatabase(uint32_t databaseId, uint32_t typeId) {
    const uint32_t boxId = ShapeTable::Get().AddBox({-1, -1, -1}, {1, 1, 1});
    shape = *ShapeTable::Get().Find(boxId);  // borrows the run-time box's arrays
    shape.owned = 0;
    contents = {&shape, 1, volumes, 2, &records[0][0], 2};
    shapeHandle = RegisterDatabaseSlot(ShapeTable::Get().Slots(), databaseId, &contents);
    volumeHandle = RegisterDatabaseSlot(VolumeTable::Get().Slots(), databaseId, &contents);
    recordHandle = RegisterDatabaseSlot(VolumeDbSlots::Get(), databaseId, &contents);
    for (uint32_t i = 0; i < 2; ++i) {
      volumes[i].placement = At({i * 10.0f, 0, 0});
      volumes[i].typeId = typeId;
      volumes[i].id = volumeHandle + i;
      volumes[i].shapeId = shapeHandle;
      volumes[i].databaseRecordId = recordHandle + i;
      records[i][0] = static_cast<uint8_t>(0xA0 + i);
    }
  }
  ~FakeDatabase() {
    ClearDatabaseSlot(ShapeTable::Get().Slots(), shapeHandle);
    ClearDatabaseSlot(VolumeTable::Get().Slots(), volumeHandle);
    ClearDatabaseSlot(VolumeDbSlots::Get(), recordHandle);
  }
};

TEST_F(VolumeBrushes, SetsSpawnTheVolumesOfTheirEntryAndFollowNewPlacements) {
  // Destroyed last: a manager's destruction clears the process-wide run-time tables.
  CZTVolumeBrushMgr other;
  FakeDatabase database(0x5EED, zone);
  const SetIndexEntry entry{77, 0x5EED, 2, database.volumes};
  s.mgr.AddSetIndexEntries(&entry, 1);

  BrushSet* set = nullptr;
  s.mgr.CreateBrushSet(&set, 0x5EED, 77);
  ASSERT_EQ(set->GetBrushes().size(), 2u);
  VolumeBrush* second = set->GetBrushes()[1];
  ASSERT_NE(s.mgr.GetBrushDbRecord(second), nullptr);
  EXPECT_EQ(s.mgr.GetBrushDbRecord(second)[0], 0xA1);
  VolumeQuery* query = nullptr;
  s.mgr.CreateQuery(&query, zone, VolumeQueryShape::MakePoint({10, 0, 0}), 0);
  ASSERT_EQ(query->GetResultCount(), 1u);
  EXPECT_EQ(s.mgr.GetResultDbRecord(query->GetResult(0))[0], 0xA1);
  EXPECT_TRUE(s.mgr.AnyBrushTouches(set, query));
  EXPECT_FALSE(s.mgr.AllBrushesTouch(set, query));
  EXPECT_EQ(s.mgr.CountBrushesTouching(set, query, false), 1u);

  s.mgr.SetBrushSetTransform(set, At({1000, 0, 0}));
  EXPECT_EQ(s.mgr.RunQuery(query), 0u);
  EXPECT_EQ(QueryOnce(s.mgr, zone, VolumeQueryShape::MakePoint({1010, 0, 0})).size(), 1u);

  // Moved through another manager (whose set index lacks the entry), the set still respawns
  // from its own.
  other.SetBrushSetTransform(set, At({2000, 0, 0}));
  ASSERT_EQ(set->GetBrushes().size(), 2u);
  EXPECT_EQ(set->GetBrushes()[0]->GetManager(), &s.mgr);
  EXPECT_EQ(QueryOnce(s.mgr, zone, VolumeQueryShape::MakePoint({2010, 0, 0})).size(), 1u);
  EXPECT_EQ(other.GetBrushRecordCount(), 0u);
  s.mgr.SetBrushSetTransform(set, At({1000, 0, 0}));

  // Disabling a set consumes the caller's set reference, not the set's brush references.
  set->AddRef();
  s.mgr.SetBrushSetEnabled(set, false);
  EXPECT_EQ(set->GetReferenceCount(), 1);
  for (VolumeBrush* brush : set->GetBrushes()) EXPECT_EQ(brush->GetReferenceCount(), 1);
  EXPECT_TRUE(QueryOnce(s.mgr, zone, VolumeQueryShape::MakePoint({1010, 0, 0})).empty());

  // An unknown key spawns nothing.
  BrushSet* empty = nullptr;
  s.mgr.CreateBrushSet(&empty, 0x5EED, 78);
  EXPECT_TRUE(empty->GetBrushes().empty());
  EXPECT_FALSE(s.mgr.AllBrushesTouch(empty, query));
  empty->Release();

  query->Release();
  s.mgr.DestroyBrushSetBrushes(set);
  EXPECT_EQ(s.mgr.GetBrushRecordCount(), 0u);
  s.mgr.RemoveSetIndexEntries(&entry, 1);
  EXPECT_TRUE(s.mgr.GetSetIndex().empty());
}

// Scaled by 0 or less (or by a scale that is not a finite number) a brush has no inside and no
// query could find it: such placements are refused wherever a brush is placed, the world scale
// being the placement's times the volume's.
TEST_F(VolumeBrushes, PlacementsWithoutAScaleAboveZeroAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    float volumeScale;
    float scale;
  };
  const Case cases[] = {
      {"zero", 1.0f, 0.0f},          {"negative zero", 1.0f, -0.0f}, {"negative", 1.0f, -1.0f},
      {"not a number", 1.0f, nan},   {"infinite", 1.0f, inf},
      {"a volume scaled by zero", 0.0f, 1.0f},
      {"a world scale below the smallest float", 1e-30f, 1e-30f},
  };
  FakeDatabase database(0x5CA1, zone);
  const SetIndexEntry entry{91, 0x5CA1, 2, database.volumes};
  s.mgr.AddSetIndexEntries(&entry, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t shape = ShapeTable::Get().AddBox({-1, -1, -1}, {1, 1, 1});
    const uint32_t volume = s.mgr.CreateVolume(At({}, c.volumeScale), zone, shape);
    if (!(c.volumeScale > 0.0f)) {
      EXPECT_EQ(volume, 0u);
    } else {
      ASSERT_NE(volume, 0u);
      EXPECT_EQ(s.mgr.CreateBrush(volume, 0, At({}, c.scale), false), nullptr);
      EXPECT_TRUE(s.mgr.DestroyVolume(volume));
    }
    EXPECT_TRUE(s.mgr.DestroyShape(shape));
    if (c.scale > 0.0f && c.scale < inf) continue;

    EXPECT_EQ(MakeBox(s.mgr, zone, {100, 100, 100}, At({0, 0, 0}, c.scale)), nullptr);

    // A brush or a set keeps its placement when given such a one.
    VolumeBrush* brush = MakeBox(s.mgr, zone, {100, 100, 100}, At({500, 0, 0}));
    s.mgr.SetBrushTransform(brush, At({0, 0, 0}, c.scale));
    EXPECT_EQ(QueryOnce(s.mgr, zone, VolumeQueryShape::MakePoint({500, 0, 0})).count(brush), 1u);
    brush->Release();
    BrushSet* set = nullptr;
    s.mgr.CreateBrushSet(&set, 0x5CA1, 91);
    s.mgr.SetBrushSetTransform(set, At({1000, 0, 0}, c.scale));
    ASSERT_EQ(set->GetBrushes().size(), 2u);
    EXPECT_EQ(QueryOnce(s.mgr, zone, VolumeQueryShape::MakePoint({10, 0, 0})).size(), 1u);
    s.mgr.DestroyBrushSetBrushes(set);
  }
  EXPECT_EQ(s.mgr.GetBrushRecordCount(), 0u);
  s.mgr.RemoveSetIndexEntries(&entry, 1);
}

// A set's scale times a volume's own can leave the float range although each is usable: such a
// placement is refused for the whole set before any brush is let go of, so the set keeps all its
// brushes where they were.
TEST_F(VolumeBrushes, SetPlacementsSomeVolumeCannotTakeAreRefusedWhole) {
  struct Case {
    const char* name;
    float volumeScale;  // the second volume's own
    float scale;
  };
  const Case cases[] = {
      {"a product beyond the largest float", 1e30f, 1e10f},
      {"the largest float doubled", std::numeric_limits<float>::max(), 2.0f},
      {"a product below the smallest float", 1e-30f, 1e-20f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDatabase database(0x0F10, zone);
    database.volumes[1].placement.scale = c.volumeScale;
    const SetIndexEntry entry{92, 0x0F10, 2, database.volumes};
    s.mgr.AddSetIndexEntries(&entry, 1);
    BrushSet* set = nullptr;
    s.mgr.CreateBrushSet(&set, 0x0F10, 92);
    ASSERT_EQ(set->GetBrushes().size(), 2u);
    const std::vector<VolumeBrush*> before = set->GetBrushes();

    s.mgr.SetBrushSetTransform(set, At({1000, 0, 0}, c.scale));
    EXPECT_EQ(set->GetBrushes(), before);
    EXPECT_EQ(QueryOnce(s.mgr, zone, VolumeQueryShape::MakePoint({0, 0, 0})).count(before[0]), 1u);

    s.mgr.DestroyBrushSetBrushes(set);
    s.mgr.RemoveSetIndexEntries(&entry, 1);
  }
  EXPECT_EQ(s.mgr.GetBrushRecordCount(), 0u);
}

// A volume of a set that no placement can place (no scale, or a rotation of no length, as a
// broken database may hold) never had a brush: it does not hold the rest of the set where it is.
TEST_F(VolumeBrushes, AVolumeNoPlacementCanPlaceDoesNotPinItsSet) {
  struct Case {
    const char* name;
    float volumeScale;         // the second volume's own
    Quaternion volumeRotation;  // the second volume's own
  };
  const Case cases[] = {
      {"a volume without a scale", 0.0f, Quaternion{}},
      {"a volume whose rotation has no length", 1.0f, Quaternion{0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDatabase database(0x0F11, zone);
    database.volumes[1].placement.scale = c.volumeScale;
    database.volumes[1].placement.rotation = c.volumeRotation;
    const SetIndexEntry entry{93, 0x0F11, 2, database.volumes};
    s.mgr.AddSetIndexEntries(&entry, 1);
    BrushSet* set = nullptr;
    s.mgr.CreateBrushSet(&set, 0x0F11, 93);
    ASSERT_EQ(set->GetBrushes().size(), 1u);

    s.mgr.SetBrushSetTransform(set, At({1000, 0, 0}));
    ASSERT_EQ(set->GetBrushes().size(), 1u);
    EXPECT_EQ(QueryOnce(s.mgr, zone, VolumeQueryShape::MakePoint({1000, 0, 0})).count(set->GetBrushes()[0]), 1u);
    EXPECT_TRUE(QueryOnce(s.mgr, zone, VolumeQueryShape::MakePoint({0, 0, 0})).empty());

    s.mgr.DestroyBrushSetBrushes(set);
    s.mgr.RemoveSetIndexEntries(&entry, 1);
  }
  EXPECT_EQ(s.mgr.GetBrushRecordCount(), 0u);
}

// A rotation turns a brush as its unit quaternion does, whatever its length (content writes a
// quarter turn about y as 0,1,0,1): a box 200 long on x, turned so, runs 100 each way along z and
// is bounded so. One with no length to turn by is refused as an unusable scale is.
TEST_F(VolumeBrushes, RotationsTurnAsTheirUnitQuaternionAndOnesWithoutLengthAreRefused) {
  for (const float length : {2.0f, 0.5f}) {
    SCOPED_TRACE(testing::Message() << "quaternion " << length << " long");
    const float c = length * 0.70710678f;
    VolumeBrush* brush = MakeBox(s.mgr, zone, {200, 40, 40}, At({0, 0, 0}, 1.0f, Quaternion{0, c, 0, c}));
    ASSERT_NE(brush, nullptr);
    EXPECT_NEAR(brush->GetBoundsMax().z, 100, 1e-3f);
    EXPECT_NEAR(brush->GetBoundsMax().x, 20, 1e-3f);
    for (const float z : {-95.0f, -60.0f, 0.0f, 60.0f, 95.0f})
      EXPECT_EQ(QueryOnce(s.mgr, zone, VolumeQueryShape::MakePoint({0, 0, z})).count(brush), 1u) << z;
    EXPECT_EQ(QueryOnce(s.mgr, zone, VolumeQueryShape::MakePoint({15, 0, 0})).count(brush), 1u);
    EXPECT_TRUE(QueryOnce(s.mgr, zone, VolumeQueryShape::MakePoint({25, 0, 0})).empty());
    brush->Release();
  }

  const Quaternion none{0, 0, 0, 0};
  EXPECT_EQ(MakeBox(s.mgr, zone, {100, 100, 100}, At({0, 0, 0}, 1.0f, none)), nullptr);
  const uint32_t shape = ShapeTable::Get().AddBox({-1, -1, -1}, {1, 1, 1});
  EXPECT_EQ(s.mgr.CreateVolume(At({}, 1.0f, none), zone, shape), 0u);
  VolumeBrush* brush = MakeBox(s.mgr, zone, {100, 100, 100}, At({500, 0, 0}));
  s.mgr.SetBrushTransform(brush, At({0, 0, 0}, 1.0f, none));
  EXPECT_EQ(QueryOnce(s.mgr, zone, VolumeQueryShape::MakePoint({500, 0, 0})).count(brush), 1u);
  brush->Release();
  EXPECT_TRUE(s.mgr.DestroyShape(shape));
}

TEST_F(VolumeBrushes, ClearEmptiesSetsAndDetachesBrushesStillHeld) {
  VolumeBrush* held = MakeBox(s.mgr, zone, {10, 10, 10}, At({}));
  FakeDatabase database(0x5EEE, zone);
  const SetIndexEntry entry{5, 0x5EEE, 2, database.volumes};
  s.mgr.AddSetIndexEntries(&entry, 1);
  BrushSet* set = nullptr;
  s.mgr.CreateBrushSet(&set, 0x5EEE, 5);
  ASSERT_EQ(set->GetBrushes().size(), 2u);
  const uint32_t shapeId = held->GetShapeId();

  CZTVolumeBrushMgr other;
  VolumeBrush* othersBrush = MakeBox(other, zone, {10, 10, 10}, At({}));
  other.RegisterVolumeType("Zone");

  s.mgr.Clear();
  EXPECT_TRUE(set->GetBrushes().empty());
  EXPECT_EQ(held->GetRecordIndex(), kNoBrushRecord);
  EXPECT_EQ(s.mgr.GetVolumeTypeCount(), 0u);
  EXPECT_EQ(ShapeTable::Get().Find(shapeId), nullptr);  // run-time entries of every manager go
  // The other manager's brush lost its shape: only a query holding its bounds still sees it.
  EXPECT_TRUE(TestBrushRecord(*other.GetBrushRecord(othersBrush->GetRecordIndex()),
                              VolumeQueryShape::MakeBox({-6, -6, -6}, {6, 6, 6})));
  EXPECT_FALSE(TestBrushRecord(*other.GetBrushRecord(othersBrush->GetRecordIndex()), VolumeQueryShape::MakePoint({})));
  set->Release();
  held->Release();  // its volume and shape are already gone: nothing breaks
  othersBrush->Release();
  other.Clear();
}

// Run-time ids are reused once the counter has run out. A brush that made its own volume and shape
// and outlives a Clear (of its manager or of any other: the tables are shared) must not take the
// entries that have since been given its old ids.
TEST_F(VolumeBrushes, ABrushHeldAcrossAClearLeavesItsReusedIdsToTheirNewOwners) {
  // Use the counters up, so that the next ids are the smallest free ones.
  for (uint32_t id = 0; id != kMaxRunTimeId;) {
    id = ShapeTable::Get().AddBox({}, {1, 1, 1});
    ASSERT_NE(id, 0u);
    ShapeTable::Get().Remove(id);
  }
  for (uint32_t id = 0; id != kMaxRunTimeId;) {
    id = s.mgr.CreateVolume(Placement{}, zone, 1);
    ASSERT_NE(id, 0u);
    s.mgr.DestroyVolume(id);
  }
  const struct {
    const char* name;
    bool clearOther;
  } cases[] = {{"its own manager cleared", false}, {"another manager cleared", true}};
  for (const auto& c : cases) {
    CZTVolumeBrushMgr other;
    other.RegisterVolumeType("Zone");
    VolumeBrush* held = MakeBox(s.mgr, zone, {10, 10, 10}, At({}));
    ASSERT_NE(held, nullptr);
    (c.clearOther ? other : s.mgr).Clear();
    s.mgr.RegisterVolumeType("Zone");

    // New entries up to and including the held brush's old ids.
    std::vector<uint32_t> shapes, volumes;
    do shapes.push_back(ShapeTable::Get().AddBox({}, {1, 1, 1}));
    while (shapes.back() != held->GetShapeId() && shapes.back() != 0);
    do volumes.push_back(s.mgr.CreateVolume(Placement{}, zone, shapes.back()));
    while (volumes.back() != held->GetVolumeId() && volumes.back() != 0);
    ASSERT_EQ(shapes.back(), held->GetShapeId()) << c.name;
    ASSERT_EQ(volumes.back(), held->GetVolumeId()) << c.name;

    held->Release();
    EXPECT_NE(ShapeTable::Get().Find(shapes.back()), nullptr) << c.name;
    EXPECT_NE(VolumeTable::Get().Find(volumes.back()), nullptr) << c.name;
    for (uint32_t id : volumes) s.mgr.DestroyVolume(id);
    for (uint32_t id : shapes) s.mgr.DestroyShape(id);
    other.Clear();
  }
}

// The game module holds both sides' managers; a brush handed to the wrong one must still be
// treated as the brush of its own manager, never as a record index into the other's array.
TEST_F(VolumeBrushes, ABrushGivenToTheOtherManagerIsHandledByItsOwn) {
  CZTVolumeBrushMgr other;
  other.RegisterVolumeType("Zone");
  std::vector<VolumeBrush*> others;
  for (int i = 0; i < 4; ++i) others.push_back(MakeBox(other, zone, {10, 10, 10}, At({i * 100.0f, 0, 0})));
  VolumeBrush* mine = MakeBox(s.mgr, zone, {10, 10, 10}, At({0, 0, 5000}));
  VolumeBrush* last = others.back();  // record 3 of a manager whose own array holds one record

  const auto recordsBelongHome = [&] {
    for (CZTVolumeBrushMgr* mgr : {&s.mgr, &other}) {
      for (uint32_t i = 0; i < mgr->GetBrushRecordCount(); ++i) {
        const BrushRecord* record = mgr->GetBrushRecord(static_cast<int32_t>(i));
        if (record->brush->GetManager() != mgr || record->brush->GetRecordIndex() != static_cast<int32_t>(i))
          return false;
      }
    }
    return true;
  };
  s.mgr.SetBrushTransform(last, At({900, 0, 0}));
  EXPECT_TRUE(recordsBelongHome());
  EXPECT_EQ(QueryOnce(other, zone, VolumeQueryShape::MakePoint({901, 0, 0})), std::set<VolumeBrush*>{last});
  VolumeQuery* probe = nullptr;
  s.mgr.CreateQuery(&probe, zone, VolumeQueryShape::MakePoint({901, 0, 0}), 0);
  EXPECT_TRUE(s.mgr.TestBrush(last, probe)) << "tested against its own record";
  EXPECT_FALSE(s.mgr.TestBrush(mine, probe));
  probe->Release();

  last->AddRef();
  EXPECT_TRUE(s.mgr.SetBrushEnabled(last, false));
  EXPECT_TRUE(QueryOnce(other, zone, VolumeQueryShape::MakePoint({901, 0, 0})).empty());
  EXPECT_TRUE(recordsBelongHome());

  s.mgr.RemoveBrush(others[1]);
  EXPECT_EQ(others[1]->GetRecordIndex(), kNoBrushRecord);
  EXPECT_EQ(s.mgr.GetBrushRecordCount(), 1u) << "my own brush keeps its record";
  s.mgr.AddBrushRecord(others[1]);
  EXPECT_EQ(other.GetBrushRecordCount(), 4u);
  EXPECT_TRUE(recordsBelongHome());

  for (VolumeBrush* brush : others) brush->Release();
  EXPECT_EQ(QueryOnce(s.mgr, zone, VolumeQueryShape::MakePoint({0, 0, 5000})), std::set<VolumeBrush*>{mine});
  mine->Release();
  other.Clear();
}

// Record indexes fill the low 16 bits of a key, and 0xFFFF there means "no record": the 65,535th
// brush is the last one a manager takes, and a freed record is taken again.
TEST_F(VolumeBrushes, TheRecordAfter65535IsRefusedUntilOneIsFreed) {
  const uint32_t shape = ShapeTable::Get().AddBox({-1, -1, -1}, {1, 1, 1});
  const uint32_t volume = s.mgr.CreateVolume(Placement{}, zone, shape);
  ASSERT_NE(volume, 0u);
  const auto spot = [](uint32_t i) { return Vec3{(i % 128) * 1024.0f + 500, 0, (i / 128 % 128) * 1024.0f + 500}; };
  std::vector<VolumeBrush*> brushes;
  for (uint32_t i = 0; i < kMaxBrushRecords; ++i) {
    brushes.push_back(s.mgr.CreateBrush(volume, i, At(spot(i)), false));
    ASSERT_NE(brushes.back(), nullptr) << i;
  }
  EXPECT_EQ(brushes.back()->GetKey() & 0xFFFFu, 0xFFFEu);
  EXPECT_EQ(s.mgr.CreateBrush(volume, 0, At({}), false), nullptr);
  const size_t shapesBefore = ShapeTable::Get().RunTimeCount();
  const size_t volumesBefore = VolumeTable::Get().RunTimeCount();
  EXPECT_EQ(MakeBox(s.mgr, zone, {1, 1, 1}, At({})), nullptr);
  EXPECT_EQ(ShapeTable::Get().RunTimeCount(), shapesBefore) << "a refused box brush keeps nothing";
  EXPECT_EQ(VolumeTable::Get().RunTimeCount(), volumesBefore);
  EXPECT_FALSE(s.mgr.RemoveBrushRecord(static_cast<int32_t>(kMaxBrushRecords)));

  // The first record freed: the last brush moves into it, and one more brush fits.
  brushes.front()->Release();
  brushes.front() = s.mgr.CreateBrush(volume, 0, At({-500, 0, -500}), false);
  ASSERT_NE(brushes.front(), nullptr);
  EXPECT_EQ(brushes.front()->GetRecordIndex(), static_cast<int32_t>(kMaxBrushRecords - 1));
  for (const uint32_t i : {0u, 1u, kMaxBrushRecords - 1}) {
    const Vec3 at = i == 0 ? Vec3{-500, 0, -500} : spot(i);
    EXPECT_EQ(QueryOnce(s.mgr, zone, VolumeQueryShape::MakePoint(at)).count(brushes[i]), 1u) << i;
  }
  for (VolumeBrush* brush : brushes) brush->Release();
  EXPECT_EQ(s.mgr.GetBrushRecordCount(), 0u);
  s.mgr.DestroyVolume(volume);
  s.mgr.DestroyShape(shape);
}

TEST(SetIndex, UnionAndDifferenceMatchTheStandardAlgorithms) {
  ScopedMgr s;
  auto less = [](const SetIndexEntry& a, const SetIndexEntry& b) {
    return a.key != b.key ? a.key < b.key : a.database < b.database;
  };
  auto keyOf = [](const SetIndexEntry& e) { return std::make_pair(e.key, e.database); };
  std::mt19937 rng(7);
  std::vector<SetIndexEntry> model;
  std::vector<std::vector<SetIndexEntry>> batches;
  for (int round = 0; round < 30; ++round) {
    std::vector<SetIndexEntry> batch;
    const uint32_t database = round % 4 + 1;
    for (int i = 0; i < 20; ++i) batch.push_back({static_cast<uint32_t>(rng() % 40), database, 1, nullptr});
    std::sort(batch.begin(), batch.end(), less);
    batch.erase(std::unique(batch.begin(), batch.end(),
                            [&](const SetIndexEntry& a, const SetIndexEntry& b) { return keyOf(a) == keyOf(b); }),
                batch.end());
    std::vector<SetIndexEntry> expected;
    if (round % 3 == 2 && !batches.empty()) {
      const auto& removed = batches[rng() % batches.size()];
      std::set_difference(model.begin(), model.end(), removed.begin(), removed.end(), std::back_inserter(expected), less);
      s.mgr.RemoveSetIndexEntries(removed.data(), static_cast<uint32_t>(removed.size()));
    } else {
      std::set_union(model.begin(), model.end(), batch.begin(), batch.end(), std::back_inserter(expected), less);
      s.mgr.AddSetIndexEntries(batch.data(), static_cast<uint32_t>(batch.size()));
      batches.push_back(batch);
    }
    model = expected;
    const auto& index = s.mgr.GetSetIndex();
    ASSERT_EQ(index.size(), model.size()) << round;
    for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(keyOf(index[i]), keyOf(model[i])) << round;
  }
  s.mgr.RemoveSetIndexEntries(s.mgr.GetSetIndex().data(), static_cast<uint32_t>(s.mgr.GetSetIndex().size()));
  EXPECT_TRUE(s.mgr.GetSetIndex().empty());
}

}  // namespace
}  // namespace qv::test
