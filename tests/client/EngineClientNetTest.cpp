// The client's net operations through the registered table, with the engine's own server link
// joined over the loopback driver to a bare server net manager: what the link sends (or does not),
// the routing of object messages through the client object slots, and the answers of the slots
// whose services come later.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/client/ClientNet.h"
#include "engine/client/EngineClientInterface.h"
#include "engine/client/ServerLink.h"
#include "engine/net/enginemsg/EngineMessages.h"
#include "engine/net/loopback/LocalNetDriver.h"
#include "engine/net/mesh/Mesh.h"
#include "engine/net/mgr/NetMgr.h"
#include "engine/net/netmessage/NetMessage.h"
#include "engine/net/replication/client/ClientObjectSlots.h"
#include "engine/world/classes/ObjectClasses.h"
#include "engine/world/object/EngineObject.h"
#include "tests/client/ClientFakes.h"

namespace qv::test {
namespace {

class AcceptAll final : public INetConnectionListener {
 public:
  // Returning true lets the link's connection in; without a listener that agrees, the tests would
  // have no server end to receive from.
  bool OnConnectionAdded(CNetDriverConnection*, bool) override { return true; }
  void OnConnectionRemoved(CNetDriverConnection*, uint32_t) override {}
};

// The server end: a net manager with a loopback driver for the link to pair with.
class BareServer final : public ILocalServerHost {
 public:
  BareServer() { manager.SetListener(&listener); }
  // There is no game to run on this server. The tests drive it by calling manager.Update
  // themselves, in Connect and Received.
  int32_t RunLocalServerFrame() override { return 0; }
  // The driver is made at the first request, and later calls find the same one, so the link always
  // pairs with the driver that `manager` updates.
  CNetDriver* GetLoopbackDriver() override { return manager.FindOrCreateDriver(kNetDriverLoopback); }

  // The engine message ids that arrived since the last call.
  std::vector<uint32_t> Received() {
    // Update takes in what the loopback has delivered; the loop then empties the queue. Each
    // message is therefore reported once, and the next call starts with nothing left over from an
    // earlier case.
    manager.Update();
    std::vector<uint32_t> ids;
    CMessageReader message;
    CNetDriverConnection* connection = nullptr;
    while (manager.ReceiveMessage(&message, &connection))
      ids.push_back(message.ReadBits(kEngineMessageIdBits));
    // Just the id at the front of each message is read; the payload after it is dropped.
    return ids;
  }

  // Declared before `manager`, which keeps a pointer to it, so that it is still there while the
  // manager is destroyed.
  AcceptAll listener;
  NetMgr manager{NetMgrRole::kServer};
};

// Keeps which of its calls the engine made, and the first 8 bits of each message.
class RecordingInstance final : public GameInstanceBase {
 public:
  void OnServerObjectMessage(uint32_t, CNetMessageRead*) override {}
  // The prefix tells the two message calls apart, so a message that reaches the right instance
  // through the wrong call fails the comparison too.
  void OnClientMessage(CNetMessageRead* message) override { calls.push_back("client " + Marker(message)); }
  void OnMessage(CNetMessageRead* message) override { calls.push_back("message " + Marker(message)); }
  void OnPhysicsMoved() override {}
  bool ReadCreateRecord(ObjectCreateParams*, uint32_t) override { return true; }
  void OnCreated(uint32_t) override {}
  void OnCountdownExpired() override {}
  void OnKeyCommand(const char*, uint32_t) override {}
  void OnAttachedObjectRemoved() override {}
  void OnAddedToWorld(uint32_t) override {}

  std::vector<std::string> calls;

 private:
  // Reads from the message's current position, so the expected marker also shows that the instance
  // gets the payload from its start. The fixture writes 0x5A, which appears as "90".
  static std::string Marker(CNetMessageRead* message) { return std::to_string(message->ReadBits(8)); }
};

class EngineClientNetTest : public ::testing::Test {
 protected:
  EngineClientNetTest() {
    ClientServices services = fakes_.Services();
    services.net = &net_;
    services.serverLink = &link_;
    client_ = std::make_unique<CZTClient>(services, DefaultClientClock(), &fakes_.module);
    message_ = CNetMessageWriteClient::Make();
    // Make hands the message over without a reference for the caller. This AddRef brings the count
    // to the 1 that the tests expect to find again after each send.
    message_->AddRef();
    message_->WriteBits(0x5A, 8);
  }
  // The client is destroyed here explicitly, while the link, the net manager and the server it
  // works with still exist.
  ~EngineClientNetTest() override {
    message_->Release();
    client_.reset();
  }

  // The local server must be set first, because connecting takes the loopback driver from it. The
  // server's Update lets its side process the new connection. A failing ASSERT leaves just this
  // helper, not the test that called it.
  void Connect() {
    link_.SetLocalServer(&server_);
    ASSERT_TRUE(link_.ConnectToLocalServer());
    server_.manager.Update();
    ASSERT_TRUE(link_.IsConnected());
  }

  IEngineClient* Engine() { return table_.GetInterface(); }

  FakeServices fakes_;
  CClientNet net_;
  // Built from references into net_, so it has to stay declared after it.
  CClientServerLink link_{net_.GetNetMgr(), net_.GetClientListener()};
  BareServer server_;
  std::unique_ptr<CZTClient> client_;
  CNetMessageWrite* message_ = nullptr;
  TInterfaceHolder<IEngineClient> table_{kEngineClientInterfaceName};
};

TEST_F(EngineClientNetTest, SendsAnswerForTheLinkAndThePlayerIndex) {
  ASSERT_NE(Engine(), nullptr);
  struct Case {
    const char* name;
    std::function<int32_t()> send;
    int32_t unconnected;
    int32_t connected;
    std::vector<uint32_t> sent;  // engine message ids that reach the server
  };
  // The sends are stored as functions because each one runs twice, before and after connecting.
  // Player 1 and a null message answer 60 both times: the arguments are checked before the link,
  // whose absence answers 73.
  const std::vector<Case> cases = {
      {"to server", [&] { return Engine()->SendToServer(message_, 0); }, 73, 0, {kClientMsgMessage}},
      {"with player 0",
       [&] { return Engine()->SendToServerWithObject(message_, 0, 0); },
       73,
       0,
       {kClientMsgPlayerMessage}},
      {"with player 1", [&] { return Engine()->SendToServerWithObject(message_, 1, 0); }, 60, 60, {}},
      {"null message", [&] { return Engine()->SendToServer(nullptr, 0); }, 60, 60, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.send(), c.unconnected) << c.name << ", not connected";
  Connect();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.send(), c.connected);
    // Received is called for the refused sends as well, where it must find nothing.
    EXPECT_EQ(server_.Received(), c.sent);
    // Sending must leave the caller's message as it was, with one reference and its 8 bits. The
    // engine message id goes out without being written into it, which is what lets all the cases
    // share one message.
    EXPECT_EQ(message_->GetRefCount(), 1u);
    EXPECT_EQ(message_->GetSize(), 8u);
  }
}

// Object messages: which instance gets the message, or what goes to the server, by the object's
// replicated state, its object id and its client object slot.
TEST_F(EngineClientNetTest, ObjectMessagesRouteThroughTheClientObjectSlots) {
  ClientObjectSlots slots;
  // The slots are a process-wide setting, so the earlier pointer is kept and put back at the end.
  IClientObjectSlots* previous = SetClientObjectSlots(&slots);
  RecordingInstance firstInstance, secondInstance;
  CEngineObject first, second, alone, firstWithoutInstance, secondWithoutInstance;
  first.gameInstance = &firstInstance;
  second.gameInstance = &secondInstance;
  // `alone` has an instance but no slot. If the routing fell back to the object's own instance,
  // the message would show up in secondInstance's calls.
  alone.gameInstance = &secondInstance;
  // This pairs `first` with `second` in one slot; the next lines pair two objects without
  // instances in another, to test a partner that cannot take the message.
  const uint16_t slot = slots.Add(&first);
  slots.SetSecondary(slot, &second);
  slots.SetSecondary(slots.Add(&firstWithoutInstance), &secondWithoutInstance);
  Connect();

  enum class Route { kNone, kFirstClient, kSecondMessage, kServer };
  struct Case {
    const char* name;
    bool toServer;  // slot 15, else 14
    CEngineObject* object;
    bool replicated;
    uint16_t objectId;
    int32_t result;
    Route route;
  };
  // An object id of 0xFFFF counts as no id. Slot 14 given `second` reaches the instance of
  // `first`, its slot partner; slot 15 given `first` reaches the instance of `second`. Once a
  // replicated object has an id, such as 3, slot 15 sends to the server instead. No partner, or
  // one without an instance, answers 1.
  const Case cases[] = {
      {"14: client-only object in a slot", false, &second, false, 0xFFFF, 0, Route::kFirstClient},
      {"14: replicated", false, &second, true, 0xFFFF, 1, Route::kNone},
      {"14: has an object id", false, &second, false, 3, 1, Route::kNone},
      {"14: no slot", false, &alone, false, 0xFFFF, 1, Route::kNone},
      {"14: slot partner without instance", false, &secondWithoutInstance, false, 0xFFFF, 1, Route::kNone},
      {"14: null", false, nullptr, false, 0xFFFF, 60, Route::kNone},
      {"15: not replicated", true, &second, false, 3, 1, Route::kNone},
      {"15: replicated without an id", true, &first, true, 0xFFFF, 0, Route::kSecondMessage},
      {"15: replicated without an id, no instance", true, &firstWithoutInstance, true, 0xFFFF, 1,
       Route::kNone},
      {"15: replicated without an id, no slot", true, &alone, true, 0xFFFF, 1, Route::kNone},
      {"15: replicated with an id", true, &second, true, 3, 0, Route::kServer},
      {"15: null", true, nullptr, true, 3, 60, Route::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    firstInstance.calls.clear();
    secondInstance.calls.clear();
    if (c.object != nullptr) {
      // The cases share the objects, so state and id are set anew each time; otherwise they would
      // carry over from the case before.
      c.object->SetState(c.replicated ? kObjectStateReplicated : 0);
      c.object->objectId = c.objectId;
    }
    const int32_t result = c.toServer ? Engine()->SendObjectMessageToServer(c.object, message_, 1)
                                      : Engine()->SendObjectMessageToClients(c.object, message_, 0);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(firstInstance.calls, c.route == Route::kFirstClient ? std::vector<std::string>{"client 90"}
                                                                  : std::vector<std::string>{});
    EXPECT_EQ(secondInstance.calls, c.route == Route::kSecondMessage ? std::vector<std::string>{"message 90"}
                                                                     : std::vector<std::string>{});
    EXPECT_EQ(server_.Received(), c.route == Route::kServer ? std::vector<uint32_t>{kClientMsgObjectMessage}
                                                            : std::vector<uint32_t>{});
    EXPECT_EQ(message_->GetRefCount(), 1u);
  }

  // Without a connection, a message for the server has nowhere to go.
  link_.Delete();
  // The same state and id that reached the server in the table above, so the 73 comes from the
  // deleted link alone.
  second.SetState(kObjectStateReplicated);
  second.objectId = 3;
  EXPECT_EQ(Engine()->SendObjectMessageToServer(&second, message_, 1), 73);
  // `slots` is a local object, so the global pointer must stop pointing at it before the test
  // returns.
  SetClientObjectSlots(previous);
}

TEST_F(EngineClientNetTest, LinkQueriesSystemKeysAndLaterServices) {
  IEngineClient* engine = Engine();
  ASSERT_NE(engine, nullptr);
  uint8_t id = 0;
  bool local = false;
  uint8_t address[4] = {};
  uint16_t port = 0;
  // A missing link answers 63 here, but a player index other than 0 is refused with 60 before the
  // link matters.
  EXPECT_EQ(engine->GetClientId(0, &id), 63) << "no link";
  EXPECT_EQ(engine->GetClientId(1, &id), 60);
  EXPECT_EQ(engine->IsServerLinkLocal(&local), 1) << "no link";
  EXPECT_EQ(engine->GetServerAddress(address, &port), 63);
  EXPECT_EQ(engine->GetServerAddress(nullptr, &port), 60);
  Connect();
  // Being connected is not enough: the id has to come from the server, and BareServer never sends
  // one.
  EXPECT_EQ(engine->GetClientId(0, &id), 63) << "no id from the server yet";
  EXPECT_EQ(engine->IsServerLinkLocal(&local), 0);
  EXPECT_TRUE(local);
  EXPECT_EQ(engine->GetServerAddress(address, &port), 1) << "a loopback connection has no address";

  // The system-keys flag is what the client's key handling reads.
  for (bool block : {true, false, true}) {
    // Starts as the opposite of the expected value, so a getter that answers 0 without writing
    // anything is caught.
    bool read = !block;
    EXPECT_EQ(engine->SetBlockSystemKeys(block), 0);
    EXPECT_EQ(engine->GetBlockSystemKeys(&read), 0);
    EXPECT_EQ(read, block);
    EXPECT_EQ(client_->BlocksSystemKeys(), block);
  }
  EXPECT_EQ(engine->GetBlockSystemKeys(nullptr), 60);

  // Meshes and groups are made new and idle, and the caller deletes them (EngineClientMeshTest
  // drives them); content packages come with a service of their own.
  std::unique_ptr<INetMesh> mesh(engine->CreateNetMesh());
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetState(), kMeshIdle);
  std::unique_ptr<INetGroup> group(engine->CreateNetGroup());
  ASSERT_NE(group, nullptr);
  EXPECT_TRUE(group->IsIdle());
  // The content calls with a result code answer 73, the same as for a missing link or client,
  // while the yes-or-no query just says false.
  EXPECT_EQ(engine->StartContentScan(1, false), 73);
  EXPECT_FALSE(engine->IsContentReady(0));
  EXPECT_EQ(engine->MountContentPackages(0), 73);
  EXPECT_EQ(engine->UnmountContentPackages(), 73);
}

// The UDP driver's client socket, made on demand; a net manager without one answers 73 / 61.
TEST_F(EngineClientNetTest, UdpClientSocket) {
  IEngineClient* engine = Engine();
  int32_t socket = -1;
  // Asking for the socket does not open one: it answers 61 until OpenClientSocket has made it.
  EXPECT_EQ(engine->GetUdpSocket(&socket), 61);
  EXPECT_EQ(engine->GetUdpSocket(nullptr), 60);
  EXPECT_EQ(engine->OpenClientSocket(&socket), 0);
  EXPECT_GE(socket, 0);
  int32_t again = -1;
  // The query must give the socket already open, not make a second one.
  EXPECT_EQ(engine->GetUdpSocket(&again), 0);
  EXPECT_EQ(again, socket);

  // The existing drivers have to go first, since a UDP driver already made would be found again
  // and the factory never asked. The factory set next returns null, so no new driver can be made.
  net_.GetNetMgr().DestroyDrivers();
  net_.GetNetMgr().SetDriverFactory([](uint32_t, INetDriverOwner*) { return std::unique_ptr<CNetDriver>(); });
  EXPECT_EQ(engine->OpenClientSocket(&socket), 73);
  EXPECT_EQ(engine->GetUdpSocket(&socket), 61);
  // An empty function takes the failing factory out again before the fixture is torn down.
  net_.GetNetMgr().SetDriverFactory({});
}

}  // namespace
}  // namespace qv::test
