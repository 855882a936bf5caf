// The game module's net operations on a real server that runs inside a real client, called
// through the registered tables: game messages in both directions (loopback and UDP), players,
// client records, rates, readiness, disconnection, objects on clients, sockets and the sizes a
// connection takes whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/app/gamemodule/ClientShell.h"
#include "engine/client/EngineClientInterface.h"
#include "engine/core/platform/Platform.h"
#include "engine/net/mgr/NetMgr.h"
#include "engine/net/netmessage/NetMessage.h"
#include "engine/net/replication/server/ReplicationNode.h"
#include "engine/server/EngineServerInterface.h"
#include "engine/server/ServerRuntime.h"
#include "engine/world/classes/ObjectClasses.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/side/SideServices.h"
#include "tests/common/UdpTestPorts.h"
#include "tests/server/integration/MirrorCheck.h"

namespace qv::test {
namespace {

// At 2 ms of sleep per frame a wait lasts at least 0.8 seconds before it gives up.
constexpr int kMaxFrames = 400;
// Larger than one datagram (8800 bits), far below what a peer reassembles.
constexpr uint32_t kBeyondOneDatagramBits = 12000;

// What a received game message held: its size, and its first 16 bits as a marker.
struct Received {
  uint32_t bits = 0;
  uint32_t marker = 0;
  bool withPlayer = false;
  CClientLink* client = nullptr;
};

// The size is taken before the marker is read, so it stands for the message as it arrived. The
// player and client fields keep their defaults here and are filled in by those server shell
// handlers that know them.
Received Read(CNetMessageRead* message) {
  Received r;
  r.bits = message->GetSize();
  r.marker = message->ReadBits(16);
  return r;
}

// A client shell that follows the server's world and keeps the server's game messages and its
// disconnections.
struct NetShell final : IClientShell {
  // Values copied out of the messages, not pointers to them, so tests can look at them after the
  // callback has returned.
  std::vector<Received> messages;
  std::vector<uint32_t> disconnects;
  void Update() override {}
  int32_t OnEngineInitialized(DriverSettings*, const DeviceSettings*) override { return 0; }
  void OnEngineTerm() override {}
  void OnActivated() override {}
  void Reserved() override {}
  IClientInputHandler* GetInputHandler() override { return nullptr; }
  // Keeps the codes in order of arrival, so the last entry is the latest reason.
  void OnDisconnected(uint32_t code, const char16_t*) override { disconnects.push_back(code); }
  void OnEnterWorld(const char*) override {}
  void OnExitWorld() override {}
  void OnMessage(CNetMessageRead* message) override { messages.push_back(Read(message)); }
  void OnObjectRemoved(CEngineObject*) override {}
  void OnObjectMessage(CEngineObject*, CNetMessageRead*) override {}
  uint32_t QueryNetState() override { return 0; }
  // Both outputs are written, so the caller sees an empty class list and not leftover values.
  void GetObjectClasses(const GameObjectClassDescriptor** classes, uint32_t* count) override {
    *classes = nullptr;
    *count = 0;
  }
  // Enters the world as soon as the server names it. Join waits for the client to be in its world,
  // so without this call it would run out of frames.
  void OnWorldInfo(const char* name, double gameTime) override {
    TInterfaceHolder<IEngineClient> engine(kEngineClientInterfaceName);
    if (engine) engine->EnterWorld(name, gameTime);
  }
  void OnServerSignal() override {}
  void OnPreTerm() override {}
  void SetServerTime(double) override {}
  bool CanQuit() override { return true; }
  void OnVideoReleased() override {}
};

// A game module without a library file: it hands out shells the fixture owns. The client shell is
// a plain member, so destroying and unloading do nothing, and what it recorded stays readable
// after the client is terminated.
struct NetModule final : IClientGameModule {
  NetShell shell;
  // Null until the fixture's constructor sets it, which it does before the client is built.
  IServerShell* serverShell = nullptr;
  int32_t Load(const char*) override { return 0; }
  IClientShell* CreateClientShell(const char*) override { return &shell; }
  void DestroyClientShell() override {}
  void Unload() override {}
  std::string GetFileName() const override { return "NetTest.so"; }
  std::string GetMissingExportText() const override { return ""; }
  IServerShell* CreateServerShell(void*) override { return serverShell; }
};

// Admits every client and keeps what reaches it.
class NetServerShell final : public StubServerShell {
 public:
  // Admission happens inside the callback, as a game module would do it, through the registered
  // server table. The stored pointer is not taken out again when the client leaves, so it may name
  // a record that is gone.
  void OnClientAdded(CClientLink* client) override {
    clients.push_back(client);
    TInterfaceHolder<IEngineServer> engine(kEngineServerInterfaceName);
    if (engine) engine->AdmitClient(client);
  }
  void OnClientRemoved(CClientLink*) override { ++removed; }
  void OnClientEnterWorld(PlayerEntry* player) override {
    // Recorded before the hook runs, so the entry is listed even when the hook removes the player
    // or disconnects its client. WorldCallbackTest relies on this.
    entered.push_back(player);
    if (onEnterWorld) onEnterWorld(player);
  }
  void OnClientExitWorld(PlayerEntry* player) override {
    exited.push_back(player);
    // An empty std::function counts as false, so tests that set no hook get plain recording.
    if (onExitWorld) onExitWorld(player);
  }
  void OnClientMessage(CClientLink* client, PlayerEntry* player, CNetMessageRead* message) override {
    Received r = Read(message);
    // Tells a message sent for a player from one sent for the client alone.
    r.withPlayer = player != nullptr;
    r.client = client;
    messages.push_back(r);
  }
  // Kept apart from the client messages, so a test can tell which handler was reached. There is no
  // player here, and withPlayer stays false.
  void OnEngineMessage(CClientLink* client, CNetMessageRead* message) override {
    Received r = Read(message);
    r.client = client;
    engineMessages.push_back(r);
  }

  std::vector<CClientLink*> clients;
  std::vector<Received> messages;
  std::vector<Received> engineMessages;
  // A count is enough for the tests and stays valid when the record itself is gone.
  int removed = 0;
  // What the game module does from inside the world callbacks.
  std::function<void(PlayerEntry*)> onEnterWorld;
  std::function<void(PlayerEntry*)> onExitWorld;
  std::vector<PlayerEntry*> entered;
  std::vector<PlayerEntry*> exited;
};

// A game instance that records the messages sent to its object inside the server. values[i] and
// received[i] belong to the same call; the other handlers do nothing.
class RecordingInstance final : public GameInstanceBase {
 public:
  void OnServerObjectMessage(uint32_t value, CNetMessageRead* message) override {
    values.push_back(value);
    received.push_back(Read(message));
  }
  void OnClientMessage(CNetMessageRead*) override {}
  void OnMessage(CNetMessageRead*) override {}
  void OnPhysicsMoved() override {}
  bool ReadCreateRecord(ObjectCreateParams*, uint32_t) override { return true; }
  void OnCreated(uint32_t) override {}
  void OnCountdownExpired() override {}
  void OnKeyCommand(const char*, uint32_t) override {}
  void OnAttachedObjectRemoved() override {}
  void OnAddedToWorld(uint32_t) override {}

  std::vector<uint32_t> values;
  std::vector<Received> received;
};

// A game module's write message holding a 16-bit marker and then `bits` - 16 zero bits; the
// test holds the one reference.
class GameMessage {
 public:
  // Needs at least 16 bits: a smaller size would wrap the unsigned subtraction and keep the loop
  // writing for billions of bits. For 100 bits, 84 follow the marker, written as 32, 32 and 20,
  // since one WriteBits call here takes at most 32.
  explicit GameMessage(uint32_t marker, uint32_t bits = 16) : message_(CNetMessageWriteServer::Make()) {
    // Pairs with the Release in the destructor. This makes the count 1, which is what the tests
    // compare against after each send.
    message_->AddRef();
    message_->WriteBits(marker, 16);
    for (uint32_t left = bits - 16; left > 0;) {
      const uint32_t n = left < 32 ? left : 32;
      message_->WriteBits(0, n);
      left -= n;
    }
  }
  ~GameMessage() { message_->Release(); }
  // A copy would release the same message a second time with only one AddRef behind it.
  GameMessage(const GameMessage&) = delete;
  GameMessage& operator=(const GameMessage&) = delete;
  // Lent out without a new reference; valid as long as this object lives.
  CNetMessageWrite* get() const { return message_; }

 private:
  CNetMessageWrite* message_;
};

// Builds a client with real net, world, replication and physics services, but no server. Each test
// picks its stage: StartServer for the server alone, Join for a connected client, with a port for
// UDP or without one for the loopback link.
class EngineServerNetTest : public ::testing::Test {
 protected:
  EngineServerNetTest() : messages_(QV_INTEGRATION_TEST_MESSAGE_FILE) {
    module_.serverShell = &serverShell_;
    args_.SetFromArgv(0, nullptr);
    ClientServices services = fakes_.Services();
    services.net = &net_;
    services.serverLink = &link_;
    services.localServer = &local_;
    services.world = &world_;
    services.replication = &replication_;
    // The client gets physics of its own, so the two tables can be checked for answering with
    // different objects.
    services.physics = &clientPhysics_;
    link_.SetStreamReader(&replication_.GetStreamReader());
    client_ = std::make_unique<CZTClient>(services, DefaultClientClock(), &module_, &args_);
    EXPECT_EQ(client_->Init(ConfigFileList{}), 0);
  }
  // The client is destroyed before the services it points to, which are members and go after this
  // body. The pending error is cleared because the tests provoke refusals, and what they leave
  // must not reach the next test.
  ~EngineServerNetTest() override {
    client_->Terminate();
    client_.reset();
    ClearPendingError();
  }

  // A server in this process with its world running; `port` hosts it on UDP as well.
  bool StartServer(uint16_t port = 0) {
    const bool started = port != 0 ? client_->StartHostedServer(nullptr, port, "127.0.0.1", 4)
                                   : client_->StartLocalServer(nullptr);
    if (!started) return false;
    // Fetched anew on each start, since a test may destroy one server and start another; the old
    // pointer must not be used in between.
    server_ = client_->GetLocalServer();
    // The world is run only if it loaded, as && stops at the first failure.
    return server_->LoadWorld("worlds\\mirror.wld", 0) == 0 && server_->RunWorld() == 0;
  }
  // Joined: the server sent its world information and the client entered that world (a remote
  // client enters the server's world only once the game module declares it ready).
  bool Join(uint16_t port = 0) {
    // The port must be the one given to StartServer. The address is the local host in either case,
    // so the UDP path is taken without leaving the machine.
    if (port != 0) {
      const std::string address = "127.0.0.1:" + std::to_string(port);
      if (client_->ConnectToServer(address.c_str(), nullptr, nullptr) != 0) return false;
    } else if (!client_->ConnectToLocalServer()) {
      return false;
    }
    return PumpUntil([this] {
      const auto& clients = server_->GetRuntime().GetClients().GetClients();
      // The size is checked first, so clients[0] is not touched while the list is empty.
      return clients.size() == 1 && clients[0]->worldInfoState != kWorldInfoNotSent && client_->IsInWorld();
    });
  }
  // Null unless exactly one client is on record. The pointer is borrowed from the server's list
  // and dangles once the server drops the client.
  CClientLink* Record() {
    const auto& clients = server_->GetRuntime().GetClients().GetClients();
    return clients.size() == 1 ? clients[0].get() : nullptr;
  }
  // Each frame sleeps first to let time pass and datagrams arrive, then runs the client and only
  // then asks the condition. A failed frame and a wait that ran out both give false.
  bool PumpUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < kMaxFrames; ++i) {
      SleepMs(2);
      if (client_->Frame() != 0) return false;
      if (condition()) return true;
    }
    return false;
  }
  // Lets a fixed number of frames pass, for checks that something does not happen. The ASSERT
  // leaves only this helper, so the calling test goes on with the failure recorded.
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      SleepMs(2);
      ASSERT_EQ(client_->Frame(), 0);
    }
  }
  // Creates an object straight on the server, with the server side made current for the call. A
  // name too long for the fixed buffer is cut and still terminated. The instance stays the
  // caller's variable and has to outlive its use by the object; null gives an object without one.
  CEngineObject* Spawn(const char* name, IGameInstance* instance = nullptr) {
    ObjectCreateParams params;
    std::snprintf(params.name, sizeof(params.name), "%s", name);
    params.engineFlags = 0x1;
    CEngineObject* object = nullptr;
    CServerSideScope scope;
    if (!server_->CreateObject(instance, nullptr, params, 0, &object)) return nullptr;
    return object;
  }

  ScopedEngineMessageFile messages_;
  NetServerShell serverShell_;
  NetModule module_;
  FakeServices fakes_;
  ICommandLineArgsCommonImp args_;
  CClientNet net_;
  // The fixture's members follow the same rule as their use: link_ takes parts of net_, local_
  // takes link_ and replication_ takes world_, so none may move above what it is built from.
  CClientServerLink link_{net_.GetNetMgr(), net_.GetClientListener()};
  CClientLocalServer local_{link_};
  CClientWorld world_;
  CClientReplication replication_{world_};
  CClientPhysics clientPhysics_;
  std::unique_ptr<CZTClient> client_;
  CZTServer* server_ = nullptr;
  TInterfaceHolder<IEngineClient> clientTable_{kEngineClientInterfaceName};
  TInterfaceHolder<IEngineServer> serverTable_{kEngineServerInterfaceName};
};

// Every route a game message takes between the game module's two halves, over the loopback
// link. The caller's message keeps its bits and its single reference after each send.
TEST_F(EngineServerNetTest, GameMessagesCrossTheLoopbackLinkBothWays) {
  ASSERT_TRUE(StartServer());
  ASSERT_TRUE(Join());
  IEngineClient* engineClient = clientTable_.GetInterface();
  IEngineServer* engineServer = serverTable_.GetInterface();
  ASSERT_NE(engineClient, nullptr);
  ASSERT_NE(engineServer, nullptr);
  CClientLink* record = Record();
  // Index 0 is the player that SendToServerWithObject names below; without it the message could
  // not arrive with a player.
  PlayerEntry* player = engineServer->AddPlayerOp(record, 0, 0);
  ASSERT_NE(player, nullptr);

  struct ToServer {
    const char* name;
    std::function<int32_t(CNetMessageWrite*)> send;
    bool withPlayer;
  };
  // The lambdas take the locals by reference and are called in the loop, not here.
  const std::vector<ToServer> toServer = {
      {"SendToServer", [&](CNetMessageWrite* m) { return engineClient->SendToServer(m, 1); }, false},
      {"SendToServerWithObject",
       [&](CNetMessageWrite* m) { return engineClient->SendToServerWithObject(m, 0, 1); }, true},
  };
  // Raised before each send, so the routes use 0x101 to 0x106 and a leftover from an earlier route
  // would be noticed by its marker.
  uint32_t marker = 0x100;
  for (const ToServer& c : toServer) {
    SCOPED_TRACE(c.name);
    GameMessage message(++marker, 40);
    // Emptied before the send, so the wait below can only end on a message that arrives after it.
    serverShell_.messages.clear();
    ASSERT_EQ(c.send(message.get()), 0);
    EXPECT_EQ(message.get()->GetSize(), 40u) << "the sender keeps its bits";
    // Checked right after the send and before any frame: by then the send may hold no reference to
    // the caller's message.
    EXPECT_EQ(message.get()->GetRefCount(), 1u) << "the sender keeps its one reference";
    ASSERT_TRUE(PumpUntil([&] { return !serverShell_.messages.empty(); }));
    ASSERT_EQ(serverShell_.messages.size(), 1u);
    EXPECT_EQ(serverShell_.messages[0].marker, marker);
    EXPECT_EQ(serverShell_.messages[0].bits, 40u);
    EXPECT_EQ(serverShell_.messages[0].withPlayer, c.withPlayer);
    EXPECT_EQ(serverShell_.messages[0].client, record);
  }

  struct ToClient {
    const char* name;
    std::function<int32_t(CNetMessageWrite*)> send;
  };
  const std::vector<ToClient> toClient = {
      {"SendToClient one", [&](CNetMessageWrite* m) { return engineServer->SendToClient(m, record, 1); }},
      {"SendToClient all", [&](CNetMessageWrite* m) { return engineServer->SendToClient(m, nullptr, 1); }},
      {"SendToClientOf player",
       [&](CNetMessageWrite* m) { return engineServer->SendToClientOf(m, player, 1); }},
      {"SendToClientOf all",
       [&](CNetMessageWrite* m) { return engineServer->SendToClientOf(m, nullptr, 1); }},
  };
  for (const ToClient& c : toClient) {
    SCOPED_TRACE(c.name);
    GameMessage message(++marker, 24);
    module_.shell.messages.clear();
    ASSERT_EQ(c.send(message.get()), 0);
    EXPECT_EQ(message.get()->GetSize(), 24u);
    EXPECT_EQ(message.get()->GetRefCount(), 1u);
    ASSERT_TRUE(PumpUntil([&] { return !module_.shell.messages.empty(); }));
    ASSERT_EQ(module_.shell.messages.size(), 1u) << "one client, one copy";
    EXPECT_EQ(module_.shell.messages[0].marker, marker);
    EXPECT_EQ(module_.shell.messages[0].bits, 24u);
  }

  // The same message object may be sent again: it still holds its bits.
  GameMessage twice(0xBEEF);
  serverShell_.messages.clear();
  // Both sends happen before the next frame, so two messages made from the same object are under
  // way at once. Neither may empty or change it for the other.
  ASSERT_EQ(engineClient->SendToServer(twice.get(), 1), 0);
  ASSERT_EQ(engineClient->SendToServer(twice.get(), 1), 0);
  ASSERT_TRUE(PumpUntil([&] { return serverShell_.messages.size() == 2; }));
  EXPECT_EQ(serverShell_.messages[1].marker, 0xBEEFu);
}

// Inside the server: to an object's game instance, to the server shell, and an object's data for
// its creation.
TEST_F(EngineServerNetTest, MessagesInsideTheServerAndCreationData) {
  ASSERT_TRUE(StartServer());
  IEngineServer* engine = serverTable_.GetInterface();
  RecordingInstance instance;
  CEngineObject* object = Spawn("receiver", &instance);
  ASSERT_NE(object, nullptr);
  CEngineObject* bare = Spawn("bare");
  ASSERT_NE(bare, nullptr);
  GameMessage message(0x1234, 32);
  // A record without a connection that is not in the server's list. The shell route just passes it
  // through, as the check on its address below shows.
  CClientLink stray(nullptr, false);

  struct Case {
    const char* name;
    int32_t result;
    int32_t expected;
  };
  // The calls run while the array is being filled, in this order, and the loop only compares. The
  // answers are 60 for a missing argument, 1 for an object without a game instance and 0 for a
  // delivery.
  const Case cases[] = {
      {"object: null object", engine->SendToObject(message.get(), 7, nullptr, 0), 60},
      {"object: null message", engine->SendToObject(nullptr, 7, object, 0), 60},
      {"object: no instance", engine->SendToObject(message.get(), 7, bare, 0), 1},
      {"object", engine->SendToObject(message.get(), 7, object, 0), 0},
      {"shell: null client", engine->SendToServerShell(message.get(), nullptr, 0), 60},
      {"shell", engine->SendToServerShell(message.get(), &stray, 0), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
  // One entry, since only one of the object cases may be delivered. No frame ran in between: these
  // messages are handed over within the call.
  ASSERT_EQ(instance.received.size(), 1u);
  EXPECT_EQ(instance.values[0], 7u);
  EXPECT_EQ(instance.received[0].marker, 0x1234u);
  ASSERT_EQ(serverShell_.engineMessages.size(), 1u);
  EXPECT_EQ(serverShell_.engineMessages[0].client, &stray);
  EXPECT_EQ(serverShell_.engineMessages[0].marker, 0x1234u);
  EXPECT_EQ(message.get()->GetRefCount(), 1u);

  // Creation data: what fits the node is kept bit for bit; more is refused and the old data kept.
  GameMessage data(0xA5C3, 100);
  EXPECT_EQ(engine->SetObjectCreateMessage(object, data.get()), 0);
  CMessageReader kept;
  ASSERT_TRUE(ReplicationNodeClassData(object, kept));
  EXPECT_EQ(kept.GetLength(), 100u);
  EXPECT_EQ(kept.ReadBits(16), 0xA5C3u);
  // One bit more than the node's buffer can hold, the smallest size that must be refused.
  GameMessage tooBig(0x5555, kReplNodeClassDataBytes * 8 + 1);
  EXPECT_EQ(engine->SetObjectCreateMessage(object, tooBig.get()), 1);
  // Fetched again because the reader above has already been read from. A length of 100 shows that
  // the refused data replaced nothing.
  ASSERT_TRUE(ReplicationNodeClassData(object, kept));
  EXPECT_EQ(kept.GetLength(), 100u);
  EXPECT_EQ(engine->SetObjectCreateMessage(nullptr, data.get()), 60);
}

TEST_F(EngineServerNetTest, PlayersClientRecordsRatesAndReadiness) {
  ASSERT_TRUE(StartServer());
  IEngineServer* engine = serverTable_.GetInterface();
  IEngineClient* engineClient = clientTable_.GetInterface();
  CClientLink stray(nullptr, false);
  float rtt = -1.0f;
  uint32_t rate = 0;

  // No connection: the record operations answer as for a missing one.
  EXPECT_EQ(engine->GetClientRoundTripTime(nullptr, &rtt), 60);
  // A null client is a bad argument and gives 60; a record that exists but has no connection gives
  // 73.
  EXPECT_EQ(engine->GetClientRoundTripTime(&stray, &rtt), 73);
  EXPECT_FALSE(engine->GetClientMaxRate(nullptr, &rate));
  EXPECT_FALSE(engine->GetClientMaxRate(&stray, &rate));
  EXPECT_FALSE(engine->SetClientMaxRate(&stray, 64000));
  // 255 is the answer for no player. It is used again below for a player that has been removed.
  EXPECT_EQ(engine->GetPlayerId(nullptr), 255u);
  EXPECT_FALSE(engine->IsPlayerLocal(nullptr));
  EXPECT_FALSE(engine->IsClientLocal(nullptr));
  EXPECT_EQ(engine->SetPlayerPosition(nullptr, Vec3{1.0f, 2.0f, 3.0f}), 60);
  EXPECT_EQ(engine->SetClientReady(nullptr), 60);
  EXPECT_EQ(engine->AddPlayerOp(nullptr, 0, 0), nullptr);

  // The rate the client asks for reaches the server's record with the rate notice.
  EXPECT_EQ(engineClient->SetBandwidth(64000), 0);
  ASSERT_TRUE(Join());
  CClientLink* record = Record();
  // The notice may come after the join is complete, so it gets a wait of its own.
  ASSERT_TRUE(PumpUntil([&] { return record->requestedRate == 64000; }));

  PlayerEntry* player = engine->AddPlayerOp(record, 0, 0);
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(engine->AddPlayerOp(record, 0, 0), nullptr) << "one player per index";
  // The client learns its id from the server.
  uint8_t id = 255;
  // GetClientId does not return 0 until the server's message has arrived. Starting at 255, the id
  // cannot match by accident.
  ASSERT_TRUE(PumpUntil([&] { return engineClient->GetClientId(0, &id) == 0; }));
  EXPECT_EQ(id, engine->GetPlayerId(player));
  EXPECT_TRUE(engine->IsPlayerLocal(player));
  EXPECT_TRUE(engine->IsClientLocal(record));
  EXPECT_EQ(engine->SetPlayerPosition(player, Vec3{1.0f, 2.0f, 3.0f}), 0);
  EXPECT_EQ(player->position, (Vec3{1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(engine->RemovePlayerOp(record, 0), 0);
  // The old pointer is passed on only to be looked up; the test does not read through it after the
  // removal.
  EXPECT_EQ(engine->GetPlayerId(player), 255u) << "a removed player names nothing";
  EXPECT_NE(engine->AddPlayerOp(record, 0, 0), nullptr) << "the index is free again";

  EXPECT_EQ(engine->GetClientRoundTripTime(record, &rtt), 0);
  EXPECT_TRUE(engine->GetClientMaxRate(record, &rate));
  EXPECT_EQ(engine->SetTotalRate(128000), 0);
  EXPECT_EQ(server_->GetTotalRate(), 128000u);

  // Sets the state back by hand, since a local client may already be past it, so that the step
  // from sent to ready can be seen on its own.
  record->worldInfoState = kWorldInfoSent;
  EXPECT_EQ(engine->SetClientReady(record), 0);
  EXPECT_EQ(record->worldInfoState, kWorldInfoReady);

  // A local client shares the process: the server does not cut it off.
  EXPECT_EQ(engine->DisconnectClient(record), 1);
  // A few frames pass before the check, so that a cut made with a delay would show as well.
  Frames(3);
  EXPECT_TRUE(client_->IsConnected());
  EXPECT_EQ(Record(), record);
}

TEST_F(EngineServerNetTest, ObjectsAreOnAClientOnceSentToIt) {
  ASSERT_TRUE(StartServer());
  IEngineServer* engine = serverTable_.GetInterface();
  CEngineObject* object = Spawn("shown");
  ASSERT_NE(object, nullptr);
  // The object lives on the server before any client exists, so the client that joins later has to
  // be told of an object it did not see being created.
  Frames(2);
  EXPECT_FALSE(engine->IsObjectOnClient(object, nullptr)) << "no client is connected";
  EXPECT_FALSE(engine->IsObjectOnClient(nullptr, nullptr));
  ASSERT_TRUE(Join());
  CClientLink* record = Record();
  // Waits on the client's own world, where the object is found by the id the server gave it. The
  // server's answer is checked only after that.
  ASSERT_TRUE(PumpUntil([&] { return world_.FindObjectById(object->objectId) != nullptr; }));
  EXPECT_TRUE(engine->IsObjectOnClient(object, record));
  // Null asks without naming a client: false above while none was connected, true now that the one
  // client has the object.
  EXPECT_TRUE(engine->IsObjectOnClient(object, nullptr));
  EXPECT_FALSE(engine->IsObjectOnClient(nullptr, record));
  const int32_t handle = object->stateHandle;
  object->stateHandle = -1;
  EXPECT_FALSE(engine->IsObjectOnClient(object, record)) << "an object without a handle";
  // Put back because the server goes on running and still finds the object's replication state
  // through its handle.
  object->stateHandle = handle;

  // Server message 11 goes to every client; the server never sends to itself.
  GameMessage message(0x77);
  // One send is accepted and the other refused with 1, and neither keeps a reference to the
  // message.
  EXPECT_EQ(engine->SendObjectMessageToClients(object, message.get(), 1), 0);
  EXPECT_EQ(engine->SendObjectMessageToServer(object, message.get(), 1), 1);
  EXPECT_EQ(message.get()->GetRefCount(), 1u);
}

// The services the engine registers are reachable through slots 2-11 of both tables while a
// client plays in its own server's world; each side reaches its own physics and timer.
TEST_F(EngineServerNetTest, RegisteredServicesAnswerThroughBothTables) {
  ASSERT_TRUE(StartServer());
  ASSERT_TRUE(Join());
  IEngineClient* client = clientTable_.GetInterface();
  IEngineServer* server = serverTable_.GetInterface();
  ASSERT_NE(client, nullptr);
  ASSERT_NE(server, nullptr);
  // Both tables share the IEngineCommon base, so one loop asks both the same questions. The label
  // names the side in a failure.
  for (IEngineCommon* table : {static_cast<IEngineCommon*>(client), static_cast<IEngineCommon*>(server)}) {
    const char* side = table == client ? "client" : "server";
    EXPECT_NE(table->GetPhysics(), nullptr) << side;
    EXPECT_NE(table->GetResourceMgr(), nullptr) << side;
    EXPECT_NE(table->GetTimer(), nullptr) << side;
    EXPECT_NE(table->GetFileMgr(), nullptr) << side;
    EXPECT_NE(table->GetResourceBundleMgr(), nullptr) << side;
    EXPECT_NE(table->GetFileStorageRequestMgr(), nullptr) << side;
  }
  // Compared as plain addresses: two sides in one process must not share physics or a timer, or
  // stepping one would move the other.
  EXPECT_NE(static_cast<void*>(client->GetPhysics()), static_cast<void*>(server->GetPhysics()));
  EXPECT_NE(static_cast<void*>(client->GetTimer()), static_cast<void*>(server->GetTimer()));
  // Resources and file storage requests belong to the process, so here both tables must give the
  // same object.
  EXPECT_EQ(client->GetResourceMgr(), server->GetResourceMgr());
  EXPECT_EQ(client->GetFileStorageRequestMgr(), server->GetFileStorageRequestMgr());
}

TEST_F(EngineServerNetTest, WorldSavesAnswerAsForAMissingServiceAndNullStreams) {
  ASSERT_TRUE(StartServer());
  IEngineServer* engine = serverTable_.GetInterface();
  // The two answer a null stream with different codes, 60 for saving and 1 for restoring, so
  // callers cannot test both for one value.
  EXPECT_EQ(engine->SaveWorld(nullptr, 0), 60);
  EXPECT_EQ(engine->RestoreWorld(nullptr, 0), 1);
}

// Over UDP: the peer's address, the sockets, the datagram limit for unguaranteed messages and a
// remote client cut off by the server.
TEST_F(EngineServerNetTest, RemoteClientOverUdp) {
  IEngineClient* engineClient = clientTable_.GetInterface();
  IEngineServer* engineServer = serverTable_.GetInterface();
  int32_t socket = -1;
  // Asked before any server or connection exists, so 61 means that no UDP driver has been set up.
  EXPECT_EQ(engineClient->GetUdpSocket(&socket), 61) << "no UDP driver yet";
  ASSERT_TRUE(StartServer());
  EXPECT_EQ(engineServer->GetUdpSocket(&socket), 61) << "a loopback-only server has no UDP socket";
  // The loopback server has to go before one with a port can start. server_ is stale from here
  // until StartServer sets it again.
  client_->DestroyLocalServer();

  const uint16_t port = FreeUdpPort();
  ASSERT_TRUE(StartServer(port));
  EXPECT_EQ(engineServer->GetUdpSocket(&socket), 0);
  EXPECT_GE(socket, 0);
  EXPECT_EQ(engineServer->GetUdpSocket(nullptr), 60);
  ASSERT_TRUE(Join(port));
  CClientLink* record = Record();
  EXPECT_FALSE(engineServer->IsClientLocal(record));
  // Starts as true, so the false below proves that the call wrote its answer.
  bool local = true;
  EXPECT_EQ(engineClient->IsServerLinkLocal(&local), 0);
  EXPECT_FALSE(local);
  // Reset, or the server's socket number from above would satisfy the check even if the client's
  // call wrote nothing.
  socket = -1;
  EXPECT_EQ(engineClient->GetUdpSocket(&socket), 0);
  EXPECT_GE(socket, 0);

  uint8_t address[4] = {};
  uint16_t serverPort = 0;
  EXPECT_EQ(engineClient->GetServerAddress(address, &serverPort), 0);
  EXPECT_EQ(address[0], 1u) << "least significant byte first";
  EXPECT_EQ(address[1], 0u);
  EXPECT_EQ(address[2], 0u);
  EXPECT_EQ(address[3], 127u);
  EXPECT_EQ(serverPort, port);
  EXPECT_EQ(engineClient->GetServerAddress(nullptr, &serverPort), 60);

  // Messages too big for one datagram go only with guaranteed delivery, whole.
  GameMessage big(0xB16, kBeyondOneDatagramBits);
  serverShell_.messages.clear();
  module_.shell.messages.clear();
  struct Case {
    const char* name;
    int32_t result;
    int32_t expected;
  };
  // The sends run in this order while the array is filled, the two that must be refused first. All
  // four use the same message, which works because a send leaves the caller's bits in place.
  const Case cases[] = {
      {"client, unguaranteed", engineClient->SendToServer(big.get(), 0), 1},
      {"server, unguaranteed", engineServer->SendToClient(big.get(), record, 0), 1},
      {"client, guaranteed", engineClient->SendToServer(big.get(), 1), 0},
      {"server, guaranteed", engineServer->SendToClient(big.get(), nullptr, 1), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
  ASSERT_TRUE(PumpUntil([&] { return !serverShell_.messages.empty() && !module_.shell.messages.empty(); }));
  // Ten more frames give a wrongly sent unguaranteed copy time to arrive; it would show as a
  // second message.
  Frames(10);
  ASSERT_EQ(serverShell_.messages.size(), 1u) << "the refused message never left";
  EXPECT_EQ(serverShell_.messages[0].bits, kBeyondOneDatagramBits);
  ASSERT_EQ(module_.shell.messages.size(), 1u);
  EXPECT_EQ(module_.shell.messages[0].bits, kBeyondOneDatagramBits);

  // The server cuts the remote client off: its record goes, and the client hears reason 6.
  float rtt = -1.0f;
  EXPECT_EQ(engineServer->GetClientRoundTripTime(record, &rtt), 0);
  // The value started at -1, so this shows that a time was written.
  EXPECT_GE(rtt, 0.0f);
  EXPECT_EQ(engineServer->DisconnectClient(record), 0);
  // The record is gone when DisconnectClient returns, without a frame in between, and the pointer
  // must not be read any more. The client learns of it only in later frames, hence the wait below.
  EXPECT_EQ(Record(), nullptr);
  EXPECT_EQ(serverShell_.removed, 1);
  ASSERT_TRUE(PumpUntil([&] { return !client_->IsConnected(); }));
  ASSERT_FALSE(module_.shell.disconnects.empty());
  EXPECT_EQ(module_.shell.disconnects.back(), kDisconnectRefused);
}

// A record the server dropped names nothing: admitting it again is answered as for no client,
// and the freed record is never written.
TEST_F(EngineServerNetTest, AdmittingARecordThatIsGoneIsRefused) {
  const uint16_t port = FreeUdpPort();
  ASSERT_TRUE(StartServer(port));
  IEngineServer* engine = serverTable_.GetInterface();
  ASSERT_TRUE(Join(port));
  CClientLink* record = Record();
  ASSERT_NE(record, nullptr);
  // From here the pointer is stale on purpose: AdmitClient gets the bare address and must find out
  // from its list that no such record exists, without reading through it.
  ASSERT_EQ(engine->DisconnectClient(record), 0);
  ASSERT_EQ(Record(), nullptr);
  CClientLink stray(nullptr, false);

  struct Case {
    const char* name;
    CClientLink* client;
  };
  // One address was once valid and one never was; both must get 60, the answer for no client.
  const Case cases[] = {{"disconnected record", record}, {"never a record", &stray}};
  for (const Case& c : cases) EXPECT_EQ(engine->AdmitClient(c.client), 60) << c.name;
  // The record that was never the server's is still alive here, so it can show that the refused
  // call left its phase alone.
  EXPECT_EQ(stray.phase, kPhaseOutside);
}

// The game module may act on the client or its players from inside the callbacks that enter
// them into the world or take them out of it: the server neither touches a record the module
// disconnected nor hands the module a player it removed.
struct WorldCallbackCase {
  // Becomes part of the test's name, for which gtest takes only letters, digits and underscores.
  const char* name;
  bool onExit;  // act when leaving (the world unloads) rather than when entering
  bool disconnect;
};

class WorldCallbackTest : public EngineServerNetTest, public ::testing::WithParamInterface<WorldCallbackCase> {};

TEST_P(WorldCallbackTest, CallbackDropsItsClientOrAnotherPlayer) {
  const WorldCallbackCase& c = GetParam();
  const uint16_t port = FreeUdpPort();
  ASSERT_TRUE(StartServer(port));
  IEngineServer* engine = serverTable_.GetInterface();
  ASSERT_TRUE(Join(port));
  CClientLink* record = Record();
  ASSERT_NE(record, nullptr);
  // Index 0 is handed to the callback before index 1, so the hook for the first player acts while
  // the second is still to come.
  PlayerEntry* first = engine->AddPlayerOp(record, 0, 0);
  PlayerEntry* second = engine->AddPlayerOp(record, 1, 0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);

  // Acts on the first player only, while the server is in the middle of its walk over the players.
  // It holds references to this test's locals, so it may be called only while the test body runs.
  const auto act = [&](PlayerEntry* player) {
    if (player != first) return;
    if (c.disconnect) {
      engine->DisconnectClient(record);
    } else {
      engine->RemovePlayerOp(record, 1);
    }
  };
  // For leaving, the client first enters the world undisturbed and the hook is set only then.
  // UnloadWorld is called directly, so the server side has to be made current around it.
  if (c.onExit) {
    ASSERT_EQ(engine->SetClientReady(record), 0);
    ASSERT_TRUE(PumpUntil([&] { return record->IsInWorld(); }));
    serverShell_.onExitWorld = act;
    CServerSideScope scope;
    server_->UnloadWorld();
  } else {
    // Set before the client is declared ready, because that is what lets the players enter.
    serverShell_.onEnterWorld = act;
    ASSERT_EQ(engine->SetClientReady(record), 0);
    // A fixed number of frames and not a wait, since in the disconnect case there is no record
    // left to ask.
    Frames(3);
  }

  const std::vector<PlayerEntry*>& called = c.onExit ? serverShell_.exited : serverShell_.entered;
  ASSERT_FALSE(called.empty());
  EXPECT_EQ(called.front(), first);
  // Both cases end with one call: the second player went either with its client or alone, and a
  // second entry would be a pointer to a removed player.
  EXPECT_EQ(called.size(), 1u) << "the player that went is not handed out";
  if (c.disconnect) {
    EXPECT_EQ(Record(), nullptr);
    EXPECT_EQ(serverShell_.removed, 1);
  } else {
    ASSERT_EQ(Record(), record);
    EXPECT_EQ(engine->GetPlayerId(second), 255u);
    // Removing the other player must not stop the change under way: the client is in the world
    // after entering and out of it after the unload.
    EXPECT_EQ(record->IsInWorld(), !c.onExit);
  }
}

// With an empty prefix the tests are listed under the fixture's own name, followed by the case's
// name.
INSTANTIATE_TEST_SUITE_P(, WorldCallbackTest,
                         ::testing::Values(WorldCallbackCase{"EnterDisconnectsTheClient", false, true},
                                           WorldCallbackCase{"EnterRemovesTheOtherPlayer", false, false},
                                           WorldCallbackCase{"ExitDisconnectsTheClient", true, true},
                                           WorldCallbackCase{"ExitRemovesTheOtherPlayer", true, false}),
                         [](const ::testing::TestParamInfo<WorldCallbackCase>& info) { return info.param.name; });

// An unguaranteed message is taken only when it goes out in one datagram: every size a sender
// takes near that limit, in either direction, arrives.
TEST_F(EngineServerNetTest, UnguaranteedMessagesTakenAtTheDatagramLimitArrive) {
  const uint16_t port = FreeUdpPort();
  ASSERT_TRUE(StartServer(port));
  IEngineClient* engineClient = clientTable_.GetInterface();
  IEngineServer* engineServer = serverTable_.GetInterface();
  ASSERT_TRUE(Join(port));
  CClientLink* record = Record();
  ASSERT_NE(record, nullptr);

  // Pairs each way of sending with the list in which the other side records arrivals, so one loop
  // can serve both directions.
  struct Direction {
    const char* name;
    std::function<int32_t(CNetMessageWrite*)> send;
    std::vector<Received>* received;
  };
  const Direction directions[] = {
      {"server to client", [&](CNetMessageWrite* m) { return engineServer->SendToClient(m, record, 0); },
       &module_.shell.messages},
      {"client to server", [&](CNetMessageWrite* m) { return engineClient->SendToServer(m, 0); },
       &serverShell_.messages},
  };
  // Sixty bits below the 8800 of one datagram. From here the size grows by one bit at a time until
  // a send is refused, so the exact limit need not be known; the window ends at 8839 bits, and
  // being taken beyond it counts as a failure.
  constexpr uint32_t kFirstBits = 8740;
  for (const Direction& d : directions) {
    SCOPED_TRACE(d.name);
    uint32_t bits = kFirstBits;
    for (uint32_t marker = 1;; ++marker, ++bits) {
      ASSERT_LT(bits, kFirstBits + 100u) << "an unguaranteed message larger than a datagram was taken";
      GameMessage message(marker, bits);
      d.received->clear();
      const int32_t result = d.send(message.get());
      // 1 is the refusal that ends this direction normally; any other answer than 0 is an error.
      if (result == 1) break;
      ASSERT_EQ(result, 0);
      EXPECT_TRUE(PumpUntil([&] { return !d.received->empty(); })) << bits << " bits were taken but never arrived";
      // The loss has been reported above; going on skips the back() calls, which need a list that
      // is not empty, and still tries the larger sizes.
      if (d.received->empty()) continue;
      EXPECT_EQ(d.received->back().bits, bits);
      EXPECT_EQ(d.received->back().marker, marker);
    }
    // If the first size were already refused, the loop would have ended without a single delivery
    // being checked.
    EXPECT_GT(bits, kFirstBits) << "the window starts below the limit";
  }
}

}  // namespace
}  // namespace qv::test
