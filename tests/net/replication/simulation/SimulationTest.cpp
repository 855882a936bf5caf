// Replication over an imperfect network: a server world of 1,000 objects churns (moves, flag
// changes, removals and re-creations) while two clients mirror it through UDP connections over
// the simulated network with 5 % loss. The first client watches the objects being created; the
// second joins once they all exist and has to catch up within its bit budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/net/environment/SeededRandom.h"
#include "engine/net/environment/SimulatedNetwork.h"
#include "engine/net/environment/VirtualClock.h"
#include "engine/net/message/Message.h"
#include "engine/net/replication/client/ReplicationClient.h"
#include "engine/net/replication/format/ReplicationFormat.h"
#include "engine/net/replication/server/ReplicationServer.h"
#include "engine/net/udp/UdpConnection.h"
#include "engine/world/manager/World.h"
#include "engine/world/object/EngineObject.h"
#include "tests/net/replication/client/StubReplWorld.h"

namespace qv {
namespace {

constexpr uint32_t kObjects = 1000;
constexpr uint32_t kWorldId = 0x7001;
constexpr uint32_t kFrameMs = 33;
constexpr float kFrameSeconds = 0.033f;
// The network is pumped in slices of the frame, as a receive thread would see datagrams arrive.
constexpr uint32_t kSlices = 3;
constexpr uint32_t kRateBitsPerSecond = 1500000;
// The per-frame cap a server would put on one client's replication, whatever the link allows.
constexpr uint32_t kFixedBudgetBits = 48000;

// The schedule, in frames.
constexpr uint32_t kSpawnFrames = 20;     // the 1,000 objects appear over these frames
constexpr uint32_t kLateJoinFrame = 60;   // the second client connects
constexpr uint32_t kChurnEndFrame = 300;  // the last frame with changes
// Bounds with room to spare: over a dozen network seeds the late joiner held every object within
// 46-84 frames and both mirrors matched 11-34 frames after the changes stopped. What limits them
// is the connection: with 5 % loss its window often holds queued messages back, and its send
// budget is then zero.
constexpr uint32_t kLateJoinBoundFrames = 120;
constexpr uint32_t kDrainBoundFrames = 90;

// Changes per frame.
constexpr double kChangeChance = 0.10;
constexpr uint32_t kRemovalsPerFrame = 3;
constexpr uint32_t kRecreateAfterFrames = 2;
constexpr int32_t kHandleReuseDelayMs = 1000;

// Engine flags the churn toggles: none of them changes a record's layout or what the filter sends.
constexpr uint32_t kToggledFlags = 0x1 | 0x4 | 0x200 | 0x2000;

CVirtualClock* g_clock = nullptr;
uint32_t VirtualNow() { return g_clock->NowMs(); }

// A server object and the storage of its name (the object only points at it).
struct ServerObject {
  explicit ServerObject(std::string objectName) : name(std::move(objectName)) { object.name = name.c_str(); }
  std::string name;
  CEngineObject object{kObjectKindPlain};
};

uint32_t HandleOf(const CEngineObject& object) { return static_cast<uint32_t>(object.stateHandle); }

// The rotation a remote client ends up with: what the record's form makes of it.
Quaternion ExpectedRotation(const CEngineObject& object) {
  return ReplRotationValue(MakeReplRotation(
      object.GetRotation(), RotationFormFor(object.GetEngineFlags() & kReplEngineFlagMask, true)));
}

bool SameBits(const Quaternion& a, const Quaternion& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// The largest record this test's objects can produce: a creation with the longest name, a
// full-float rotation, both flag words and a high handle. The batch writer checks its budget
// before each record, so a batch may pass the budget it was given by at most this plus the
// section ends that follow.
uint32_t LargestRecordBits() {
  CMessageWriter writer;
  WriteRecordMarker(writer);
  EncodeCreationHead(writer, {0xFFFF, kReplHandleKindObject, 0xFFFF});
  ObjectCreationRecord creation;
  creation.objectId = 0xFFFF;
  creation.worldIndex = 0xFF;
  creation.nameHash = 0xFFFFFFFFu;
  creation.worldId = kWorldId;
  creation.explicitName = true;
  std::snprintf(creation.name, sizeof creation.name, "obj%05u", 99999u);
  creation.classData.InitEmpty();
  EncodeObjectCreation(writer, creation);
  ReplObjectUpdate update;
  update.flags = static_cast<uint16_t>(kReplInitial | kReplPosition | kReplRotation | kReplFlagWords |
                                       kReplInitialPosition | kReplInitialRotation);
  update.engineFlags = kReplEngineFlagNoCompression;
  update.rotation = MakeReplRotation(Quaternion{0.5f, 0.5f, 0.5f, 0.5f}, ReplRotationForm::kFull);
  EncodeObjectUpdate(writer, {kReplKindPlain, kReplEngineFlagNoCompression, true}, update);
  return writer.GetBitCount();
}

// One client: its connection pair over the simulated network, its world and its replication.
struct SimClient {
  SimClient(CSimulatedNetwork& network, const NetEnvironment& environment, uint16_t port) {
    const Ipv4Endpoint serverEnd{CSimulatedNetwork::kDefaultHostAddress, static_cast<uint16_t>(port)};
    const Ipv4Endpoint clientEnd{CSimulatedNetwork::kDefaultHostAddress, static_cast<uint16_t>(port + 1000)};
    serverSocket = network.CreateSocket();
    clientSocket = network.CreateSocket();
    serverSocket->OpenAndBind(serverEnd);
    clientSocket->OpenAndBind(clientEnd);
    serverLink = std::make_unique<CUDPConnection>(nullptr, port, clientEnd, serverSocket.get(), environment);
    clientLink = std::make_unique<CUDPConnection>(nullptr, port, serverEnd, clientSocket.get(), environment);
    for (CUDPConnection* link : {serverLink.get(), clientLink.get()}) {
      link->SetMaxRate(kRateBitsPerSecond);
      link->SetPeerRate(kRateBitsPerSecond);
    }
    replication = std::make_unique<CObjectReplClient>(world, nullptr);
    replication->SetRemoteLink(true);
  }
  ~SimClient() {
    replication.reset();
    serverLink.reset();
    clientLink.reset();
    serverSocket->Close();
    clientSocket->Close();
  }

  std::unique_ptr<IDatagramSocket> serverSocket;
  std::unique_ptr<IDatagramSocket> clientSocket;
  std::unique_ptr<CUDPConnection> serverLink;
  std::unique_ptr<CUDPConnection> clientLink;
  test::StubReplWorld world;
  std::unique_ptr<CObjectReplClient> replication;
  uint32_t row = 0;
  uint32_t joinFrame = 0;

  // Figures.
  uint32_t batches = 0;
  uint64_t batchBits = 0;
  uint32_t maxBatchBits = 0;
  uint32_t maxOvershoot = 0;   // bits past the half budget the writer was given
  uint32_t skippedFrames = 0;  // the budget could not hold a record
  uint32_t batchesRead = 0;
};

class ReplicationSimulationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_clock = &clock_;
    environment_.clock = &clock_;
    environment_.sleeper = &sleeper_;
    environment_.random = &random_;
    environment_.sockets = &network_;
    ImpairmentSettings impairment;
    impairment.lossRate = 0.05;
    impairment.duplicateRate = 0.01;
    impairment.reorderRate = 0.02;
    impairment.reorderExtraMaxMs = 15;
    impairment.delayMs = 20;
    impairment.jitterMs = 10;
    network_.SetDefaultImpairment(impairment);
    server_.SetReuseDelay(kHandleReuseDelayMs);
    world_.AttachReplication(&server_);
    slots_.resize(kObjects);
    largestRecordBits_ = LargestRecordBits();
  }

  void TearDown() override {
    // The later client registered its tables over the earlier one's: leave in reverse order.
    while (!clients_.empty()) clients_.pop_back();
    slots_.clear();
    g_clock = nullptr;
  }

  SimClient& Connect(uint32_t frame) {
    const auto port = static_cast<uint16_t>(5000 + clients_.size());
    clients_.push_back(std::make_unique<SimClient>(network_, environment_, port));
    SimClient& client = *clients_.back();
    const int32_t row = server_.AddClient(false, &client);
    EXPECT_GE(row, 0);
    client.row = static_cast<uint32_t>(row);
    client.joinFrame = frame;
    return client;
  }

  Quaternion RandomRotation() {
    float v[4];
    float length = 0.0f;
    do {
      for (float& c : v) c = static_cast<float>(rng_.NextUnit() * 2.0 - 1.0);
      length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
    } while (length < 0.1f);
    return {v[0] / length, v[1] / length, v[2] / length, v[3] / length};
  }
  Vec3 RandomPosition() {
    auto coordinate = [&] { return static_cast<float>(rng_.NextUnit() * 4000.0 - 2000.0); };
    return {coordinate(), coordinate(), coordinate()};
  }
  uint32_t RandomToggledFlags() {
    uint32_t flags = 0;
    for (uint32_t bit = 1; bit != 0; bit <<= 1) {
      if ((kToggledFlags & bit) != 0 && rng_.Chance(0.5)) flags |= bit;
    }
    return flags;
  }

  // Rotations travel in every form: compressed, four floats (flag 0x2) and a yaw byte (flag 0x8).
  void Spawn(uint32_t slot) {
    char name[16];
    std::snprintf(name, sizeof name, "obj%05u", nextSerial_);
    auto entry = std::make_unique<ServerObject>(name);
    CEngineObject& object = entry->object;
    object.objectId = static_cast<uint16_t>(nextSerial_);
    ++nextSerial_;
    object.SetWorld(&world_);
    object.SetPosition(RandomPosition());
    if (rng_.Chance(0.1)) {
      object.SetRotation(Quaternion{});
    } else {
      object.SetRotation(RandomRotation());
    }
    static constexpr uint32_t kForms[3] = {0, kReplEngineFlagNoCompression, kReplEngineFlagYaw};
    object.SetFlags(kForms[rng_.NextBelow(3)] | RandomToggledFlags());
    object.SetUserFlags(rng_.Chance(0.5) ? rng_.NextU32() : 0);
    object.stateHandle = static_cast<int32_t>(server_.AllocHandle(kReplHandleObject, &object));
    slots_[slot] = std::move(entry);
  }

  void Remove(uint32_t slot) {
    server_.ReleaseHandle(HandleOf(slots_[slot]->object));
    slots_[slot].reset();  // the server frees its object at once; the handle lives on
  }

  void Churn(uint32_t frame) {
    for (auto& entry : slots_) {
      if (entry == nullptr || !rng_.Chance(kChangeChance)) continue;
      CEngineObject& object = entry->object;
      uint32_t dirty = 0;
      const uint32_t what = rng_.NextBelow(8);  // position most of the time, often more
      if (what < 6) {
        object.SetPosition(RandomPosition());
        dirty |= kReplPosition;
      }
      if (what >= 3 && what != 6) {
        object.SetRotation(RandomRotation());
        dirty |= kReplRotation;
      }
      if (what >= 5) {
        const uint32_t form = object.GetEngineFlags() & ~kToggledFlags;
        object.SetFlags(form | RandomToggledFlags());
        object.SetUserFlags(rng_.NextU32());
        dirty |= kReplFlagWords;
      }
      server_.MarkDirty(HandleOf(object), dirty);
    }
    for (uint32_t i = 0; i < kRemovalsPerFrame; ++i) {
      uint32_t slot = rng_.NextBelow(kObjects);
      while (slots_[slot] == nullptr) slot = (slot + 1) % kObjects;
      Remove(slot);
      emptied_.push_back({slot, frame});
    }
    while (!emptied_.empty() && emptied_.front().frame + kRecreateAfterFrames <= frame) {
      Spawn(emptied_.front().slot);
      emptied_.pop_front();
    }
  }

  // One batch for the client, sent as one reliable message. The writer is given half the
  // client's budget, as the server does: it checks before each record, so the last record may
  // run past what it was given, never past the client's budget. A frame whose budget cannot hold
  // two of the largest records sends nothing: the connection is still busy with earlier ones.
  void SendBatch(SimClient& client) {
    const uint32_t budget = std::min(client.serverLink->GetSendBudget(kFrameSeconds), kFixedBudgetBits);
    const uint32_t overshoot = largestRecordBits_ + kReplSectionCount;
    if (budget < 2 * overshoot) {
      ++client.skippedFrames;
      return;
    }
    CMessageWriter writer;
    if (!server_.WriteClientUpdate(client.row, writer, budget / 2)) return;
    const uint32_t bits = writer.GetBitCount();
    ASSERT_LE(bits, budget) << "frame " << frame_;
    ASSERT_LT(bits, budget / 2 + overshoot) << "frame " << frame_;
    ++client.batches;
    client.batchBits += bits;
    client.maxBatchBits = std::max(client.maxBatchBits, bits);
    if (bits > budget / 2) client.maxOvershoot = std::max(client.maxOvershoot, bits - budget / 2);
    CMessageReader batch(writer);
    client.serverLink->QueueMessage(batch, true);
  }

  static void Deliver(IDatagramSocket& socket, CUDPConnection& link) {
    uint8_t buffer[8192];
    size_t size = 0;
    Ipv4Endpoint from;
    while (socket.ReceiveFrom(buffer, sizeof buffer, &size, &from) == DatagramReceive::kDatagram) {
      CMessageReader datagram;
      datagram.InitFromBytes(buffer, static_cast<uint32_t>(size));
      link.HandleDatagram(datagram);
    }
  }

  void PumpNetwork() {
    for (uint32_t slice = 0; slice < kSlices; ++slice) {
      clock_.Advance(kFrameMs / kSlices);
      for (auto& client : clients_) {
        Deliver(*client->serverSocket, *client->serverLink);
        Deliver(*client->clientSocket, *client->clientLink);
        client->serverLink->Update();
        client->clientLink->Update();
        ASSERT_FALSE(client->serverLink->IsTimedOut());
        ASSERT_FALSE(client->clientLink->IsTimedOut());
      }
    }
  }

  void ReadBatches(SimClient& client) {
    CMessageReader message;
    while (client.clientLink->PopReceived(&message)) {
      ASSERT_TRUE(client.replication->ReadServerBatch(message))
          << "frame " << frame_ << ": " << client.replication->GetLastError();
      ASSERT_EQ(message.GetBitsLeft(), 0u) << "frame " << frame_;
      ++client.batchesRead;
    }
  }

  // One server frame: changes, a batch per client, the network, the clients.
  void RunFrame(bool churn) {
    ++frame_;
    if (frame_ <= kSpawnFrames) {
      for (uint32_t slot = (frame_ - 1) * kObjects / kSpawnFrames; slot < frame_ * kObjects / kSpawnFrames;
           ++slot)
        Spawn(slot);
    } else if (churn) {
      Churn(frame_);
    }
    for (auto& client : clients_) {
      SendBatch(*client);
      if (HasFatalFailure()) return;
    }
    server_.EndPass();
    PumpNetwork();
    if (HasFatalFailure()) return;
    for (auto& client : clients_) {
      ReadBatches(*client);
      if (HasFatalFailure()) return;
    }
  }

  // "" when the client's mirror equals the server's objects, else the first difference.
  std::string MirrorDifference(const SimClient& client) const {
    std::unordered_map<std::string, const CEngineObject*> mirror;
    for (const CEngineObject* object : client.world.objects) {
      if (!mirror.emplace(object->name, object).second) return std::string("twice: ") + object->name;
    }
    size_t live = 0;
    for (const auto& entry : slots_) {
      if (entry == nullptr) continue;
      ++live;
      const CEngineObject& object = entry->object;
      const auto found = mirror.find(entry->name);
      if (found == mirror.end()) return "missing " + entry->name;
      const CEngineObject& copy = *found->second;
      if (!(copy.GetPosition() == object.GetPosition())) return "position of " + entry->name;
      if (!SameBits(copy.GetRotation(), ExpectedRotation(object))) return "rotation of " + entry->name;
      if ((copy.GetEngineFlags() & kReplEngineFlagMask) != (object.GetEngineFlags() & kReplEngineFlagMask))
        return "engine flags of " + entry->name;
      if (copy.GetUserFlags() != object.GetUserFlags()) return "user flags of " + entry->name;
      if (copy.objectId != object.objectId) return "object id of " + entry->name;
    }
    if (mirror.size() != live) {
      return "count " + std::to_string(mirror.size()) + " instead of " + std::to_string(live);
    }
    return "";
  }

  // True when the client holds every object that was live when it joined and still is.
  bool HoldsJoinSnapshot(const SimClient& client) const {
    std::unordered_map<std::string, bool> mirror;
    for (const CEngineObject* object : client.world.objects) mirror.emplace(object->name, true);
    for (const auto& entry : slots_) {
      if (entry == nullptr || entry->object.objectId >= snapshotSerialEnd_) continue;
      if (mirror.count(entry->name) == 0) return false;
    }
    return true;
  }

  CVirtualClock clock_{1000};
  CVirtualSleeper sleeper_{clock_};
  CSeededRandom random_{0x51D5EED};  // the connections' own draws
  Pcg32 rng_{0xC4A05EED};            // the changes
  CSimulatedNetwork network_{clock_, 0x10551055};
  NetEnvironment environment_;
  CObjectReplServer server_{nullptr, &VirtualNow};
  CWorld world_{kWorldId, nullptr, 3};
  std::vector<std::unique_ptr<ServerObject>> slots_;
  struct Emptied {
    uint32_t slot;
    uint32_t frame;
  };
  std::deque<Emptied> emptied_;
  std::vector<std::unique_ptr<SimClient>> clients_;
  uint32_t nextSerial_ = 0;
  uint32_t snapshotSerialEnd_ = 0;
  uint32_t frame_ = 0;
  uint32_t largestRecordBits_ = 0;
};

TEST_F(ReplicationSimulationTest, MirrorsAThousandObjectsOverALossyNetworkAndALateJoinerCatchesUp) {
  SimClient& first = Connect(0);
  SimClient* late = nullptr;
  uint32_t lateCaughtUpFrame = 0;
  while (frame_ < kChurnEndFrame) {
    if (frame_ == kLateJoinFrame) {
      late = &Connect(frame_);
      snapshotSerialEnd_ = nextSerial_;
    }
    RunFrame(true);
    if (HasFatalFailure()) return;
    if (late != nullptr && lateCaughtUpFrame == 0 && HoldsJoinSnapshot(*late)) lateCaughtUpFrame = frame_;
  }
  ASSERT_NE(late, nullptr);
  ASSERT_NE(lateCaughtUpFrame, 0u) << "the late joiner never held the objects that existed when it joined";
  EXPECT_LE(lateCaughtUpFrame - late->joinFrame, kLateJoinBoundFrames);

  // The changes stop; the network drains.
  uint32_t converged[2] = {0, 0};
  SimClient* clients[2] = {&first, late};
  while ((converged[0] == 0 || converged[1] == 0) && frame_ < kChurnEndFrame + kDrainBoundFrames) {
    RunFrame(false);
    if (HasFatalFailure()) return;
    for (int i = 0; i < 2; ++i) {
      if (converged[i] == 0 && MirrorDifference(*clients[i]).empty()) converged[i] = frame_;
    }
  }
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(converged[i], 0u) << "client " << i << ": " << MirrorDifference(*clients[i]);
    EXPECT_FALSE(server_.ClientNeedsUpdate(clients[i]->row)) << "client " << i;
    EXPECT_EQ(clients[i]->world.worlds.size(), 1u) << "client " << i;
  }

  // Released handles came back (with new serials) while the clients still knew the old objects.
  EXPECT_LT(server_.GetHandleCount(), nextSerial_);
  const NetLinkCounters total = network_.GetTotalCounters();
  EXPECT_GT(total.lost, 0u);
  std::printf("largest record %u bits; objects made %u; handles %u\n", largestRecordBits_, nextSerial_,
              server_.GetHandleCount());
  std::printf("late joiner: joined frame %u, held the join snapshot after %u frames\n", late->joinFrame,
              lateCaughtUpFrame - late->joinFrame);
  for (int i = 0; i < 2; ++i) {
    const SimClient& c = *clients[i];
    const CReliableCore& core = c.serverLink->Core();
    std::printf(
        "client %d: converged %u frames after the changes stopped; batches %u (read %u), mean %llu bits, "
        "max %u bits, max %u bits past the writer's budget, %u frames without budget; datagrams %llu, resent "
        "nodes %llu\n",
        i, converged[i] - kChurnEndFrame, c.batches, c.batchesRead,
        static_cast<unsigned long long>(c.batches != 0 ? c.batchBits / c.batches : 0), c.maxBatchBits,
        c.maxOvershoot, c.skippedFrames, static_cast<unsigned long long>(core.Counters().datagramsSent),
        static_cast<unsigned long long>(core.Counters().nodesResent));
  }
  std::printf("network: datagrams %llu, lost %llu, duplicated %llu, reordered %llu\n",
              static_cast<unsigned long long>(total.sent), static_cast<unsigned long long>(total.lost),
              static_cast<unsigned long long>(total.duplicated),
              static_cast<unsigned long long>(total.reordered));
}

}  // namespace
}  // namespace qv
