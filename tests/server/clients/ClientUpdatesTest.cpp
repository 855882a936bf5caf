/*
 * Tests what one SendClientUpdates pass writes for a client: an optional guaranteed replication
 * message, then an unguaranteed message of object updates. Objects with pending or forced fields
 * become candidates, are written by descending priority while the budget lasts, and are stamped in
 * the client's entries. Those stamps and the server's clock decide when an object may be offered
 * again, so the tests move nowMs between passes. The fixture's Pass runs one pass and decodes the
 * update message back into indices and records.
 */
#include <gtest/gtest.h>

#include "engine/net/enginemsg/EngineMessages.h"
#include "engine/net/replication/movement/ObjectUpdates.h"
#include "engine/server/clients/ServerClients.h"
#include "engine/world/object/ObjectAttachment.h"
#include "tests/server/clients/FakeServer.h"

namespace qv {
namespace {

using test::FakeConnection;
using test::FakeServer;

// Header of message 8 (id, 0xFFFF, u32 ms) and one position-only record (id, mask, 3 floats).
constexpr uint32_t kHeaderBits = 4 + 16 + 32;
// 117 bits. Together with the 52 header bits this is the arithmetic behind the budgets chosen
// below.
constexpr uint32_t kPositionRecordBits = 16 + 5 + 96;

// The two vectors run in parallel and keep the order in which the records were written.
struct DecodedUpdates {
  uint32_t serverMs = 0;
  std::vector<uint16_t> indices;
  std::vector<ObjectUpdateRecord> records;
};

// Reads until no bit is left, so the message must end exactly with its last record. The encoding
// has to match the one the sender used for this client.
DecodedUpdates Decode(const CMessageReader& message, RotationEncoding encoding) {
  DecodedUpdates out;
  CMessageReader reader(message);
  EXPECT_EQ(reader.ReadBits(kEngineMessageIdBits), kServerMsgObjectUpdates);
  MovementEntry entry;
  while (reader.GetBitsLeft() > 0) {
    EXPECT_EQ(ReadMovementEntry(reader, encoding, entry), MovementReadStatus::Ok);
    // The header's 0xFFFF stands where an object id would be, and the reader reports it as server
    // time rather than as a record.
    if (entry.isServerTime) {
      out.serverMs = entry.serverTimeMs;
    } else {
      out.indices.push_back(entry.record.index);
      out.records.push_back(entry.record);
    }
  }
  return out;
}

class ClientUpdates : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(clients.AddClient(&connection, false));
    client = clients.FindClient(&connection);
    // Set directly, so these tests need no phase steps; without it a pass sends nothing.
    client->worldInfoState = kWorldInfoSent;
    // Makes the first pass cover 50 ms of elapsed time.
    client->lastPassStamp = server.nowMs - 50;
    server.sent.clear();
  }

  // A position change pending for the client; the object's last complete update is recent, so
  // nothing is forced.
  CEngineObject* AddMoving(uint16_t index, float halfExtent, const Vec3& position = {0, 0, 0}) {
    CEngineObject* object =
        server.AddObject(index, kMovementReplPosition, {halfExtent, halfExtent, halfExtent});
    object->SetPosition(position);
    server.pending[{client->replicationRow, object}] = kPendingPosition;
    // The entries are indexed by object index, so index must lie below the server's capacity.
    client->entries[index].lastComplete = server.nowMs;
    return object;
  }

  // A missing key reads as 0, meaning nothing pending, and is inserted by the lookup.
  uint32_t Pending(CEngineObject* object) { return server.pending[{client->replicationRow, object}]; }

  DecodedUpdates Pass() {
    // Cleared before the pass and not after it, so a test can still inspect what this pass sent.
    server.sent.clear();
    clients.SendClientUpdates(*client);
    const auto updates = server.SentWithId(kServerMsgObjectUpdates);
    // No message and a message without records both give empty indices; tests that care about the
    // difference look at server.sent.
    if (updates.empty()) return {};
    EXPECT_FALSE(updates[0].guaranteed);
    return Decode(updates[0].message, RotationEncoding::Compressed);
  }

  FakeServer server;
  CServerClients clients{server};
  FakeConnection connection;
  CClientLink* client = nullptr;
};

TEST_F(ClientUpdates, HighestPriorityFirstAndMarked) {
  AddMoving(3, 1.0f);
  AddMoving(7, 4.0f);  // bigger: higher priority
  AddMoving(9, 2.0f);
  server.gameSeconds = 3.25;
  const DecodedUpdates updates = Pass();
  EXPECT_EQ(updates.serverMs, 3250u);
  // Half extents of 4, 2 and 1 give the order 7, 9, 3, which differs from both the index order and
  // the order of adding.
  EXPECT_EQ(updates.indices, (std::vector<uint16_t>{7, 9, 3}));
  for (uint16_t index : {3, 7, 9}) EXPECT_EQ(client->entries[index].lastSent, server.nowMs);
  EXPECT_EQ(client->lastUpdateMessageStamp, server.nowMs);
}

TEST_F(ClientUpdates, NearObjectsOfPlayersComeFirst) {
  clients.AddPlayer(client, 0)->position = {1000.0f, 0.0f, 0.0f};
  AddMoving(1, 1.0f, {0.0f, 0.0f, 0.0f});
  // Same size as object 1, but 10 units from the player instead of 1000, so distance alone
  // decides.
  AddMoving(2, 1.0f, {1000.0f, 0.0f, 10.0f});
  EXPECT_EQ(Pass().indices, (std::vector<uint16_t>{2, 1}));
}

TEST_F(ClientUpdates, CandidateThatWouldReachTheBudgetIsNeitherSentNorMarked) {
  CEngineObject* big = AddMoving(1, 4.0f);
  CEngineObject* middle = AddMoving(2, 2.0f);
  CEngineObject* small = AddMoving(3, 1.0f);
  // 52 + 2 * 117 + 1 = 287 bits. Two records bring the message to 286, just below the budget, and
  // a third would make it 403.
  connection.budgetPerPass = kHeaderBits + 2 * kPositionRecordBits + 1;
  const DecodedUpdates updates = Pass();
  EXPECT_EQ(updates.indices, (std::vector<uint16_t>{1, 2}));
  // A stamp here would hold the object back as if it had been sent.
  EXPECT_EQ(client->entries[3].lastSent, 0u);
  EXPECT_EQ(Pending(small), kPendingPosition);  // still pending for the next pass
  EXPECT_EQ(Pending(big) & kPendingPosition, 0u);
  EXPECT_EQ(Pending(middle) & kPendingPosition, 0u);

  // Exactly reaching the budget counts as crossing it.
  client->entries[3].lastSent = 0;
  // 52 + 117 = 169 bits, so a single record lands exactly on the budget and no candidate gets
  // through.
  connection.budgetPerPass = kHeaderBits + kPositionRecordBits;
  server.nowMs += 100;
  small->SetPosition({1, 2, 3});
  EXPECT_TRUE(Pass().indices.empty());
  EXPECT_EQ(Pending(small), kPendingPosition);
}

TEST_F(ClientUpdates, ReofferedOnlyAfter90Ms) {
  AddMoving(4, 1.0f);
  EXPECT_EQ(Pass().indices.size(), 1u);
  // The unforced position is sent once more (the sent-once repeat), but not before 90 ms.
  server.nowMs += kClientReofferMs - 1;
  EXPECT_TRUE(Pass().indices.empty());
  // Now exactly 90 ms after the send. The empty pass in between did not renew the stamp, or the
  // wait would have begun again.
  server.nowMs += 1;
  EXPECT_EQ(Pass().indices, std::vector<uint16_t>{4});
}

TEST_F(ClientUpdates, KeepAliveMessageEvery500Ms) {
  server.nowMs += 1000;
  EXPECT_EQ(server.SentWithId(kServerMsgObjectUpdates).size(), 0u);
  Pass();
  // There are no candidates, so this message carries only the header with the server time.
  ASSERT_EQ(server.SentWithId(kServerMsgObjectUpdates).size(), 1u);  // never sent before
  // An age of exactly 500 ms is not enough; the message goes out at 501.
  server.nowMs += kObjectUpdateKeepAliveMs;
  Pass();
  EXPECT_EQ(server.SentWithId(kServerMsgObjectUpdates).size(), 0u);
  server.nowMs += 1;
  Pass();
  EXPECT_EQ(server.SentWithId(kServerMsgObjectUpdates).size(), 1u);
}

TEST_F(ClientUpdates, StaleCompleteUpdateOrLossyLinkForcesEveryField) {
  // Position wanted, nothing pending: only a forced write sends it.
  CEngineObject* object = server.AddObject(5, kMovementReplPosition);
  // An age equal to the limit does not force yet. The 100 ms added below take it past the limit.
  client->entries[5].lastComplete = server.nowMs - kForcedCompleteUpdateMs;
  EXPECT_TRUE(Pass().indices.empty());

  server.nowMs += 100;
  EXPECT_EQ(Pass().indices, std::vector<uint16_t>{5});
  // A forced write counts as a complete update and restarts the age, so the next pass has nothing
  // to force.
  EXPECT_EQ(client->entries[5].lastComplete, server.nowMs);

  server.nowMs += 100;
  connection.lossRatio = 0.1f;
  EXPECT_TRUE(Pass().indices.empty());  // both ratios are needed
  connection.dropRatio = 0.1f;
  // The last complete update is only 200 ms old here, so it is the two loss ratios that force this
  // write.
  server.nowMs += 100;
  EXPECT_EQ(Pass().indices, std::vector<uint16_t>{5});
  (void)object;
}

TEST_F(ClientUpdates, ChildrenFollowTheirParent) {
  CEngineObject* parent = AddMoving(1, 4.0f);
  AddMoving(2, 1.0f);  // the child: on its own it would come last
  AddMoving(3, 2.0f);
  server.AddObject(4, 0);  // not replicated through updates: left out
  // By size alone the order would be 1, 3, 2; the attachment pulls object 2 forward to its parent.
  ASSERT_NE(AddObjectAttachment(parent, 2, 0, RigidTransform{}), nullptr);
  ASSERT_NE(AddObjectAttachment(parent, 4, 0, RigidTransform{}), nullptr);
  // Written behind its parent and marked with it, the child is no candidate of its own.
  EXPECT_EQ(Pass().indices, (std::vector<uint16_t>{1, 2, 3}));
  EXPECT_EQ(client->entries[2].lastSent, server.nowMs);
  EXPECT_EQ(client->entries[4].lastSent, 0u);
  ClearObjectAttachments(parent);
}

TEST_F(ClientUpdates, ReplicationMessageGetsHalfTheBudget) {
  connection.budgetPerPass = 4000;
  server.replicationNews = true;
  server.replicationWrites = true;
  Pass();
  // Replication is offered 4000 / 2 = 2000 bits.
  EXPECT_EQ(server.replicationBudgets, std::vector<uint32_t>{2000});
  // The budget is asked for three times the elapsed time, here 3 * 0.05 s = 0.15 s.
  EXPECT_NEAR(connection.lastBudgetSeconds, 3 * 0.05f, 1e-6f);
  const auto replication = server.SentWithId(kServerMsgReplication);
  ASSERT_EQ(replication.size(), 1u);
  EXPECT_TRUE(replication[0].guaranteed);
  // A first, then B.
  EXPECT_EQ(server.sent.front().Id(), kServerMsgReplication);

  server.nowMs += 100;
  // There is still news, but the writer produces nothing, so no empty replication message may go
  // out.
  server.replicationWrites = false;
  Pass();
  EXPECT_TRUE(server.SentWithId(kServerMsgReplication).empty());
}

// Three conditions are tried one at a time with an object pending: world information not sent, a
// timed-out connection, and a budget of 0. Each must end the pass before a message is sent or an
// entry stamped.
TEST_F(ClientUpdates, ClientsThatGetNothing) {
  AddMoving(1, 1.0f);
  client->worldInfoState = kWorldInfoNotSent;
  clients.SendClientUpdates(*client);
  connection.timedOut = true;
  client->worldInfoState = kWorldInfoSent;
  clients.SendClientUpdates(*client);
  connection.timedOut = false;
  connection.budgetPerPass = 0;
  clients.SendClientUpdates(*client);
  EXPECT_TRUE(server.sent.empty());
  EXPECT_EQ(client->entries[1].lastSent, 0u);
}

TEST_F(ClientUpdates, LocalClientGetsFullRotations) {
  FakeConnection localConnection(true);
  ASSERT_TRUE(clients.AddClient(&localConnection, true));
  CClientLink* local = clients.FindClient(&localConnection);
  local->worldInfoState = kWorldInfoSent;
  CEngineObject* object = server.AddObject(6, kMovementReplRotation);
  const Quaternion rotation{0.0f, 0.6f, 0.0f, 0.8f};
  object->SetRotation(rotation);
  // Pending bits are kept per replication row, so this change is news for the local client only.
  server.pending[{local->replicationRow, object}] = kPendingRotation;
  local->entries[6].lastComplete = server.nowMs;
  server.sent.clear();
  clients.SendClientUpdates(*local);
  const auto updates = server.SentWithId(kServerMsgObjectUpdates);
  ASSERT_EQ(updates.size(), 1u);
  const DecodedUpdates decoded = Decode(updates[0].message, RotationEncoding::Full);
  ASSERT_EQ(decoded.records.size(), 1u);
  EXPECT_EQ(decoded.records[0].fields, kUpdateFieldRotation);
  // Full encoding carries the floats unchanged, so exact comparison holds where a compressed
  // rotation could differ.
  EXPECT_EQ(decoded.records[0].rotation.y, 0.6f);
  EXPECT_EQ(decoded.records[0].rotation.w, 0.8f);
}

TEST_F(ClientUpdates, InactiveObjectsAreNoCandidates) {
  CEngineObject* object = AddMoving(1, 1.0f);
  object->SetState(0);
  // The skipped pass leaves the pending bit and the stamp alone, so the object goes out as soon as
  // its state is 0x100, without the clock moving.
  EXPECT_TRUE(Pass().indices.empty());
  object->SetState(0x100);
  EXPECT_EQ(Pass().indices, std::vector<uint16_t>{1});
}

}  // namespace
}  // namespace qv
