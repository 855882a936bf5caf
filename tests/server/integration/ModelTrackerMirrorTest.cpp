// A model instance with three trackers on a real server, mirrored by a real client over a real UDP
// transport, once on a clean network and once with 20-50 ms of delay on every datagram. The game
// time is a fake clock, 16 ms a frame; between frames the network is given time with frames of
// 0 ms (no animation moves) until everything in flight has landed. After every frame the client's
// trackers (clip, time, flags, rate, weight, mask) and the bone transforms they give equal the
// server's, while the server changes clips, removes a tracker and adds another along the way.
//
// Until object set-up gives replicated instances their model, the test attaches the model to the
// server instance and to its mirror itself (the creation record carries the model's name).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <cmath>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "engine/client/EngineClientInterface.h"
#include "engine/core/platform/Platform.h"
#include "engine/model/interface/ZTModelClient.h"
#include "engine/net/environment/ImpairedDatagramSocket.h"
#include "engine/net/environment/PosixDatagramSocket.h"
#include "engine/server/ServerRuntime.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/side/SideServices.h"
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
    engine_ = GetAnimationEngine();
    swap_ = std::make_unique<tools::AnimationLoaderSwap>(*engine_, &loader_);
    cache_ = std::make_unique<CModelFileCache>(&files_, engine_);
    model_ = LoadModel();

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
    // Every instance showing the model goes with the client before the model does.
    TerminateClient();
    if (model_ != nullptr) model_->Release();
    cache_.reset();
    swap_.reset();
  }

  CModelFile* LoadModel() {
    const tools::ModelFileDesc desc = TrackerModel();
    std::string why;
    const tools::ModelFileBytes model = tools::WriteModelFile(desc, &why);
    EXPECT_FALSE(model.file.empty()) << why;
    const tools::AnimationFileBytes keys = tools::WriteAnimationFile(desc.animation, &why);
    EXPECT_FALSE(keys.file.empty()) << why;
    StreamInPtr in(CreateMemoryStreamIn(keys.file.data(), static_cast<uint32_t>(keys.file.size())));
    EXPECT_TRUE(keyData_.Load(*in)) << keyData_.Error();
    loader_.Serve(kModelName, &keyData_);
    files_.Serve(kModelName, model.file);
    return cache_->FindOrLoad(kModelName);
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

  static std::string Trackers(CModelInstance& instance) {
    std::ostringstream out;
    for (const AnimationTracker& t : instance.Trackers()) {
      out << int(t.TrackerId()) << ": clip " << t.AnimationHandle() << " at " << t.Time() << " ms, "
          << (t.IsPlaying() ? "playing" : "stopped") << (t.IsLooping() ? " looping" : "") << ", rate " << t.Rate()
          << ", weight " << t.Weight() << ", mask " << t.BoneMask() << "\n";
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
            << ") client (" << y.position.x << ", " << y.position.y << ", " << y.position.z << "), |dot| " << turn;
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

  IAnimationEngine* engine_ = nullptr;
  tools::MemoryAnimationLoader loader_;
  std::unique_ptr<tools::AnimationLoaderSwap> swap_;
  tools::MemoryFileMgr files_;
  AnimationData keyData_;  // outlives the cache's set
  std::unique_ptr<CModelFileCache> cache_;
  CModelFile* model_ = nullptr;
};

TEST_P(ModelTrackerMirror, ThreeTrackersAnimateAlikeOnServerAndClient) {
  ASSERT_NE(server_, nullptr);
  ASSERT_NE(model_, nullptr);
  const uint32_t walk = engine_->HashName("walk");
  const uint32_t wave = engine_->HashName("wave");
  const uint32_t lean = engine_->HashName("lean");
  const uint32_t upper = engine_->HashName("upper");

  CModelInstance* served = nullptr;
  {
    CServerSideScope scope;
    ObjectCreateParams params;
    params.kind = kObjectKindModelInstance;
    std::snprintf(params.name, sizeof params.name, "walker");
    std::snprintf(params.modelFile, sizeof params.modelFile, "%s", kModelName);
    params.position = Vec3{3.0f, 0.0f, 4.0f};
    params.engineFlags = 0x1;
    params.replicationFlags = 0x1 | 0x2;  // trackers and position
    CEngineObject* object = nullptr;
    ASSERT_TRUE(server_->CreateObject(nullptr, nullptr, params, 0, &object));
    ASSERT_EQ(object->GetKind(), kObjectKindModelInstance);
    served = static_cast<CModelInstance*>(object);
    if (served->GetModelFile() == nullptr) served->SetModelFile(model_, nullptr);
    live_.push_back(object);
  }
  ASSERT_TRUE(Settle([&] { return world_.FindObjectById(served->objectId) != nullptr; }));
  auto* mirror = static_cast<CModelInstance*>(world_.FindObjectById(served->objectId));
  ASSERT_EQ(mirror->GetKind(), kObjectKindModelInstance);
  if (mirror->GetModelFile() == nullptr) mirror->SetModelFile(model_, nullptr);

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

INSTANTIATE_TEST_SUITE_P(Networks, ModelTrackerMirror,
                         ::testing::Values(Network{"clean", 0, 0}, Network{"delayed", 20, 30}),
                         [](const ::testing::TestParamInfo<Network>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace qv::test
