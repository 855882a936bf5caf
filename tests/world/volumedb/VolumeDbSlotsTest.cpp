// In a process of its own, since database slots are never given back: the first databases take
// slots 0 and 1, and once all 256 ids are taken a new database id is left unpublished while the
// ids that hold slots can still be reloaded.

#include <gtest/gtest.h>

#include <string>

#include "tests/world/volumedb/VolumeDbTestSupport.h"

namespace qv::test {
namespace {

std::string Database(uint32_t id) {
  return "database " + std::to_string(id) +
         "\n"
         "type Water\n"
         "box unit -1 -1 -1 1 1 1\n"
         "volume Water unit 0 0 0 link=5\n"
         "volume Water unit 4 0 0\n";
}

TEST_F(VolumeDbFixture, SlotsAreTakenInOrderUntilTheLastAndThe257thIdIsLeftUnpublished) {
  ASSERT_EQ(VolumeTable::Get().Slots().SlotsInUse(), 0u) << "this program must start with no database";
  VolumeDbPtr first = Published(Database(70), "worlds/first.objres");
  VolumeDbPtr second = Published(Database(30), "worlds/second.objres");
  for (uint32_t handle : {first->GetShapeHandle(), first->GetVolumeHandle(), first->GetRecordHandle()})
    EXPECT_EQ(handle, 65536u);
  for (uint32_t handle : {second->GetShapeHandle(), second->GetVolumeHandle(), second->GetRecordHandle()})
    EXPECT_EQ(handle, 131072u);
  EXPECT_EQ(first->GetVolumes()[1].id, 65536u + 1);
  EXPECT_EQ(second->GetVolumes()[1].id, 131072u + 1);

  // 254 more ids take the remaining slots of every table.
  for (uint32_t id = 1000; id < 1254; ++id) {
    ASSERT_NE(RegisterDatabaseSlot(ShapeTable::Get().Slots(), id, nullptr), 0u);
    ASSERT_NE(RegisterDatabaseSlot(VolumeTable::Get().Slots(), id, nullptr), 0u);
    ASSERT_NE(RegisterDatabaseSlot(VolumeDbSlots::Get(), id, nullptr), 0u);
  }

  const auto serverIndex = SetIndexOf(GetServerVolumeBrushMgr());
  const uint32_t linkCounter = GetServerVolumeBrushMgr().GetLinkCounter();
  VolumeDbPtr refused = Published(Database(5000), "worlds/refused.objres");
  EXPECT_FALSE(refused->IsFinalised());
  EXPECT_EQ(refused->GetVolumeHandle(), 0u);
  EXPECT_EQ(refused->GetServerBrushSet(), nullptr);
  EXPECT_EQ(refused->GetVolumes()[1].id, 1u) << "ids stay local";
  EXPECT_EQ(SetIndexOf(GetServerVolumeBrushMgr()), serverIndex);
  EXPECT_EQ(GetServerVolumeBrushMgr().GetLinkCounter(), linkCounter) << "no link numbers taken";
  refused.reset();
  EXPECT_EQ(VolumeTable::Get().Find(65536u + 1), &first->GetVolumes()[1]) << "nothing else was disturbed";

  // A database whose id holds a slot is still published after a reload.
  first.reset();
  VolumeDbPtr reloaded = Published(Database(70), "worlds/first.objres");
  EXPECT_TRUE(reloaded->IsFinalised());
  EXPECT_EQ(reloaded->GetVolumeHandle(), 65536u);
}

}  // namespace
}  // namespace qv::test
