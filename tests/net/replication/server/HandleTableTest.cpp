/*
 * Checks the life of a handle on the server: allocation with a serial, release, the wait for each
 * client's removal pass, the free queue with its reuse delay, and reuse under a new serial. The
 * tests move the fake clock and call WriteClientUpdate by hand, so each stage is reached on
 * purpose. Client rows matter because a release counts the rows in use at that moment, and the
 * handle stays unreleased until that count is 0. The row limit and its bit masks are tested here
 * for the same reason.
 */
#include <gtest/gtest.h>

#include "engine/net/netmessage/NetReferenceTables.h"
#include "tests/net/replication/server/ServerFixture.h"

namespace qv::test {
namespace {

using HandleTable = ReplServerFixture;

TEST_F(HandleTable, ReleaseWithoutClientsQueuesAtOnceAndWaitsForTheDelay) {
  server_.SetReuseDelay(5000);
  int dummy[4];
  EXPECT_EQ(server_.AllocHandle(kReplHandleObject, &dummy[0]), 0u);
  EXPECT_EQ(server_.GetHandleSerial(0), 0u);
  // With no client rows there is no removal pass to wait for, so this call alone puts the handle
  // in the free queue.
  server_.ReleaseHandle(0);
  EXPECT_TRUE(server_.IsHandleReleased(0));
  EXPECT_EQ(server_.GetFreeQueueLength(), 1u);
  EXPECT_EQ(server_.GetHandleObject(0), nullptr);

  struct Step {
    uint32_t advance;
    uint32_t expectedHandle;
  };
  // Not before release time + delay; then the oldest entry first.
  for (const Step& s : {Step{0, 1}, Step{4999, 2}, Step{1, 0}, Step{0, 3}}) {
    // The release was at 1000, so handle 0 is due at 6000. At 1000 and 5999 the table grows to
    // handles 1 and 2, at 6000 it gives back 0, and a further call at 6000 finds the queue empty
    // and makes 3.
    gFakeNow += s.advance;
    EXPECT_EQ(server_.AllocHandle(kReplHandleObject, &dummy[1]), s.expectedHandle) << "at " << gFakeNow;
  }
  EXPECT_EQ(server_.GetHandleSerial(0), 3u);  // serials count allocations, not handles
  EXPECT_EQ(server_.GetHandleState(0), kReplHandleLive);
  EXPECT_EQ(server_.GetHandleState(99), kReplHandleNone);
  // 0xFFFF is also a serial a live handle can have, as the wrap test shows, so only the state
  // tells an unknown handle apart.
  EXPECT_EQ(server_.GetHandleSerial(99), 0xFFFFu);
}

TEST_F(HandleTable, NegativeDelayMeansImmediateReuse) {
  server_.SetReuseDelay(-30);
  EXPECT_EQ(server_.GetReuseDelay(), 0);
  int dummy;
  const uint32_t h = server_.AllocHandle(kReplHandleObject, &dummy);
  server_.ReleaseHandle(h);
  EXPECT_EQ(server_.AllocHandle(kReplHandleObject, &dummy), h);
}

TEST_F(HandleTable, SerialsWrapAndStaleReferencesResolveToNothing) {
  server_.SetReuseDelay(0);
  CEngineObject object;
  uint32_t h = 0;
  // The loop uses serials 0 to 65535 on the one handle, so the allocation after it wraps to 0.
  // ASSERT stops at the first mismatch instead of reporting thousands.
  for (uint32_t i = 0; i < 65536; ++i) {
    h = server_.AllocHandle(kReplHandleObject, &object);
    ASSERT_EQ(h, 0u);
    ASSERT_EQ(server_.GetHandleSerial(h), static_cast<uint16_t>(i));
    server_.ReleaseHandle(h);
  }
  h = server_.AllocHandle(kReplHandleObject, &object);
  EXPECT_EQ(server_.GetHandleSerial(h), 0u);
  // Message objects resolve references through this table.
  ASSERT_EQ(GetServerHandleTable(), &server_);
  EXPECT_EQ(GetServerHandleTable()->FindObject(h, 0), &object);
  // 0xFFFF belonged to the allocation just before this one, on the same handle and object; the
  // serial alone makes the reference stale.
  EXPECT_EQ(GetServerHandleTable()->FindObject(h, 0xFFFF), nullptr);
  // Starts at 1 so that the expected 0 proves GetSerial wrote it.
  uint16_t serial = 1;
  EXPECT_TRUE(server_.GetSerial(h, serial));
  EXPECT_EQ(serial, 0u);
  server_.ReleaseHandle(h);
  EXPECT_EQ(server_.FindObject(h, 0), nullptr);
  EXPECT_FALSE(server_.GetSerial(h, serial));
}

TEST(HandleTableRegistration, UnregistersOnDestruction) {
  {
    // This test has no fixture and so no second server: the registration seen here is the work of
    // this constructor and destructor.
    CObjectReplServer server;
    EXPECT_EQ(GetServerHandleTable(), &server);
  }
  EXPECT_EQ(GetServerHandleTable(), nullptr);
}

TEST_F(HandleTable, SeventeenClientsNeverCorruptTheMasks) {
  constexpr uint32_t kKey = 0xB0B;
  server_.AddBundle(kKey);
  for (uint32_t i = 0; i < kMaxReplRows; ++i) {
    EXPECT_EQ(server_.AddClient(false), static_cast<int32_t>(i));
  }
  EXPECT_EQ(server_.GetRowMask(), 0xFFFFu);
  EXPECT_EQ(server_.AddClient(false), -1);
  EXPECT_EQ(server_.AddClient(true), -1);
  EXPECT_EQ(server_.GetRowMask(), 0xFFFFu);

  // Row numbers past the masks are ignored everywhere.
  for (uint32_t row : {16u, 17u, 31u, 32u, 200u}) {
    // The rows sit just past the 16 mask bits and around the width of a 32-bit shift. An unchecked
    // shift could land on a real row, for example 32 on row 0 or 200 on row 8 when taken modulo
    // 32; the loop below looks for such a hit.
    server_.SetClientBundleFlag(row, kKey, true);
    EXPECT_FALSE(server_.IsRowInUse(row));
    CMessageWriter w;
    EXPECT_FALSE(server_.WriteClientUpdate(row, w, 1000));
    EXPECT_EQ(w.GetBitCount(), 0u);
    server_.RemoveClient(row);
  }
  for (uint32_t i = 0; i < kMaxReplRows; ++i) EXPECT_FALSE(server_.IsBundleHeld(i, kKey));
  EXPECT_EQ(server_.GetRowMask(), 0xFFFFu);

  server_.SetClientBundleFlag(15, kKey, true);
  EXPECT_TRUE(server_.IsBundleHeld(15, kKey));
  server_.RemoveClient(5);
  // Row 5 is bit 0x20, and 0xFFFF without it is 0xFFDF.
  EXPECT_EQ(server_.GetRowMask(), 0xFFDFu);
  EXPECT_EQ(server_.AddClient(false), 5);  // the free row is reused
  EXPECT_EQ(server_.AddClient(false), -1);
}

// Pending removals: every row in use at the release owes one removal pass, each counted once.
TEST_F(HandleTable, PendingRemovalAccounting) {
  struct Case {
    const char* what;
    // 0: release; 'a': add a client; 'p': removal pass of row N; 'r': remove row N; 's': send creations to
    // row N
    std::vector<std::pair<char, uint32_t>> steps;
    std::vector<uint32_t> pendingAfterEach;  // pending removals after each step
    bool releasedAtEnd;
  };
  // In the first case the release counts rows 0 and 1, giving 2. Row 0's pass makes it 1, its
  // second pass leaves 1, and row 1's pass makes it 0, which releases the handle.
  const std::vector<Case> cases = {
      {"two clients, each pass counts once",
       {{'s', 0}, {'s', 1}, {'0', 0}, {'p', 0}, {'p', 0}, {'p', 1}},
       {0, 0, 2, 1, 1, 0},
       true},
      {"a client added after the release owes nothing",
       {{'s', 0}, {'0', 0}, {'a', 2}, {'p', 2}, {'p', 0}, {'p', 1}},
       {0, 2, 2, 2, 1, 0},
       true},
      {"a row removed before its pass counts its removal down, even for an object it never got",
       {{'s', 0}, {'0', 0}, {'r', 1}, {'p', 0}},
       {0, 2, 1, 0},
       true},
      {"a row removed after its pass does not count again",
       {{'0', 0}, {'p', 1}, {'r', 1}, {'p', 0}},
       {2, 1, 1, 0},
       true},
      {"removing a row with live handles changes nothing",
       {{'s', 0}, {'s', 1}, {'r', 1}, {'r', 0}},
       {0, 0, 0, 0},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CObjectReplServer server(&hooks_, &FakeClock);
    CWorld world(kWorldId, nullptr, 0);
    world.AttachReplication(&server);
    CEngineObject object;
    object.SetWorld(&world);
    // The steps name rows by number, so these two must be 0 and 1 and an added client must become
    // 2.
    ASSERT_EQ(server.AddClient(false), 0);
    ASSERT_EQ(server.AddClient(false), 1);
    const uint32_t h = server.AllocHandle(kReplHandleObject, &object);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const auto [op, row] = c.steps[i];
      CMessageWriter w;
      switch (op) {
        case '0':
          server.ReleaseHandle(h);
          server.ReleaseHandle(h);  // a second release changes nothing
          break;
        case 'a':
          ASSERT_EQ(server.AddClient(false), static_cast<int32_t>(row));
          break;
        case 'p':
        case 's':
          // 's' and 'p' are the same call; whether it comes before or after the release decides if
          // it creates or removes. The huge budget keeps any record from being put off.
          server.WriteClientUpdate(row, w, 0xFFFFFFFFu);
          break;
        case 'r':
          server.RemoveClient(row);
          break;
      }
      EXPECT_EQ(server.GetPendingRemovals(h), c.pendingAfterEach[i]) << "step " << i;
    }
    // A count of 0 is not enough: the last case ends with 0 pending, but its handle was never
    // released.
    EXPECT_EQ(server.IsHandleReleased(h), c.releasedAtEnd);
  }
}

TEST_F(HandleTable, RemovalIsWrittenOnlyToClientsThatHadTheObject) {
  const uint32_t a = AddClient(false);
  CEngineObject* object = MakeObject();
  EXPECT_EQ(Batch(a).creations.size(), 1u);
  const uint32_t b = AddClient(false);  // joins before the release but never gets the object
  server_.ReleaseHandle(HandleOf(object));
  // This pass writes no removal yet still settles what row b owes; otherwise the handle could not
  // be released after a's pass below.
  const DecodedBatch forB = Batch(b);
  ASSERT_TRUE(forB.ok);
  EXPECT_TRUE(forB.removals.empty());
  EXPECT_TRUE(forB.creations.empty());
  const DecodedBatch forA = Batch(a);
  ASSERT_TRUE(forA.ok);
  EXPECT_EQ(forA.removals, std::vector<uint32_t>{HandleOf(object)});
  EXPECT_TRUE(server_.IsHandleReleased(HandleOf(object)));
  EXPECT_FALSE(server_.ClientNeedsUpdate(a));
}

}  // namespace
}  // namespace qv::test
