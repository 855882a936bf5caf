// The client's server link: connecting over the loopback driver to a server net manager in the
// same process, the server's messages reaching the client shell, the rate notice, the version
// check, the connection's maximum rate, connecting over a (fake) UDP driver and the results of
// the link's operations.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/app/gamemodule/ClientShell.h"
#include "engine/client/ServerLink.h"
#include "engine/net/loopback/LocalNetDriver.h"
#include "engine/net/mgr/NetMgr.h"
#include "engine/net/netmessage/NetMessageRead.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {
namespace {

// Drives a CClientServerLink through NetMgr objects and compares its results, its outgoing
// messages and its calls into the client with expected values. The shell and the stream reader are
// recorders that turn calls into text lines, so one vector comparison checks content and order
// together. The loopback tests join a client and a server manager in one process, and what the
// server sends waits until DispatchServerMessages hands it on. The UDP tests swap in a driver
// through the client manager's factory and put messages into its inbox by hand. Both fixtures must
// connect before they deliver messages, and both destroy the link before shutting the managers
// down.
struct LinkShell final : IClientShell {
  std::vector<std::string> calls;
  void Update() override {}
  int32_t OnEngineInitialized(DriverSettings*, const DeviceSettings*) override { return 0; }
  void OnEngineTerm() override {}
  void OnActivated() override {}
  void Reserved() override {}
  IClientInputHandler* GetInputHandler() override { return nullptr; }
  void OnDisconnected(uint32_t code, const char16_t* text) override {
    std::string narrow;
    // Each UTF-16 unit is cut down to one char, which keeps ASCII text such as "gone" intact. The
    // loop stops only at the terminating zero, so the text must have one.
    for (const char16_t* c = text; *c != 0; ++c) narrow += static_cast<char>(*c);
    calls.push_back("disconnected " + std::to_string(code) + " " + narrow);
  }
  void OnEnterWorld(const char*) override {}
  void OnExitWorld() override {}
  void OnMessage(CNetMessageRead* message) override {
    // The size is in bits and the second number is the first 8 bits of the body, so an 8-bit
    // payload of 0x5A is recorded as "message 8 90".
    calls.push_back("message " + std::to_string(message->GetSize()) + " " +
                    std::to_string(message->ReadBits(8)));
  }
  void OnObjectRemoved(CEngineObject*) override {}
  void OnObjectMessage(CEngineObject*, CNetMessageRead*) override {}
  uint32_t QueryNetState() override { return 0; }
  void GetObjectClasses(const GameObjectClassDescriptor** classes, uint32_t* count) override {
    *classes = nullptr;
    *count = 0;
  }
  void OnWorldInfo(const char* name, double time) override {
    // The cast drops the fraction so that the expected text stays short: 42.0 is recorded as 42.
    calls.push_back("world " + std::string(name) + " " + std::to_string(static_cast<int>(time)));
  }
  void OnServerSignal() override { calls.push_back("signal"); }
  void OnPreTerm() override {}
  // std::to_string prints a double with six decimals, so 2.5 seconds is recorded as "time
  // 2.500000".
  void SetServerTime(double seconds) override { calls.push_back("time " + std::to_string(seconds)); }
  bool CanQuit() override { return true; }
  void OnVideoReleased() override {}
};

struct LinkClient final : IServerLinkClient {
  LinkShell shell;
  bool hasShell = true;
  std::string errorText;
  std::vector<int> formatted;
  IClientShell* GetShell() override { return hasShell ? &shell : nullptr; }
  std::string GetErrorText() override { return errorText; }
  void FormatError(int code, std::initializer_list<ErrorInsert> inserts) override {
    formatted.push_back(code);
    errorText = "code " + std::to_string(code);
    for (const ErrorInsert& insert : inserts) errorText += " " + std::to_string(std::get<uint32_t>(insert));
  }
  // A fixed, recognisable number: the tests look for 1234 as the link's stamp and as the value
  // handed to the driver's Connect.
  uint32_t GetFrameStamp() override { return 1234; }
};

class AcceptAll final : public INetConnectionListener {
 public:
  bool OnConnectionAdded(CNetDriverConnection*, bool) override { return true; }
  void OnConnectionRemoved(CNetDriverConnection*, uint32_t) override { ++removed; }
  int removed = 0;
};

// Serves as the client manager's standing listener. Because it turns every connection down, a
// connection that succeeds proves the link had put its own listener in place.
class RefuseAll final : public INetConnectionListener {
 public:
  bool OnConnectionAdded(CNetDriverConnection*, bool) override { return false; }
  void OnConnectionRemoved(CNetDriverConnection*, uint32_t) override {}
};

// Stands for the server in the same process. It keeps only a reference to the manager, so the
// manager must outlive it, and it asks for the loopback driver on demand, which creates the driver
// at first use.
struct LocalServer final : ILocalServerHost {
  explicit LocalServer(NetMgr& netMgr) : netMgr(netMgr) {}
  int32_t RunLocalServerFrame() override { return frameResult; }
  CNetDriver* GetLoopbackDriver() override { return netMgr.FindOrCreateDriver(kNetDriverLoopback); }
  NetMgr& netMgr;
  int32_t frameResult = 0;
};

// Records how many bits are left when the link hands a message over, which shows how much of it
// the link has already read. Setting accept to false makes both read calls report a broken
// message.
struct StreamReader final : IServerStreamReader {
  bool ReadServerBatch(CMessageReader& reader) override {
    calls.push_back("batch " + std::to_string(reader.GetBitsLeft()));
    return accept;
  }
  bool ReadObjectUpdates(CMessageReader& reader) override {
    calls.push_back("updates " + std::to_string(reader.GetBitsLeft()));
    return accept;
  }
  void SetRemoteLink(bool remote) override { calls.push_back(remote ? "remote" : "local"); }
  std::vector<std::string> calls;
  bool accept = true;
};

// A client net manager with the link, and a server net manager it reaches over loopback.
struct LoopbackFixture {
  LinkClient client;
  RefuseAll clientListener;
  AcceptAll serverListener;
  NetMgr clientNet{NetMgrRole::kClient};
  NetMgr serverNet{NetMgrRole::kServer};
  // Declared after serverNet because it binds a reference to it; members are built in declaration
  // order.
  LocalServer localServer{serverNet};
  std::unique_ptr<CClientServerLink> link;

  LoopbackFixture() {
    clientNet.SetListener(&clientListener);
    serverNet.SetListener(&serverListener);
    link = std::make_unique<CClientServerLink>(clientNet, &clientListener, &client);
    link->SetLocalServer(&localServer);
  }
  ~LoopbackFixture() {
    // The link works on clientNet and would otherwise live until the members are destroyed, after
    // both Shutdown calls. It has to go first, while the managers still run.
    link.reset();
    clientNet.Shutdown();
    serverNet.Shutdown();
  }
  bool Connect() {
    if (!link->ConnectToLocalServer()) return false;
    // The server manager gets one update before its connection list is read. Connect answers true
    // only when both ends hold the connection, so tests may then use the server's connection 0.
    serverNet.Update();
    return link->IsConnected() && !serverNet.GetConnections().empty();
  }
  void ServerSends(CMessageWriter& writer) {
    CMessageReader message(writer);
    // Needs an earlier successful Connect, since at(0) throws on an empty list. A failed ASSERT
    // leaves only this helper, not the test that called it.
    ASSERT_TRUE(serverNet.SendMessage(serverNet.GetConnections().at(0), message, 0));
  }
  // The ids of what the server received, in order.
  std::vector<std::string> ServerReceived() {
    std::vector<std::string> out;
    CMessageReader message;
    CNetDriverConnection* connection = nullptr;
    // Takes messages until the queue is empty, so a second call reports only what arrived since.
    // The 4-bit id is read before the rest is counted: "7:16" is id 7 followed by 16 bits.
    while (serverNet.ReceiveMessage(&message, &connection)) {
      const uint32_t id = message.ReadBits(4);
      out.push_back(std::to_string(id) + ":" + std::to_string(message.GetBitsLeft()));
    }
    return out;
  }
};

TEST(ServerLink, ConnectsToTheLocalServerAndHandsServerMessagesToTheShell) {
  LoopbackFixture f;
  ASSERT_TRUE(f.Connect());
  bool local = false;
  EXPECT_EQ(f.link->IsServerLinkLocal(&local), 0);
  EXPECT_TRUE(local);
  // While connected, the link's own listener replaces the one the fixture installed.
  EXPECT_EQ(f.clientNet.GetListener(), f.link->GetLink());
  EXPECT_EQ(f.link->GetLink()->GetStamp(), 1234u);
  uint8_t id = 0;
  EXPECT_EQ(f.link->GetClientId(0, &id), kNotConnected);  // no id before message 9

  CMessageWriter writer;
  WriteNetVersion(writer, kEngineNetVersion, 100000);
  f.ServerSends(writer);
  WriteClientId(writer, 3, true);
  f.ServerSends(writer);
  WriteWorldInfo(writer, 42.0, "worlds\\arena.bndl");
  f.ServerSends(writer);
  WriteServerSignal(writer);
  f.ServerSends(writer);
  // The header takes milliseconds and the shell gets seconds: 2500 arrives as 2.5. No stream
  // reader is set in this test, so the time is all that this message brings to the shell.
  WriteServerTimeHeader(writer, kServerMsgReplication, 2500);
  f.ServerSends(writer);
  CMessageWriter payload;
  payload.WriteBits(0x5A, 8);
  WriteServerMessage(writer, CMessageReader(payload));
  f.ServerSends(writer);

  EXPECT_EQ(f.link->DispatchServerMessages(), 0);
  // Six messages went out but only four calls are expected: the version and the client id are kept
  // by the link and do not reach the shell.
  EXPECT_EQ(f.client.shell.calls, (std::vector<std::string>{"world worlds\\arena.bndl 42", "signal",
                                                            "time 2.500000", "message 8 90"}));
  EXPECT_EQ(f.link->GetClientId(0, &id), 0);
  EXPECT_EQ(id, 3);
  // A first argument of 1 is refused with the null-argument code even though the id pointer is
  // valid and the id is known.
  EXPECT_EQ(f.link->GetClientId(1, &id), kNullArgument);
}

TEST(ServerLink, ResetTellsTheShellAndGivesTheListenerBack) {
  LoopbackFixture f;
  ASSERT_TRUE(f.Connect());
  f.client.errorText = "gone";
  // What the client's Reset does.
  f.link->DropConnection();
  // The drivers go after the connection is dropped and before the link is deleted. The shell must
  // still hear of the disconnect exactly once over the three steps.
  f.clientNet.DestroyDrivers();
  f.link->Delete();
  EXPECT_EQ(f.client.shell.calls, std::vector<std::string>{"disconnected 0 gone"});
  EXPECT_EQ(f.link->GetLink(), nullptr);
  // After this sequence the manager has no listener at all, unlike after a failed ConnectToServer,
  // which leaves the fixture's listener installed.
  EXPECT_EQ(f.clientNet.GetListener(), nullptr);
  EXPECT_FALSE(f.link->IsConnected());
  EXPECT_EQ(f.serverListener.removed, 1);
  // Without a link the answer is 1, and a null result pointer is accepted.
  EXPECT_EQ(f.link->IsServerLinkLocal(nullptr), 1);
}

TEST(ServerLink, ConnectToLocalServerNeedsAServerAndNoLink) {
  LoopbackFixture f;
  f.link->SetLocalServer(nullptr);
  EXPECT_FALSE(f.link->ConnectToLocalServer());
  f.link->SetLocalServer(&f.localServer);
  ASSERT_TRUE(f.Connect());
  // A second attempt is turned down while the first link stands. This call can only say false,
  // whereas ConnectToServer names the reason with kLinkExists.
  EXPECT_FALSE(f.link->ConnectToLocalServer());
  EXPECT_EQ(f.link->ConnectToServer("127.0.0.1:1", nullptr, nullptr), kLinkExists);
}

TEST(ServerLink, RateNoticeGoesOutOnceAndAgainOnlyWhenTheCodeChanges) {
  LoopbackFixture f;
  ASSERT_TRUE(f.Connect());
  // Four calls, two messages: the repeat of 256000 and the rate 263999 share the first call's code
  // and send nothing, while 264000 is the first rate with another code.
  f.link->SendRateNotice(256000);
  f.link->SendRateNotice(256000);
  f.link->SendRateNotice(263999);  // same code
  f.link->SendRateNotice(264000);
  EXPECT_EQ(f.ServerReceived(), (std::vector<std::string>{"7:16", "7:16"}));
}

TEST(ServerLink, SendsAnswer73WithoutAConnection) {
  LoopbackFixture f;
  CMessageReader empty;
  EXPECT_EQ(f.link->SendToServer(empty, 0), kNoConnection);
  EXPECT_EQ(f.link->SendToServerWithObject(empty, 0, 0), kNoConnection);
  // The object is null as well, yet the answer is kNoConnection: the missing connection is
  // reported ahead of the argument.
  EXPECT_EQ(f.link->SendObjectMessageToServer(nullptr, empty, 0), kNoConnection);
  ASSERT_TRUE(f.Connect());
  EXPECT_EQ(f.link->SendToServerWithObject(empty, 1, 0), kNullArgument);
  EXPECT_EQ(f.link->SendToServer(empty, 0), 0);
  EXPECT_EQ(f.link->SendToServerWithObject(empty, 0, 0), 0);
  // The refused call left nothing in the queue. A plain send travels as id 11 and one with an
  // object as id 10, each with no bits after the id because the payload was empty.
  EXPECT_EQ(f.ServerReceived(), (std::vector<std::string>{"11:0", "10:0"}));
}

TEST(ServerLink, WrongNetVersionFails78AndTheConnectionIsDroppedLater) {
  LoopbackFixture f;
  ASSERT_TRUE(f.Connect());
  CMessageWriter writer;
  WriteNetVersion(writer, 6, 100000);
  f.ServerSends(writer);
  // Queued behind the wrong version on purpose: if the dispatch went on after the error, the shell
  // would record "signal".
  WriteServerSignal(writer);
  f.ServerSends(writer);
  EXPECT_EQ(f.link->DispatchServerMessages(), kInvalidNetVersionError);
  EXPECT_EQ(f.client.formatted, std::vector<int>{78});
  // The inserts are the version the engine expects, then the one received.
  EXPECT_EQ(f.client.errorText, "code 78 7 6");
  EXPECT_TRUE(f.client.shell.calls.empty());  // the dispatch stopped at the version
  EXPECT_TRUE(f.link->IsConnected());         // dropping is the next frame's reset
}

TEST(ServerLink, BrokenReplicationFailsTheDispatch) {
  LoopbackFixture f;
  StreamReader stream;
  f.link->SetStreamReader(&stream);
  ASSERT_TRUE(f.Connect());
  CMessageWriter writer;
  WriteServerTimeHeader(writer, kServerMsgReplication, 1000);
  // Eight bits of body after the header, so that the reader's bit count shows where the link
  // stopped reading.
  writer.WriteBits(0, 8);
  f.ServerSends(writer);
  WriteServerTimeHeader(writer, kServerMsgObjectUpdates, 1000);
  f.ServerSends(writer);
  EXPECT_EQ(f.link->DispatchServerMessages(), 0);
  // The batch arrives with its header already read, leaving the 8 body bits. The object updates
  // still have 48 bits although only a header was written, so the reader has to take the time from
  // that message itself.
  EXPECT_EQ(stream.calls, (std::vector<std::string>{"local", "batch 8", "updates 48"}));
  stream.accept = false;
  WriteServerTimeHeader(writer, kServerMsgReplication, 1000);
  f.ServerSends(writer);
  // The same kind of message that passed before now fails, so the error comes from the reader's
  // refusal alone.
  EXPECT_EQ(f.link->DispatchServerMessages(), kBrokenReplicationMessage);
}

// ---- connecting over a fake UDP driver ----

class RateConnection final : public CNetDriverConnection {
 public:
  using CNetDriverConnection::CNetDriverConnection;
  uint32_t GetMaxRate() override { return maxRate; }
  bool SetMaxRate(uint32_t bitsPerSecond) override {
    maxRate = bitsPerSecond;
    return true;
  }
  bool GetAddress(uint8_t address[4], uint16_t* port) override {
    address[0] = 1;
    address[1] = 0;
    address[2] = 0;
    address[3] = 127;
    *port = 27999;
    return true;
  }
  // Starts unlimited, so a lower value seen later must have been set through SetMaxRate.
  uint32_t maxRate = kUnlimitedRate;
};

class FakeUdpDriver final : public CNetDriver {
 public:
  explicit FakeUdpDriver(INetDriverOwner* owner) : CNetDriver(kNetDriverUdp, owner) {}
  // The base class destructor could no longer reach this override, so the connections are given up
  // here. After an earlier Shutdown the list is empty and the owner is not told twice.
  ~FakeUdpDriver() override { Shutdown(); }
  bool Init() override { return true; }
  void Shutdown() override {
    for (auto& connection : connections) {
      // The owner is told while the connection object still exists; the objects are destroyed only
      // by the clear after the loop.
      if (connection) GetOwner()->RemoveConnection(connection.get(), kCloseReasonDriverClosing);
    }
    connections.clear();
  }
  void Update() override {}
  void Pair(CNetDriver*) override {}
  int32_t Host(uint16_t, const char*, uint32_t) override { return 0; }
  int32_t Connect(const char*, ConnectProgressCallback, uint32_t value, void*) override {
    // Stored before the result is checked, so the value is recorded for a failing connect too.
    connectionValue = value;
    if (connectResult != 0) return connectResult;
    Offer();
    return 0;
  }
  RateConnection* Offer() {
    // The connection is stored before the owner is asked, so the driver already owns it if the
    // owner keeps the pointer. A refused one is taken off the end again and null is returned.
    connections.push_back(std::make_unique<RateConnection>(this));
    RateConnection* connection = connections.back().get();
    if (GetOwner()->AddConnection(connection) != AddConnectionResult::kAccepted) {
      connections.pop_back();
      return nullptr;
    }
    return connection;
  }
  void Close(CNetDriverConnection* connection, uint32_t reason) {
    // The owner must hear of the removal before the erase, which destroys the connection and
    // leaves the caller's pointer dangling.
    GetOwner()->RemoveConnection(connection, reason);
    std::erase_if(connections, [&](const auto& owned) { return owned.get() == connection; });
  }
  int32_t OpenClientSocket(uint16_t*) override { return 1; }
  void SetDriverSettings(const DriverSettings&) override {}
  void CloseConnection(CNetDriverConnection* connection, uint32_t reason) override {
    Close(connection, reason);
  }
  bool SendMessage(const CMessageReader&, CNetDriverConnection*, bool) override { return true; }
  bool ReceiveMessage(CMessageReader* message, CNetDriverConnection** connection) override {
    // Hands out messages in the order they were put in, each attributed to the first connection,
    // or to null when there is none.
    if (inbox.empty()) return false;
    *message = inbox.front();
    *connection = connections.empty() ? nullptr : connections.front().get();
    inbox.erase(inbox.begin());
    return true;
  }

  std::vector<std::unique_ptr<RateConnection>> connections;
  std::vector<CMessageReader> inbox;
  int32_t connectResult = 0;
  uint32_t connectionValue = 0;
};

struct UdpFixture {
  LinkClient client;
  RefuseAll clientListener;
  NetMgr clientNet{NetMgrRole::kClient};
  // Not owned: the client manager owns the driver. Null until the factory has made one, so Deliver
  // and Connection need a connect that got as far as creating the driver.
  FakeUdpDriver* udp = nullptr;
  bool udpAvailable = true;
  int32_t connectResult = 0;
  std::unique_ptr<CClientServerLink> link;

  UdpFixture() {
    // Called when the link first needs a driver, not here, so a test can still change udpAvailable
    // and connectResult after building the fixture. The lambda holds this, so the fixture must
    // stay where it was built.
    clientNet.SetDriverFactory([this](uint32_t type, INetDriverOwner* owner) -> std::unique_ptr<CNetDriver> {
      if (type != kNetDriverUdp || !udpAvailable) return nullptr;
      auto driver = std::make_unique<FakeUdpDriver>(owner);
      driver->connectResult = connectResult;
      udp = driver.get();
      return driver;
    });
    clientNet.SetListener(&clientListener);
    link = std::make_unique<CClientServerLink>(clientNet, &clientListener, &client);
    // The client's own limit, which the rate tests compare with the connection's maximum.
    link->SetClientRate(300000);
  }
  ~UdpFixture() {
    link.reset();
    clientNet.Shutdown();
  }
  void Deliver(CMessageWriter& writer) { udp->inbox.emplace_back(writer); }
  RateConnection* Connection() { return udp->connections.at(0).get(); }
};

TEST(ServerLinkUdp, ConnectKeepsTheLinkOnlyOnSuccess) {
  {
    UdpFixture f;
    f.udpAvailable = false;
    EXPECT_EQ(f.link->ConnectToServer("127.0.0.1:27999", nullptr, nullptr), kNoUdpDriver);
    EXPECT_EQ(f.link->GetLink(), nullptr);
    EXPECT_EQ(f.clientNet.GetListener(), &f.clientListener);
  }
  {
    UdpFixture f;
    f.connectResult = 4;
    // The driver's own result comes back unchanged, and the listener installed before the attempt
    // is in place again.
    EXPECT_EQ(f.link->ConnectToServer("127.0.0.1:27999", nullptr, nullptr), 4);
    EXPECT_EQ(f.link->GetLink(), nullptr);
    EXPECT_EQ(f.clientNet.GetListener(), &f.clientListener);
  }
  {
    UdpFixture f;
    EXPECT_EQ(f.link->ConnectToServer("127.0.0.1:27999", nullptr, nullptr), 0);
    EXPECT_EQ(f.udp->connectionValue, 1234u);
    EXPECT_TRUE(f.link->IsConnected());
    bool local = true;
    EXPECT_EQ(f.link->IsServerLinkLocal(&local), 0);
    EXPECT_FALSE(local);
    EXPECT_TRUE(f.link->GetLink()->UseCompression(0));
    EXPECT_FALSE(f.link->GetLink()->UseCompression(2));
    // The connection's maximum follows the client's rate; a second connection is refused.
    EXPECT_EQ(f.Connection()->maxRate, 300000u);
    // The link's listener takes one connection only, so the driver drops the second and returns
    // null.
    EXPECT_EQ(f.udp->Offer(), nullptr);
    uint8_t address[4] = {};
    uint16_t port = 0;
    EXPECT_EQ(f.link->GetServerAddress(address, &port), 0);
    EXPECT_EQ(address[3], 127);
    EXPECT_EQ(port, 27999);
    EXPECT_EQ(f.link->GetServerAddress(nullptr, &port), kNullArgument);
  }
}

TEST(ServerLinkUdp, ServerRateOnlyLowersTheConnectionsMaximum) {
  struct Case {
    uint32_t serverRate;
    uint32_t expectedMax;
  };
  // The result is the smaller of the server's rate and the client's 300000: 100000 lowers it, an
  // equal rate changes nothing, and 5000000 leaves 300000.
  const Case cases[] = {{100000, 100000}, {300000, 300000}, {5000000, 300000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serverRate);
    UdpFixture f;
    ASSERT_EQ(f.link->ConnectToServer("127.0.0.1:27999", nullptr, nullptr), 0);
    CMessageWriter writer;
    WriteNetVersion(writer, kEngineNetVersion, c.serverRate);
    f.Deliver(writer);
    EXPECT_EQ(f.link->DispatchServerMessages(), 0);
    EXPECT_EQ(f.Connection()->maxRate, c.expectedMax);
  }
}

TEST(ServerLinkUdp, RemovalReasonSixIsReportedAs81) {
  struct Case {
    uint32_t reason;
    uint32_t code;
  };
  // Only a refusal has a code of its own for the shell; a time-out is reported as 0, with the
  // client's error text carried along in both cases.
  for (const Case& c : {Case{kCloseReasonRefused, kDisconnectRefused}, Case{kCloseReasonTimedOut, 0}}) {
    UdpFixture f;
    ASSERT_EQ(f.link->ConnectToServer("127.0.0.1:27999", nullptr, nullptr), 0);
    f.client.errorText = "x";
    f.udp->Close(f.Connection(), c.reason);
    EXPECT_EQ(f.client.shell.calls,
              std::vector<std::string>{"disconnected " + std::to_string(c.code) + " x"});
    EXPECT_FALSE(f.link->IsConnected());
    // The pointers only have to be non-null: with no connection the call must answer before it
    // writes through them.
    EXPECT_EQ(f.link->GetServerAddress(reinterpret_cast<uint8_t*>(&f), reinterpret_cast<uint16_t*>(&f)),
              kNotConnected);
  }
}

TEST(ServerLinkConsole, ResetConnStatsEmptiesTheServersWindowsFirst) {
  LoopbackFixture f;
  ASSERT_TRUE(f.Connect());
  CNetDriverConnection* serverConnection = f.serverNet.GetConnections().at(0);
  CNetDriverConnection* clientConnection = f.clientNet.GetConnections().at(0);
  // One sample goes into the same window on each end, so the counts afterwards tell which end the
  // command emptied.
  serverConnection->StandardWindows()[0].Add(10, 1);
  clientConnection->StandardWindows()[0].Add(10, 1);
  EXPECT_TRUE(GetConsoleRepository().Execute("NetworkStats.ResetConnStats", 0, nullptr));
  EXPECT_EQ(serverConnection->StandardWindows()[0].GetCount(), 0u);
  // One run of the command empties the server's window and leaves the client's sample in place.
  EXPECT_EQ(clientConnection->StandardWindows()[0].GetCount(), 1u);
}

}  // namespace
}  // namespace qv
