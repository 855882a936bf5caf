// The client records over the real server replication: rows, client bits and pending flags.
#include <gtest/gtest.h>

#include "engine/net/enginemsg/EngineMessages.h"
#include "engine/net/replication/movement/ObjectUpdates.h"
#include "engine/net/replication/server/ReplicationServer.h"
#include "engine/server/clients/ServerClients.h"
#include "tests/server/clients/FakeServer.h"

namespace qv {
namespace {

// The replication takes its clock as a plain function pointer, which cannot carry state, so the
// time lives at file level. It stands still unless a test changes it.
uint32_t s_clockMs = 10000;
uint32_t TestClock() { return s_clockMs; }

// Sends the row and pending-bit calls to a real CObjectReplServer, so the base's rowMask and
// pending map stay unused here. What is sent is still recorded by the base.
class ReplicatingServer final : public test::FakeServer {
 public:
  // The client record is handed over with the row, and the replication gives the same pointer back
  // through GetClientRecord.
  int32_t ReplAddClient(CClientLink& client) override { return replication.AddClient(client.local, &client); }
  void ReplRemoveClient(int32_t row) override { replication.RemoveClient(static_cast<uint32_t>(row)); }
  void ReplResendAllToClient(int32_t row) override {
    replication.ResendAllToClient(static_cast<uint32_t>(row));
  }
  bool ReplClientNeedsUpdate(int32_t row) override {
    return replication.ClientNeedsUpdate(static_cast<uint32_t>(row));
  }
  bool ReplWriteClientUpdate(int32_t row, CMessageWriter& writer, uint32_t budgetBits) override {
    return replication.WriteClientUpdate(static_cast<uint32_t>(row), writer, budgetBits);
  }
  uint32_t GetClientPendingFlags(CClientLink& client, CEngineObject& object) override {
    // An object without a replication handle has a negative stateHandle. It reads as having
    // nothing pending, and setting its flags does nothing, so a negative value never becomes an
    // index.
    if (object.stateHandle < 0) return 0;
    return replication.GetClientHandleFlags(client.replicationRow, object.stateHandle);
  }
  void SetClientPendingFlags(CClientLink& client, CEngineObject& object, uint32_t flags) override {
    if (object.stateHandle >= 0)
      replication.SetClientHandleFlags(client.replicationRow, object.stateHandle, flags);
  }

  CObjectReplServer replication{nullptr, &TestClock};
};

TEST(WithReplication, SeventeenClientsNeverCorruptTheRows) {
  ReplicatingServer server;
  // Declared after the server it refers to, so it is destroyed first.
  CServerClients clients(server);
  std::vector<std::unique_ptr<test::FakeConnection>> connections;
  for (int i = 0; i < 18; ++i) connections.push_back(std::make_unique<test::FakeConnection>());
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(clients.AddClient(connections[i].get(), false)) << i;
  // Rows 0 to 15 are taken, so clients 17 and 18 are refused. The mask check below shows that the
  // refusals changed no row.
  EXPECT_FALSE(clients.AddClient(connections[16].get(), false));
  EXPECT_FALSE(clients.AddClient(connections[17].get(), false));
  EXPECT_EQ(server.replication.GetRowMask(), 0xFFFFu);
  uint32_t bits = 0;
  for (const auto& client : clients.GetClients()) {
    // Row and bit must agree, row 9 with 0x200 for example. Gathering the bits in one mask shows
    // that no two clients share a row: a duplicate would leave a gap in 0xFFFF.
    EXPECT_EQ(client->clientBit, 1u << client->replicationRow);
    EXPECT_EQ(server.replication.GetClientRecord(client->replicationRow), client.get());
    bits |= client->clientBit;
  }
  EXPECT_EQ(bits, 0xFFFFu);

  clients.RemoveClient(connections[9].get());
  // Only bit 9 goes, which leaves 0xFDFF, and the next client must land in that gap.
  EXPECT_EQ(server.replication.GetRowMask(), 0xFFFFu & ~(1u << 9));
  ASSERT_TRUE(clients.AddClient(connections[16].get(), false));
  EXPECT_EQ(clients.FindClient(connections[16].get())->replicationRow, 9);
  clients.RemoveAllClients();
  EXPECT_EQ(server.replication.GetRowMask(), 0u);
}

TEST(WithReplication, UpdatesClearTheRowsPendingBitsAndACutOffKeepsThem) {
  ReplicatingServer server;
  // Both clocks must show the same time, because the client records read the server's and the
  // replication reads TestClock.
  server.nowMs = s_clockMs;
  CServerClients clients(server);
  test::FakeConnection first, second;
  clients.AddClient(&first, false);
  clients.AddClient(&second, false);
  // The two objects differ in extents, 4 against the default 1, and in id. The checks at the end
  // rely on this one being written first.
  CEngineObject* near = server.AddObject(1, kMovementReplPosition, {4, 4, 4});
  CEngineObject* far = server.AddObject(2, kMovementReplPosition);
  for (CEngineObject* object : {near, far}) {
    // The handle has to exist before MarkDirty can name it. Both clients were added earlier, so
    // each row has the position bit pending for both objects.
    object->stateHandle = static_cast<int32_t>(server.replication.AllocHandle(kReplHandleObject, object));
    server.replication.MarkDirty(object->stateHandle, kPendingPosition);
  }
  CClientLink* a = clients.FindClient(&first);
  CClientLink* b = clients.FindClient(&second);
  for (CClientLink* client : {a, b}) {
    // Puts both records past the world information, with a last pass 50 ms ago. The entries are
    // picked by object id, so 1 and 2 belong to the two objects above.
    client->worldInfoState = kWorldInfoSent;
    client->lastPassStamp = server.nowMs - 50;
    client->entries[1].lastComplete = client->entries[2].lastComplete = server.nowMs;
  }
  // Room for one position record after the header.
  first.budgetPerPass = 4 + 16 + 32 + 117 + 1;
  clients.SendClientUpdates(*a);
  const uint32_t rowA = a->replicationRow;
  // The written object's bit is cleared while the one that did not fit keeps its bit, so a later
  // pass can still send it.
  EXPECT_EQ(server.replication.GetClientHandleFlags(rowA, near->stateHandle) & kPendingPosition, 0u);
  EXPECT_EQ(server.replication.GetClientHandleFlags(rowA, far->stateHandle), kPendingPosition);
  // The other client's row is untouched.
  EXPECT_EQ(server.replication.GetClientHandleFlags(b->replicationRow, near->stateHandle), kPendingPosition);
}

}  // namespace
}  // namespace qv
