// A model instance with three trackers on a real server, mirrored by a real client over a real UDP
// transport, once on a clean network and once with 20-50 ms of delay on every datagram. The game
// time is a fake clock, 16 ms a frame; between frames the network is given time with frames of
// 0 ms (no animation moves) until everything in flight has landed. After every frame the client's
// model and trackers (clip, time, flags, rate, weight, mask) and the bone transforms they give
// equal the server's, while the server changes clips, removes a tracker and adds another along the
// way, and while it gives the instance another model.
//
// Both sides bind the model the creation record names through object set-up, from model files
// mounted on the process's file manager.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "engine/client/EngineClientInterface.h"
#include "engine/core/platform/Platform.h"
#include "engine/model/file/ModelFile.h"
#include "engine/model/interface/ZTModelClient.h"
#include "engine/net/environment/ImpairedDatagramSocket.h"
#include "engine/net/environment/PosixDatagramSocket.h"
#include "engine/server/EngineServerInterface.h"
#include "engine/server/ServerRuntime.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/side/SideServices.h"
#include "tests/common/DefaultModelMount.h"
#include "tests/common/UdpTestPorts.h"
#include "tests/model/instance/TrackerTestModel.h"
#include "tests/server/integration/MirrorCheck.h"

namespace qv::test {
namespace {

uint32_t g_nowMs = 0;
uint32_t NowMs() { return g_nowMs; }
double NowSeconds() { return g_nowMs / 1000.0; }
void SleepNothing(uint32_t) {}

constexpr uint32_t kFrameMs = 16;
constexpr char kModelName[] = "models\\walker.mdl";
constexpr char kCrateName[] = "models\\crate.mdl";

// The walker's bones with clips of their own ("turn", a short "walk", "base") and a larger box.
tools::ModelFileDesc CrateModel() {
  tools::ModelFileDesc desc = ChainModel();
  for (tools::AnimationClipDesc& clip : desc.animation.clips) {
    if (clip.name == "base") clip.extent = {4, 5, 6};
  }
  return desc;
}

// The tracker model with two physics states (no bodies: the state index is what travels).
tools::ModelFileDesc StatefulWalker() {
  tools::ModelFileDesc desc = TrackerModel();
  desc.states = {{"Ragdoll", {}}, {"Animated", {}}};
  return desc;
}

struct Network {
  const char* what;
  uint32_t delayMs;
  uint32_t jitterMs;
};

void PrintTo(const Network& network, std::ostream* out) { *out << network.what; }

// Real UDP sockets whose sends are held back by the network's delay (both ends use them).
class DelayedSockets final : public IDatagramSocketFactory {
 public:
  explicit DelayedSockets(const Network& network) {
    settings_.delayMs = network.delayMs;
    settings_.jitterMs = network.jitterMs;
  }
  std::unique_ptr<IDatagramSocket> CreateSocket() override {
    return std::make_unique<CImpairedDatagramSocket>(std::make_unique<CPosixDatagramSocket>(),
                                                     *GetSystemNetEnvironment().clock, ++seed_, settings_);
  }

 private:
  ImpairmentSettings settings_;
  uint64_t seed_ = 0;
};

// Made before the mirror fixture, which hands its environment to both transports.
struct DelayedNetwork {
  DelayedNetwork() : sockets(::testing::WithParamInterface<Network>::GetParam()) {
    environment = GetSystemNetEnvironment();
    environment.sockets = &sockets;
  }
  DelayedSockets sockets;
  NetEnvironment environment;
};

class ModelTrackerMirror : public DelayedNetwork,
                           public MirrorFixture<AdmittingServerShell>,
                           public ::testing::WithParamInterface<Network> {
 protected:
  ModelTrackerMirror()
      : MirrorFixture(ClientClock{&NowMs, &NowSeconds, &SleepNothing}, DelayedNetwork::environment) {
    // The client's objects move when the game's shell asks for it each frame, as a game does.
    fakes_.module.shell.onUpdate = [] {
      TInterfaceHolder<IEngineClient> engine(kEngineClientInterfaceName);
      if (engine) engine->UpdateObjects();
    };
    models_.WriteModel("models/walker.mdl", StatefulWalker());
    models_.WriteModel("models/crate.mdl", CrateModel());

    const uint16_t port = FreeUdpPort();
    EXPECT_TRUE(client_->StartHostedServer(nullptr, port, "127.0.0.1", 4));
    server_ = client_->GetLocalServer();
    if (server_ == nullptr) return;
    EXPECT_EQ(server_->LoadWorld("worlds\\mirror.wld", g_nowMs), 0);
    EXPECT_EQ(server_->RunWorld(), 0);
    const std::string address = "127.0.0.1:" + std::to_string(port);
    EXPECT_EQ(client_->ConnectToServer(address.c_str(), nullptr, nullptr), 0);
    EXPECT_TRUE(Settle([this] {
      const auto& clients = server_->GetRuntime().GetClients().GetClients();
      return clients.size() == 1 && clients[0]->worldInfoState != kWorldInfoNotSent;
    })) << "the server never took the client";
  }
  ~ModelTrackerMirror() override {
    // Every instance showing a model goes with the client before the models' folder does.
    TerminateClient();
  }

  // Frames of 0 ms (real time passing for the network) until the condition holds and everything
  // sent before has had time to land; false after two seconds.
  bool Settle(const std::function<bool()>& condition) {
    const Network& network = GetParam();
    const auto start = std::chrono::steady_clock::now();
    const auto landed = std::chrono::milliseconds(network.delayMs + network.jitterMs + 20);
    for (;;) {
      SleepMs(2);
      if (client_->Frame() != 0 || client_->IsResetPending()) {
        ADD_FAILURE() << "the client frame failed: " << replication_.GetMirror().GetLastError();
        return false;
      }
      const auto waited = std::chrono::steady_clock::now() - start;
      if (waited >= landed && condition()) return true;
      if (waited > std::chrono::seconds(2)) return false;
    }
  }

  // One frame of game time.
  void Step() {
    g_nowMs += kFrameMs;
    ASSERT_EQ(client_->Frame(), 0) << replication_.GetMirror().GetLastError();
  }

  IEngineModel& Model() { return GetServerModelInterface(); }
  static uint32_t Hash(const char* name) { return GetAnimationEngine()->HashName(name); }

  // The walker, replicating its trackers (0x1) and position (0x2), among the objects to mirror.
  CModelInstance* CreateWalker() {
    CModelInstance* walker = CreateServerWalker(kModelName, 0x1 | 0x2);
    if (walker != nullptr) live_.push_back(walker);
    return walker;
  }

  // The game gives the instance another model (slot 90 of the engine server).
  void ChangeModel(CModelInstance& served, const char* model) {
    ObjectCreateParams record;
    std::snprintf(record.modelFile, sizeof record.modelFile, "%s", model);
    TInterfaceHolder<IEngineServer> engine(kEngineServerInterfaceName);
    ASSERT_TRUE(engine);
    ASSERT_EQ(engine->InitObjectFromCreateRecord(&served, &record), 0);
    ASSERT_EQ(ModelName(served), model);
  }

  static std::string ModelName(const CModelInstance& instance) {
    return instance.GetModelFile() != nullptr ? instance.GetModelFile()->Name() : "(none)";
  }

  static std::string Trackers(CModelInstance& instance) {
    std::ostringstream out;
    out << ModelName(instance) << "\n";
    for (const AnimationTracker& t : instance.Trackers()) {
      out << int(t.TrackerId()) << ": clip " << t.AnimationHandle() << " at " << t.Time() << " ms, "
          << (t.IsPlaying() ? "playing" : "stopped") << (t.IsLooping() ? " looping" : "") << ", rate "
          << t.Rate() << ", weight " << t.Weight() << ", mask " << t.BoneMask() << "\n";
    }
    return out.str();
  }

  static bool SamePose(CModelInstance& a, CModelInstance& b, std::string* difference) {
    for (uint32_t bone = 0; bone < a.GetBoneCount(); ++bone) {
      ScaledTransform x, y;
      const bool gotX = a.GetBoneTransform(bone, x, false);
      const bool gotY = b.GetBoneTransform(bone, y, false);
      const float turn = std::fabs(x.rotation.x * y.rotation.x + x.rotation.y * y.rotation.y +
                                   x.rotation.z * y.rotation.z + x.rotation.w * y.rotation.w);
      const float moved = std::fabs(x.position.x - y.position.x) + std::fabs(x.position.y - y.position.y) +
                          std::fabs(x.position.z - y.position.z);
      if (!gotX || !gotY || moved > 1e-4f || std::fabs(turn - 1.0f) > 1e-5f) {
        std::ostringstream out;
        out << "bone " << bone << ": server (" << x.position.x << ", " << x.position.y << ", " << x.position.z
            << ") client (" << y.position.x << ", " << y.position.y << ", " << y.position.z << "), |dot| "
            << turn;
        *difference = out.str();
        return false;
      }
    }
    return true;
  }

  // The server's instance and its mirror agree, once the network has delivered what it carries.
  void ExpectMirrored(CModelInstance& served, const char* when) {
    SCOPED_TRACE(when);
    CModelInstance* mirror = nullptr;
    const bool same = Settle([&] {
      mirror = static_cast<CModelInstance*>(world_.FindObjectById(served.objectId));
      return mirror != nullptr && Trackers(*mirror) == Trackers(served);
    });
    ASSERT_NE(mirror, nullptr);
    ASSERT_TRUE(same) << "server:\n" << Trackers(served) << "client:\n" << Trackers(*mirror);
    std::string difference;
    EXPECT_TRUE(SamePose(served, *mirror, &difference)) << difference << "\n" << Trackers(served);
  }

  // The engine's fallback model and the test's models, on the process's file manager.
  DefaultModelMount models_;
};

TEST_P(ModelTrackerMirror, ThreeTrackersAnimateAlikeOnServerAndClient) {
  ASSERT_NE(server_, nullptr);
  const uint32_t walk = Hash("walk");
  const uint32_t wave = Hash("wave");
  const uint32_t lean = Hash("lean");
  const uint32_t upper = Hash("upper");

  CModelInstance* served = CreateWalker();
  ASSERT_NE(served, nullptr);
  ASSERT_EQ(ModelName(*served), kModelName);
  ASSERT_TRUE(Settle([&] { return world_.FindObjectById(served->objectId) != nullptr; }));
  auto* mirror = static_cast<CModelInstance*>(world_.FindObjectById(served->objectId));
  ASSERT_EQ(mirror->GetKind(), kObjectKindModelInstance);
  EXPECT_EQ(ModelName(*mirror), kModelName) << "the client binds the model the creation record names";

  {
    CServerSideScope scope;
    ASSERT_EQ(Model().SetTrackerAnimation(served, 255, walk, false), kModelOk);
    ASSERT_EQ(Model().AddTracker(served, 3, true), kModelOk);
    ASSERT_EQ(Model().SetTrackerAnimation(served, 3, wave, false), kModelOk);
    ASSERT_EQ(Model().SetTrackerPlaying(served, 3, true), kModelOk);
    ASSERT_EQ(Model().SetTrackerMask(served, 3, upper), kModelOk);
    ASSERT_EQ(Model().SetTrackerWeight(served, 3, 0.5f), kModelOk);
    ASSERT_EQ(Model().SetTrackerRate(served, 3, 0.5f), kModelOk);
    ASSERT_EQ(Model().AddTracker(served, 7, true), kModelOk);
    ASSERT_EQ(Model().SetTrackerAnimation(served, 7, lean, false), kModelOk);
    ASSERT_EQ(Model().SetTrackerPlaying(served, 7, true), kModelOk);
    ASSERT_EQ(Model().SetTrackerLooping(served, 7, false), kModelOk);
    ASSERT_EQ(Model().SetTrackerRate(served, 7, 1.5f), kModelOk);
    ASSERT_EQ(Model().SetTrackerWeight(served, 7, 0.75f), kModelOk);
  }
  ASSERT_EQ(served->GetTrackerCount(), 3u);
  ExpectMirrored(*served, "set up");

  for (int frame = 1; frame <= 60; ++frame) {
    SCOPED_TRACE(frame);
    ASSERT_NO_FATAL_FAILURE(Step());
    if (frame == 20) {
      CServerSideScope scope;
      ASSERT_EQ(Model().SetTrackerAnimation(served, 255, wave, false), kModelOk);
      ASSERT_EQ(Model().SetTrackerTime(served, 7, 100), kModelOk);
    }
    if (frame == 40) {
      CServerSideScope scope;
      ASSERT_EQ(Model().RemoveTracker(served, 3), kModelOk);
      ASSERT_EQ(Model().AddTracker(served, 5, true), kModelOk);
      ASSERT_EQ(Model().SetTrackerAnimation(served, 5, walk, false), kModelOk);
      ASSERT_EQ(Model().SetTrackerPlaying(served, 5, true), kModelOk);
      ASSERT_EQ(Model().SetTrackerMask(served, 5, upper), kModelOk);
    }
    ASSERT_NO_FATAL_FAILURE(ExpectMirrored(*served, "after a frame"));
  }
  EXPECT_EQ(mirror->FindTracker(3), nullptr);
  EXPECT_NE(mirror->FindTracker(5), nullptr);
  EXPECT_GT(served->FindTracker(255)->Time(), 0u);
}

// The server's game gives the instance another model: the client binds it too, its physical size
// follows, and its trackers are the server's again: the ones the old model played go with it on
// both sides, and the ones the game starts on the new model come along. The same model named again
// binds it anew on the server (it has no bodies to keep it), which starts its trackers over; the
// client, which keeps a model it shows, follows through the tracker states the server sends after
// a model change.
TEST_P(ModelTrackerMirror, AModelChangeIsFollowedWithTheTrackersOfTheNewModel) {
  ASSERT_NE(server_, nullptr);
  CModelInstance* served = CreateWalker();
  ASSERT_NE(served, nullptr);
  {
    CServerSideScope scope;
    ASSERT_EQ(Model().SetTrackerAnimation(served, 255, Hash("walk"), false), kModelOk);
    ASSERT_EQ(Model().AddTracker(served, 3, true), kModelOk);
    ASSERT_EQ(Model().SetTrackerAnimation(served, 3, Hash("wave"), false), kModelOk);
    ASSERT_EQ(Model().SetTrackerPlaying(served, 3, true), kModelOk);
    ASSERT_EQ(Model().SetTrackerMask(served, 3, Hash("upper")), kModelOk);
  }
  ExpectMirrored(*served, "the walker");
  auto* mirror = static_cast<CModelInstance*>(world_.FindObjectById(served->objectId));
  ASSERT_NE(mirror, nullptr);
  EXPECT_EQ(mirror->GetHalfExtents(), (Vec3{1, 2, 3}));
  for (int frame = 0; frame < 5; ++frame) ASSERT_NO_FATAL_FAILURE(Step());

  struct Change {
    const char* what;
    const char* model;
    bool addsTracker;  // the game starts tracker 2 on "turn" in the same frame
  };
  const Change changes[] = {
      {"another model", kCrateName, true},
      {"the same model named again", kCrateName, false},
      {"the first model back", kModelName, false},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(ChangeModel(*served, c.model));
    if (c.addsTracker) {
      CServerSideScope scope;
      ASSERT_EQ(Model().AddTracker(served, 2, true), kModelOk);
      ASSERT_EQ(Model().SetTrackerAnimation(served, 2, Hash("turn"), false), kModelOk);
      ASSERT_EQ(Model().SetTrackerPlaying(served, 2, true), kModelOk);
    }
    ASSERT_NO_FATAL_FAILURE(ExpectMirrored(*served, "after the change"));
    EXPECT_EQ(served->FindTracker(3), nullptr);
    EXPECT_EQ(served->FindTracker(2) != nullptr, c.addsTracker);
    EXPECT_EQ(mirror->GetHalfExtents(), c.model == kCrateName ? (Vec3{4, 5, 6}) : (Vec3{1, 2, 3}));
    for (int frame = 0; frame < 5; ++frame) {
      ASSERT_NO_FATAL_FAILURE(Step());
      ASSERT_NO_FATAL_FAILURE(ExpectMirrored(*served, "a frame after the change"));
    }
  }
}

// The state travels in the scale's record, so the server's state change alone must bring it.
TEST_P(ModelTrackerMirror, APhysicsStateChangeReachesTheClientWithoutAScaleChange) {
  ASSERT_NE(server_, nullptr);
  CModelInstance* served = CreateWalker();
  ASSERT_NE(served, nullptr);
  ASSERT_TRUE(Settle([&] { return world_.FindObjectById(served->objectId) != nullptr; }));
  auto* mirror = static_cast<CModelInstance*>(world_.FindObjectById(served->objectId));
  ASSERT_EQ(mirror->GetPhysicsState(), -1);
  for (const int32_t state : {0, 1, -1}) {
    SCOPED_TRACE(state);
    {
      CServerSideScope scope;
      ASSERT_EQ(Model().SetPhysicsState(served, state), kModelOk);
    }
    EXPECT_TRUE(Settle([&] { return mirror->GetPhysicsState() == state; }))
        << "the client stays at state " << mirror->GetPhysicsState();
  }
}

INSTANTIATE_TEST_SUITE_P(Networks, ModelTrackerMirror,
                         ::testing::Values(Network{"clean", 0, 0}, Network{"delayed", 20, 30}),
                         [](const ::testing::TestParamInfo<Network>& info) {
                           return std::string(info.param.what);
                         });

}  // namespace
}  // namespace qv::test
