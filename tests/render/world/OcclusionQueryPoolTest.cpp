// The pool of 128 occlusion-query slots on the null device: which slot Allocate hands out, what
// Free ignores, and the queries the slots hold across a device loss.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/render/scene/SceneContext.h"
#include "engine/render/world/OcclusionQueryPool.h"
#include "tests/render/device/NullDeviceFixture.h"

namespace qv {
namespace {

// Checks the pool from two sides: what it reports about its slots, and how many queries the null
// device sees alive. The device side is a count of reset blockers less the count taken right after
// device creation, so each query a slot holds shows up as one. Most tests drive the fixture's own
// pool directly; the device-reset test uses the scene context's pool instead, because the
// installed reset handlers act on that one.
class OcclusionQueryPoolTest : public test::NullDeviceTest {
 protected:
  void SetUp() override {
    NullDeviceTest::SetUp();
    ASSERT_TRUE(Create(test::SettingsOf(640, 480), true));
    baseline = Control().CountResetBlockers();  // the device's own surfaces
  }
  uint32_t QueriesAlive() { return Control().CountResetBlockers() - baseline; }
  void TearDown() override {
    // The pool is a member, destroyed only after TearDown returns, so its queries are released
    // here while the device is still up.
    pool.ReleaseDeviceQueries();
    NullDeviceTest::TearDown();
  }
  COcclusionQueryPool pool;
  uint32_t baseline = 0;
};

TEST_F(OcclusionQueryPoolTest, AllocatesTheFirstFreeSlotUntilAllAreTaken) {
  std::vector<COcclusionQuerySlot*> slots;
  for (uint32_t i = 0; i < COcclusionQueryPool::kSlotCount; ++i) {
    COcclusionQuerySlot* slot = pool.Allocate();
    ASSERT_NE(slot, nullptr) << i;
    EXPECT_EQ(slot->GetIndex(), i);
    EXPECT_TRUE(slot->HasQueries());
    slots.push_back(slot);
  }
  EXPECT_EQ(pool.Allocate(), nullptr) << "the 129th slot";
  // 4 queries x 128 slots = 512 alive; the refused 129th Allocate adds none.
  EXPECT_EQ(QueriesAlive(), 4 * COcclusionQueryPool::kSlotCount) << "two pairs per slot";

  // Freed in the order 70, 5 but handed out as 5, 70: a pool reusing the slot freed earliest would
  // return 70 first.
  pool.Free(slots[70]);
  pool.Free(slots[5]);
  EXPECT_FALSE(slots[5]->HasQueries());
  EXPECT_EQ(pool.GetInUseCount(), COcclusionQueryPool::kSlotCount - 2);
  COcclusionQuerySlot* again = pool.Allocate();
  EXPECT_EQ(again, slots[5]);
  EXPECT_EQ(again->GetIndex(), 5u);
  EXPECT_EQ(again->GetResult(), 0.0f) << "no measurement yet";
  EXPECT_EQ(pool.Allocate(), slots[70]);
  // Slots 5 and 70 came back at the same addresses, so the vector again names 128 slots in use.
  for (COcclusionQuerySlot* slot : slots) pool.Free(slot);
  EXPECT_EQ(pool.GetInUseCount(), 0u);
  EXPECT_EQ(QueriesAlive(), 0u);
}

TEST_F(OcclusionQueryPoolTest, FreeIgnoresWhatIsNotOneOfItsSlotsInUse) {
  COcclusionQuerySlot* held = pool.Allocate();
  ASSERT_NE(held, nullptr);
  COcclusionQueryPool other;
  // The first slot of its own pool, so its index is 0 like that of held; matching by index alone
  // would free held.
  COcclusionQuerySlot* foreign = other.Allocate();
  COcclusionQuerySlot loose;
  COcclusionQuerySlot* neverTaken = held + 1;
  // One byte past the start of held: a range check alone would accept it, and rounding down to a
  // slot would free held.
  auto* inside = reinterpret_cast<COcclusionQuerySlot*>(reinterpret_cast<uint8_t*>(held) + 1);

  for (COcclusionQuerySlot* slot : {static_cast<COcclusionQuerySlot*>(nullptr), foreign, &loose, neverTaken, inside}) {
    pool.Free(slot);
    EXPECT_EQ(pool.GetInUseCount(), 1u);
    EXPECT_TRUE(held->HasQueries());
  }
  EXPECT_EQ(other.GetInUseCount(), 1u);
  pool.Free(held);
  pool.Free(held);  // twice: the second is ignored
  EXPECT_EQ(pool.GetInUseCount(), 0u);
  EXPECT_EQ(pool.Allocate(), held);
  other.Free(foreign);
}

TEST_F(OcclusionQueryPoolTest, QueriesAreReleasedAndMadeAgainForSlotsInUse) {
  COcclusionQuerySlot* a = pool.Allocate();
  COcclusionQuerySlot* b = pool.Allocate();
  COcclusionQuerySlot* c = pool.Allocate();
  pool.Free(b);
  // Two slots in use x 4 queries; the freed b holds none.
  EXPECT_EQ(QueriesAlive(), 8u);

  pool.ReleaseDeviceQueries();
  EXPECT_EQ(QueriesAlive(), 0u);

  EXPECT_TRUE(pool.RecreateDeviceQueries());
  EXPECT_TRUE(a->HasQueries());
  EXPECT_FALSE(b->HasQueries()) << "a free slot gets no query";
  EXPECT_TRUE(c->HasQueries());
  EXPECT_EQ(QueriesAlive(), 8u);
}

TEST_F(OcclusionQueryPoolTest, ASlotWithoutQueriesStillServesAndReportsNoMeasurement) {
  // Set before Allocate, since that is where a slot's queries are made.
  Control().Script().refuseOcclusionQueries = true;
  COcclusionQuerySlot* slot = pool.Allocate();
  ASSERT_NE(slot, nullptr);
  EXPECT_FALSE(slot->HasQueries());
  slot->Update();
  EXPECT_EQ(slot->GetResult(), 0.0f);
  // The slot stays in use through the failed attempt, so the next call can still give it queries.
  EXPECT_FALSE(pool.RecreateDeviceQueries());
  Control().Script().refuseOcclusionQueries = false;
  EXPECT_TRUE(pool.RecreateDeviceQueries());
  EXPECT_TRUE(slot->HasQueries());
}

TEST_F(OcclusionQueryPoolTest, TheDeviceResetReleasesAndRestoresTheContextsQueries) {
  // The reset as the renderer runs it: the lost lists, the device's reset (refused while a query
  // lives), the restored lists.
  InstallOcclusionQueryResetHandlers();
  CScopedSceneContext scene;
  COcclusionQueryPool& contextPool = GetOcclusionQueryPool();
  EXPECT_EQ(&contextPool, &scene.Get().GetOcclusionQueryPool());
  COcclusionQuerySlot* kept = contextPool.Allocate();
  COcclusionQuerySlot* returned = contextPool.Allocate();
  // Freed before the loss, this slot shows that the restore covers only slots in use.
  contextPool.Free(returned);

  GetRenderDevice().OnLostDevice();
  EXPECT_FALSE(kept->HasQueries());
  EXPECT_TRUE(Reset(test::SettingsOf(800, 600), true));
  GetRenderDevice().OnResetDevice();
  EXPECT_TRUE(kept->HasQueries());
  EXPECT_FALSE(returned->HasQueries());
  contextPool.Free(kept);
}

}  // namespace
}  // namespace qv
