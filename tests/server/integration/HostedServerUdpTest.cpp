// One process, a real UDP transport: the client hosts its server on a port of 127.0.0.1 and joins
// it over UDP (the handshake, the reliable and unreliable paths of the UDP driver), as a player
// on another machine would. What travels between the real server and the real client:
// - objects whose position goes in the movement stream (replication flag 0x2) reach a remote
//   client only through the server's unreliable object updates (message 8), never through the
//   replication records;
// - an object reference the client writes (client message 6, a game message) names the server's
//   object when the server reads it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/platform/Platform.h"
#include "engine/net/mgr/NetMgr.h"
#include "engine/net/netmessage/NetMessageKinds.h"
#include "engine/net/netmessage/NetMessageRead.h"
#include "engine/server/EngineServerInterface.h"
#include "engine/server/ServerRuntime.h"
#include "engine/world/classes/ObjectClasses.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/side/SideServices.h"
#include "tests/common/UdpTestPorts.h"
#include "tests/server/integration/MirrorCheck.h"

namespace qv::test {
namespace {

// Admits every client and keeps what the clients' game messages name.
class RecordingServerShell final : public StubServerShell {
 public:
  void OnClientAdded(CClientLink* client) override {
    TInterfaceHolder<IEngineServer> engine(kEngineServerInterfaceName);
    if (engine) engine.GetInterface()->AdmitClient(client);
  }
  void OnClientMessage(CClientLink*, PlayerEntry*, CNetMessageRead* message) override {
    named.push_back(message->ReadObject());
    markers.push_back(message->ReadBits(8));
  }

  std::vector<CEngineObject*> named;
  std::vector<uint32_t> markers;
};

// A server object's game instance that keeps the messages the clients send it.
class RecordingInstance final : public GameInstanceBase {
 public:
  void OnServerObjectMessage(uint32_t, CNetMessageRead*) override {}
  void OnClientMessage(CNetMessageRead*) override {}
  void OnMessage(CNetMessageRead* message) override { received.push_back(message->ReadBits(12)); }
  void OnPhysicsMoved() override {}
  bool ReadCreateRecord(ObjectCreateParams*, uint32_t) override { return true; }
  void OnCreated(uint32_t) override {}
  void OnCountdownExpired() override {}
  void OnKeyCommand(const char*, uint32_t) override {}
  void OnAttachedObjectRemoved() override {}
  void OnAddedToWorld(uint32_t) override {}

  std::vector<uint32_t> received;
};

// Replication flags: position and rotation travel in the movement stream.
constexpr uint32_t kStreamPositionAndRotation = 0x6;
// Frames a condition may take before the test gives up (each frame sleeps a little, so the UDP
// receive thread and the send budget both move on).
constexpr int kMaxFrames = 400;

class HostedServerUdpTest : public MirrorFixture<RecordingServerShell> {
 protected:
  HostedServerUdpTest() {
    const uint16_t port = FreeUdpPort();
    EXPECT_TRUE(client_->StartHostedServer(nullptr, port, "127.0.0.1", 4));
    server_ = client_->GetLocalServer();
    EXPECT_NE(server_, nullptr);
    if (server_ == nullptr) return;
    EXPECT_EQ(server_->LoadWorld("worlds\\mirror.wld", 0), 0);
    EXPECT_EQ(server_->RunWorld(), 0);
    const std::string address = "127.0.0.1:" + std::to_string(port);
    EXPECT_EQ(client_->ConnectToServer(address.c_str(), nullptr, nullptr), 0);
    EXPECT_TRUE(PumpUntil([this] {
      const auto& clients = server_->GetRuntime().GetClients().GetClients();
      return clients.size() == 1 && clients[0]->worldInfoState != kWorldInfoNotSent;
    })) << "the server never took the client";
  }

  CEngineObject* Spawn(const char* name, const Vec3& position, uint32_t replicationFlags,
                       IGameInstance* instance = nullptr) {
    ObjectCreateParams params;
    std::snprintf(params.name, sizeof(params.name), "%s", name);
    params.position = position;
    params.engineFlags = 0x1;
    params.replicationFlags = replicationFlags;
    CEngineObject* object = nullptr;
    CServerSideScope scope;
    if (!server_->CreateObject(instance, nullptr, params, 0, &object)) return nullptr;
    live_.push_back(object);
    return object;
  }
  void Move(CEngineObject* object, const Vec3& by) {
    CServerSideScope scope;
    server_->MoveObject(object, object->GetPosition() + by, 0);
  }
  CEngineObject* MirrorOf(const CEngineObject* object) { return world_.FindObjectById(object->objectId); }
  bool MirrorAt(const CEngineObject* object) {
    const CEngineObject* mirror = MirrorOf(object);
    return mirror != nullptr && mirror->GetPosition() == object->GetPosition();
  }

  // Client frames (each runs the server's frame) until the condition holds; false after kMaxFrames.
  bool PumpUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < kMaxFrames; ++i) {
      SleepMs(5);
      if (client_->Frame() != 0 || client_->IsResetPending()) {
        ADD_FAILURE() << "the client frame failed: " << replication_.GetMirror().GetLastError();
        return false;
      }
      if (condition()) return true;
    }
    return false;
  }

  const MovementStreamCounts& Counts() { return replication_.GetMirror().GetMovementCounts(); }
};

TEST_F(HostedServerUdpTest, MovingObjectsReachTheRemoteMirrorThroughTheMovementStream) {
  ASSERT_NE(server_, nullptr);
  ASSERT_TRUE(link_.IsConnected());
  std::vector<CEngineObject*> movers;
  for (int i = 0; i < 4; ++i) {
    const std::string name = "mover-" + std::to_string(i);
    CEngineObject* object = Spawn(name.c_str(), Vec3{20.0f * i, 0.0f, 5.0f}, kStreamPositionAndRotation);
    ASSERT_NE(object, nullptr);
    movers.push_back(object);
  }
  CEngineObject* still = Spawn("still", Vec3{-40.0f, 0.0f, 0.0f}, 0);
  ASSERT_NE(still, nullptr);
  ASSERT_TRUE(PumpUntil([&] {
    for (CEngineObject* object : live_) {
      if (MirrorOf(object) == nullptr) return false;
    }
    return true;
  })) << "the replication records never created the mirror";

  auto moversMirrored = [&] {
    for (CEngineObject* object : movers) {
      if (!MirrorAt(object)) return false;
    }
    return true;
  };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const uint32_t updatesBefore = Counts().updates;
    for (size_t i = 0; i < movers.size(); ++i) {
      Move(movers[i], Vec3{3.0f + static_cast<float>(i), 0.0f, -2.0f * static_cast<float>(round + 1)});
    }
    // For a remote client the records leave these positions out: only the stream moves them.
    EXPECT_TRUE(PumpUntil(moversMirrored))
        << "the movement stream applied " << Counts().updates << " updates";
    EXPECT_GE(Counts().updates - updatesBefore, movers.size()) << "an update per moving object";
  }
  EXPECT_TRUE(MirrorAt(still));
}

TEST_F(HostedServerUdpTest, ObjectReferencesWrittenOnTheClientNameTheServerObject) {
  ASSERT_NE(server_, nullptr);
  ASSERT_TRUE(link_.IsConnected());
  RecordingInstance instance;
  CEngineObject* target = Spawn("target", Vec3{1.0f, 2.0f, 3.0f}, 0, &instance);
  ASSERT_NE(target, nullptr);
  CEngineObject* other = Spawn("other", Vec3{-1.0f, 2.0f, 3.0f}, 0);
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return MirrorOf(target) != nullptr && MirrorOf(other) != nullptr; }));
  CEngineObject* mirror = MirrorOf(target);

  // Client message 6: an object reference and the message for that object's game instance.
  CMessageWriter body;
  body.WriteBits(0xABC, 12);
  ASSERT_EQ(link_.SendObjectMessageToServer(mirror, CMessageReader(body), kNetSendGuaranteed), 0);

  // A game message that names objects: written with the client's kind of message object.
  CNetMessageWriteClient* message = CNetMessageWriteClient::Make();
  ASSERT_NE(message, nullptr);
  message->AddRef();
  message->WriteObject(MirrorOf(other));
  message->WriteBits(0x5A, 8);
  CNetMessageRead* payload = message->CreateReadMessage();
  message->Release();
  ASSERT_NE(payload, nullptr);
  ASSERT_EQ(link_.SendToServer(payload->GetReader(), kNetSendGuaranteed), 0);
  payload->Release();

  EXPECT_TRUE(PumpUntil([&] { return !instance.received.empty() && !shell_.named.empty(); }))
      << "the server delivered " << instance.received.size() << " object messages and " << shell_.named.size()
      << " game messages";
  ASSERT_EQ(instance.received.size(), 1u);
  EXPECT_EQ(instance.received[0], 0xABCu);
  ASSERT_EQ(shell_.named.size(), 1u);
  EXPECT_EQ(shell_.named[0], other);
  EXPECT_EQ(shell_.markers[0], 0x5Au);

  // The game instance is the test's: the server must not keep it past the object.
  {
    CServerSideScope scope;
    server_->RemoveObject(target);
  }
  std::erase(live_, target);
}

}  // namespace
}  // namespace qv::test
