/*
 * Drives clients through the phases that lead into and out of the world, using a fake server that
 * records messages and callbacks. AdmitClient marks a client as admitted, and StepClientPhases
 * then sends the world information and moves it on. A remote client stops at waiting until
 * SetClientReady, while a local one enters in the same step. Leaving through SetClientPhase takes
 * effect at once in the world, and is held in pendingExit for a client still on its way in.
 */
#include <gtest/gtest.h>

#include "engine/net/enginemsg/EngineMessages.h"
#include "engine/server/clients/ServerClients.h"
#include "tests/server/clients/FakeServer.h"

namespace qv {
namespace {

using test::FakeConnection;
using test::FakeServer;

class ClientPhases : public ::testing::Test {
 protected:
  // Adds a client with one player and returns its record. The messages sent while joining are
  // cleared, so tests count only what the phases send.
  CClientLink* Add(FakeConnection& connection, bool local) {
    clients.AddClient(&connection, local);
    CClientLink* client = clients.FindClient(&connection);
    clients.AddPlayer(client, 0);
    server.sent.clear();
    return client;
  }

  FakeServer server;
  // Holds on to the server, which must be declared first.
  CServerClients clients{server};
  FakeConnection remoteConnection, localConnection{true};
};

TEST_F(ClientPhases, RemoteClientWaitsForReadiness) {
  CClientLink* client = Add(remoteConnection, false);
  EXPECT_EQ(clients.AdmitClient(client), 0);
  EXPECT_EQ(client->phase, kPhaseAdmitted);
  // Admitting a client twice gives 1 instead of 0.
  EXPECT_EQ(clients.AdmitClient(client), 1);

  // One step sends the world information and moves the client to waiting, where it stays because
  // it has not reported ready.
  clients.StepClientPhases();
  EXPECT_EQ(client->phase, kPhaseWaiting);
  EXPECT_EQ(client->worldInfoState, kWorldInfoSent);
  ASSERT_EQ(server.sent.size(), 1u);
  EXPECT_TRUE(server.sent[0].guaranteed);
  CMessageReader reader(server.sent[0].message);
  EXPECT_EQ(reader.ReadBits(kEngineMessageIdBits), kServerMsgWorldInfo);
  WorldInfoBody info;
  ASSERT_TRUE(ReadWorldInfo(reader, &info));
  EXPECT_EQ(info.gameTime, 12.5);
  EXPECT_STREQ(info.worldName, "maps\\arena.bndl");

  clients.StepClientPhases();  // still not ready: no second world information
  EXPECT_EQ(client->phase, kPhaseWaiting);
  EXPECT_EQ(server.sent.size(), 1u);
  EXPECT_TRUE(server.entered.empty());

  clients.SetClientReady(client);
  clients.StepClientPhases();
  EXPECT_EQ(client->phase, kPhaseInWorld);
  // Readiness alone changes nothing in this test until the next step, which performs the entry.
  EXPECT_EQ(server.entered, std::vector<uint8_t>{0});
}

TEST_F(ClientPhases, LocalClientEntersWithoutReadiness) {
  CClientLink* client = Add(localConnection, true);
  clients.AdmitClient(client);
  clients.StepClientPhases();
  EXPECT_EQ(client->phase, kPhaseInWorld);
  EXPECT_EQ(server.entered, std::vector<uint8_t>{0});
  // Skipping the wait does not skip the message: a local client gets the world information as
  // well.
  EXPECT_EQ(server.SentWithId(kServerMsgWorldInfo).size(), 1u);
}

TEST_F(ClientPhases, PausedServerRefusesEntry) {
  CClientLink* client = Add(localConnection, true);
  server.paused = true;
  clients.AdmitClient(client);
  // While paused, a direct move into the world is refused, and the step below neither sends
  // anything nor advances the phase. The admission is kept, so the first step after the pause
  // completes the entry.
  EXPECT_FALSE(clients.SetClientPhase(client, kPhaseInWorld));
  clients.StepClientPhases();
  EXPECT_EQ(client->phase, kPhaseAdmitted);
  EXPECT_TRUE(server.sent.empty());
  server.paused = false;
  clients.StepClientPhases();
  EXPECT_EQ(client->phase, kPhaseInWorld);
}

TEST_F(ClientPhases, LeavingTheWorld) {
  CClientLink* client = Add(localConnection, true);
  clients.AdmitClient(client);
  clients.StepClientPhases();
  server.sent.clear();

  EXPECT_TRUE(clients.SetClientPhase(client, kPhaseOutside));
  EXPECT_EQ(client->phase, kPhaseOutside);
  // Resetting this state is what makes the later entry send the world information anew.
  EXPECT_EQ(client->worldInfoState, kWorldInfoNotSent);
  EXPECT_EQ(server.exited, std::vector<uint8_t>{0});
  // The client's replication row is handed back for resending when it leaves.
  EXPECT_EQ(server.resent, std::vector<int32_t>{client->replicationRow});
  ASSERT_EQ(server.sent.size(), 1u);
  EXPECT_EQ(server.sent[0].Id(), kServerMsgSignal);
  EXPECT_EQ(server.sent[0].message.GetLength(), 8u);
  EXPECT_TRUE(server.sent[0].guaranteed);

  // Entering again sends the world information again.
  clients.AdmitClient(client);
  clients.StepClientPhases();
  EXPECT_EQ(client->phase, kPhaseInWorld);
  EXPECT_EQ(server.SentWithId(kServerMsgWorldInfo).size(), 1u);
}

TEST_F(ClientPhases, ExitBeforeEnteringWaitsUntilEntered) {
  CClientLink* client = Add(localConnection, true);
  clients.AdmitClient(client);
  // The call reports true although the phase stays admitted: the exit has been accepted and waits
  // in pendingExit.
  EXPECT_TRUE(clients.SetClientPhase(client, kPhaseOutside));
  EXPECT_EQ(client->phase, kPhaseAdmitted);
  EXPECT_TRUE(client->pendingExit);

  clients.StepClientPhases();  // enters, then leaves in the same step
  EXPECT_EQ(client->phase, kPhaseOutside);
  EXPECT_FALSE(client->pendingExit);
  // Both callbacks run, so the game sees a matching enter and exit rather than neither.
  EXPECT_EQ(server.entered, std::vector<uint8_t>{0});
  EXPECT_EQ(server.exited, std::vector<uint8_t>{0});
}

TEST_F(ClientPhases, OtherPhasesOutsideTheWorldAreSetDirectly) {
  CClientLink* client = Add(remoteConnection, false);
  // Moves between phases outside the world send no message, and asking for the current phase again
  // also succeeds.
  EXPECT_TRUE(clients.SetClientPhase(client, kPhaseWaiting));
  EXPECT_EQ(client->phase, kPhaseWaiting);
  EXPECT_TRUE(clients.SetClientPhase(client, kPhaseWaiting));
  EXPECT_TRUE(server.sent.empty());
  EXPECT_FALSE(clients.SetClientPhase(nullptr, kPhaseInWorld));
  EXPECT_EQ(clients.AdmitClient(nullptr), 60);
}

TEST_F(ClientPhases, ResetAllPhasesSendsEveryoneOut) {
  CClientLink* local = Add(localConnection, true);
  CClientLink* remote = Add(remoteConnection, false);
  clients.AdmitClient(local);
  clients.AdmitClient(remote);
  // This step leaves the two clients in different phases, the local one in the world and the
  // remote one waiting, so the reset meets both cases.
  clients.StepClientPhases();
  clients.ResetAllPhases();
  EXPECT_EQ(local->phase, kPhaseOutside);
  EXPECT_EQ(remote->phase, kPhaseWaiting);  // not in the world yet: it leaves once it has entered
  EXPECT_TRUE(remote->pendingExit);
}

}  // namespace
}  // namespace qv
