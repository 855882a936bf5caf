// The database slot tables and the database side of the shape, volume and record lookups.
#include <gtest/gtest.h>

#include "engine/world/volume/VolumeTables.h"

namespace qv::test {
namespace {

// Checks how an id leads to database contents or to a run-time entry. Registering a database
// yields a handle, a multiple of 65536 that picks the slot; adding an index to it gives the id of
// one shape, volume or record. Ids below 65536 belong to run-time entries, which the last test
// exhausts and reuses. The shape, volume and record tables each have their own slots, and the
// middle test shares these process-wide tables with other tests, so it must clear what it
// publishes.
TEST(DatabaseSlots, IdsKeepTheirSlotsAndThe257thIdIsRefused) {
  DatabaseSlotTable table;
  VolumeDatabaseContents a, b;
  EXPECT_EQ(RegisterDatabaseSlot(table, 900, &a), 65536u);
  EXPECT_EQ(RegisterDatabaseSlot(table, 100, &b), 131072u);  // order of arrival, not of id
  EXPECT_EQ(table.FindDatabase(65536u + 5), &a);
  EXPECT_EQ(table.FindDatabase(131072u + 5), &b);

  // Clearing drops the contents but keeps the slot reserved for id 900, so handles stay stable
  // across a reload.
  ClearDatabaseSlot(table, 65536u);
  EXPECT_EQ(table.FindDatabase(65536u), nullptr);
  EXPECT_EQ(RegisterDatabaseSlot(table, 900, &b), 65536u);  // a reload gets the same slot
  EXPECT_EQ(table.FindDatabase(65536u), &b);

  // Ids 900 and 100 already hold two slots, so new ids fill the rest. The assertion also ends the
  // loop if a registration is refused early, when the count would stop growing.
  for (uint32_t id = 1000; table.SlotsInUse() < kDatabaseSlotCount; ++id) ASSERT_NE(RegisterDatabaseSlot(table, id, &a), 0u);
  EXPECT_EQ(RegisterDatabaseSlot(table, 5, &a), 0u);
  EXPECT_EQ(table.SlotsInUse(), kDatabaseSlotCount);
  EXPECT_EQ(RegisterDatabaseSlot(table, 100, &a), 131072u);  // known ids still publish
  // Only the slot part is checked here: 256 * 65536 + 7 lies in the last slot and is found
  // whatever its index, while 257 * 65536 is one slot too far.
  const struct {
    uint32_t id;
    bool found;
  } lookups[] = {{0, false}, {0xFFFF, false}, {256u * 65536u + 7, true}, {257u * 65536u, false}, {0xFFFFFFFFu, false}};
  for (const auto& c : lookups) EXPECT_EQ(table.FindDatabase(c.id) != nullptr, c.found) << c.id;
}

TEST(DatabaseSlots, DatabaseIdsResolveOnlyWithinTheDatabaseCounts) {
  ConvexShape shapes[2];
  Volume volumes[3];
  uint8_t records[2 * kVolumeDbRecordSize] = {};
  // Marks the first byte of the second record, so the lookup of index 1 must step by exactly one
  // record size.
  records[kVolumeDbRecordSize] = 0x42;
  VolumeDatabaseContents contents{shapes, 2, volumes, 3, records, 2};
  const uint32_t shapeHandle = RegisterDatabaseSlot(ShapeTable::Get().Slots(), 0xD00D, &contents);
  const uint32_t volumeHandle = RegisterDatabaseSlot(VolumeTable::Get().Slots(), 0xD00D, &contents);
  const uint32_t recordHandle = RegisterDatabaseSlot(VolumeDbSlots::Get(), 0xD00D, &contents);
  ASSERT_NE(shapeHandle, 0u);
  EXPECT_EQ(ShapeTable::Get().Find(shapeHandle + 1), &shapes[1]);
  EXPECT_EQ(ShapeTable::Get().Find(shapeHandle + 2), nullptr);
  EXPECT_EQ(VolumeTable::Get().Find(volumeHandle + 2), &volumes[2]);
  EXPECT_EQ(VolumeTable::Get().Find(volumeHandle + 3), nullptr);
  EXPECT_EQ(VolumeDbSlots::Get().FindRecord(recordHandle + 1)[0], 0x42);
  EXPECT_EQ(VolumeDbSlots::Get().FindRecord(recordHandle + 2), nullptr);
  EXPECT_EQ(VolumeDbSlots::Get().FindRecord(5), nullptr);  // run-time ids have no record

  // The contents and arrays are locals, so the shared tables must let go of them before the test
  // returns.
  ClearDatabaseSlot(ShapeTable::Get().Slots(), shapeHandle);
  ClearDatabaseSlot(VolumeTable::Get().Slots(), volumeHandle);
  ClearDatabaseSlot(VolumeDbSlots::Get(), recordHandle);
  EXPECT_EQ(ShapeTable::Get().Find(shapeHandle + 1), nullptr);
  EXPECT_EQ(VolumeTable::Get().Find(volumeHandle), nullptr);
  EXPECT_EQ(VolumeDbSlots::Get().FindRecord(recordHandle + 1), nullptr);
}

TEST(RunTimeIds, StayBelowTheDatabaseRangeAndReuseFreedIds) {
  VolumeTable table;  // a fresh table: its ids start at 1
  std::vector<uint32_t> ids;
  for (;;) {
    const uint32_t id = table.Add(Placement{}, 1, 1, 0, 0);
    // Zero means the run-time range is used up.
    if (id == 0) break;
    ASSERT_LT(id, kFirstDatabaseId);
    ids.push_back(id);
  }
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(table.RunTimeCount(), ids.size());
  ASSERT_TRUE(table.Remove(ids[10]));
  // The table is full, so the one id just freed is the only one left to give. The nonzero fourth
  // argument puts this entry in the key list, which the earlier entries with 0 never joined.
  EXPECT_EQ(table.Add(Placement{}, 1, 1, 9, 0), ids[10]);
  EXPECT_EQ(table.KeyList().size(), 1u);
  table.Clear();
  EXPECT_EQ(table.Find(ids[10]), nullptr);
  EXPECT_TRUE(table.KeyList().empty());
}

}  // namespace
}  // namespace qv::test
