/*
 * Checks how a total send rate is divided among clients, first as plain arithmetic on a table and
 * then through CServerClients and its connections. Requests are served in ascending order, and
 * each client gets its share by player count of what is left, capped by its request unless that is
 * 0. The second test follows the scheduling: a change arms a reallocation, and ReallocateRates
 * carries it out once and disarms it.
 */
#include <gtest/gtest.h>

#include "engine/net/message/Message.h"
#include "engine/server/clients/ServerClients.h"
#include "tests/server/clients/FakeServer.h"

namespace qv {
namespace {

struct RateCase {
  const char* name;
  // Each request is the wanted rate (0 for no wish), the player count and whether the client is
  // local.
  std::vector<RateRequest> requests;
  uint32_t total;
  std::vector<uint32_t> expected;
};

TEST(RateAllocation, Table) {
  // The second case traced: request 0 goes first and gets 256000 / 3 = 85333, leaving 170667;
  // 10000 is below its half and is granted, leaving 160667 for the request of 200000. Results
  // stand in the order of the requests, not of the walk. In the 64-bit case 4000000000 * 2 no
  // longer fits 32 bits before the division by 3.
  const RateCase cases[] = {
      {"two remote, requests 0 and 64000", {{0, 1, false}, {64000, 1, false}}, 256000, {128000, 64000}},
      {"walked in ascending request order",
       {{200000, 1, false}, {10000, 1, false}, {0, 1, false}},
       256000,
       {160667, 10000, 85333}},
      {"requests above the share get the share",
       {{300000, 1, false}, {300000, 1, false}},
       256000,
       {128000, 128000}},
      {"local client takes no share", {{0, 2, true}, {0, 1, false}}, 256000, {0, 256000}},
      {"clients without players are skipped", {{0, 0, false}, {0, 1, false}}, 256000, {0, 256000}},
      {"shares follow player counts", {{0, 3, false}, {0, 1, false}}, 256000, {192000, 64000}},
      {"64-bit shares", {{0, 2, false}, {0, 1, false}}, 4000000000u, {2666666666u, 1333333334u}},
      {"nobody to share with", {{0, 1, true}, {5, 0, false}}, 256000, {0, 0}},
      {"no records", {}, 256000, {}},
  };
  for (const RateCase& c : cases) {
    EXPECT_EQ(AllocateClientRates(c.requests, c.total), c.expected) << c.name;
  }
}

TEST(RateAllocation, ReallocationSetsRemoteConnectionsOnlyWhenScheduled) {
  test::FakeServer server;
  CServerClients clients(server);
  test::FakeConnection local(true), first, second, empty;
  ASSERT_TRUE(clients.AddClient(&local, true));
  ASSERT_TRUE(clients.AddClient(&first, false));
  ASSERT_TRUE(clients.AddClient(&second, false));
  // This client never gets a player, so it must be left out of the division and its connection
  // never touched.
  ASSERT_TRUE(clients.AddClient(&empty, false));
  ASSERT_NE(clients.AddPlayer(clients.FindClient(&local), 0), nullptr);
  ASSERT_NE(clients.AddPlayer(clients.FindClient(&first), 0), nullptr);
  ASSERT_NE(clients.AddPlayer(clients.FindClient(&second), 0), nullptr);
  clients.SetRequestedRate(clients.FindClient(&second), 64000);

  ASSERT_TRUE(clients.IsRateReallocationScheduled());
  clients.ReallocateRates();
  EXPECT_FALSE(clients.IsRateReallocationScheduled());
  EXPECT_EQ(first.maxRate, 128000u);
  EXPECT_EQ(second.maxRate, 64000u);
  EXPECT_EQ(local.maxRateCalls, 0);
  EXPECT_EQ(empty.maxRateCalls, 0);

  // Nothing happens until something changes.
  clients.ReallocateRates();
  EXPECT_EQ(first.maxRateCalls, 1);
  // Setting the values already in force must not arm a reallocation.
  clients.SetTotalRate(kDefaultTotalClientRate);
  clients.SetRequestedRate(clients.FindClient(&second), 64000);
  EXPECT_FALSE(clients.IsRateReallocationScheduled());
  clients.SetTotalRate(512000);
  EXPECT_TRUE(clients.IsRateReallocationScheduled());
  clients.ReallocateRates();
  // Half of 512000 for the client without a wish; the other stays at its request of 64000, which
  // is below its share.
  EXPECT_EQ(first.maxRate, 256000u);
  EXPECT_EQ(second.maxRate, 64000u);
}

}  // namespace
}  // namespace qv
