// A server running in the client's process, whose model instance the client copies straight from
// the server object through the client object slots. The server's change notifications mark the
// object's slot, as a server in the same process marks the slots of its objects, and each client
// frame applies what is marked. From its creation on, and after every frame of game time, the
// copy shows the server's model, trackers (clip, time, flags, rate, weight, mask), physics state
// and render variant, while the server's game changes clips, physics states, the render variant
// and the model itself.
//
// The client's link to the server stays open (the client's worlds come through it) and mirrors the
// same object once more through the stream; only the slot's copy is looked at here.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "engine/animation/engine/AnimationEngine.h"
#include "engine/animation/tracker/AnimationTracker.h"
#include "engine/client/EngineClientInterface.h"
#include "engine/model/file/ModelFile.h"
#include "engine/model/instance/ModelInstance.h"
#include "engine/model/interface/ZTModelClient.h"
#include "engine/net/replication/client/ClientObjectSlots.h"
#include "engine/server/EngineServerInterface.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/side/SideServices.h"
#include "tests/common/DefaultModelMount.h"
#include "tests/model/instance/TrackerTestModel.h"
#include "tests/server/integration/MirrorCheck.h"

namespace qv::test {
namespace {

uint32_t g_nowMs = 0;
uint32_t NowMs() { return g_nowMs; }
double NowSeconds() { return g_nowMs / 1000.0; }
void SleepNothing(uint32_t) {}

constexpr uint32_t kFrameMs = 16;
constexpr char kWalkerName[] = "models\\walker.mdl";
constexpr char kCrateName[] = "models\\crate.mdl";

// The tracker model with a body on its root and two physics states.
tools::ModelFileDesc WalkerModel() {
  tools::ModelFileDesc desc = TrackerModel();
  tools::ModelBodyDesc body;
  body.bone = 0;
  body.shape = tools::SphereShapeBytes(2.0f);
  body.mass = 1.0f;
  desc.bodies = {body};
  desc.states = {{"Ragdoll", {{true, 0.0f, 0.0f}}}, {"Animated", {{false, 1.0f, 0.0f}}}};
  return desc;
}

// Another model with the same bones and clips, a larger box and no physics.
tools::ModelFileDesc CrateModel() {
  tools::ModelFileDesc desc = TrackerModel();
  for (tools::AnimationClipDesc& clip : desc.animation.clips) {
    if (clip.name == "base") clip.extent = {4, 5, 6};
  }
  return desc;
}

class LocalModelMirror : public MirrorFixture<AdmittingServerShell> {
 protected:
  LocalModelMirror() : MirrorFixture(ClientClock{&NowMs, &NowSeconds, &SleepNothing}) {
    fakes_.module.shell.onUpdate = [] {
      TInterfaceHolder<IEngineClient> engine(kEngineClientInterfaceName);
      if (engine) engine->UpdateObjects();
    };
    models_.WriteModel("models/walker.mdl", WalkerModel());
    models_.WriteModel("models/crate.mdl", CrateModel());
    EXPECT_TRUE(client_->StartLocalServer(nullptr));
    server_ = client_->GetLocalServer();
    if (server_ == nullptr) return;
    EXPECT_EQ(server_->LoadWorld("worlds\\mirror.wld", g_nowMs), 0);
    EXPECT_EQ(server_->RunWorld(), 0);
    EXPECT_TRUE(client_->ConnectToLocalServer());
    server_->SetObjectChangeTap(&MarkSlot, &replication_.GetMirror().GetObjectSlots());
    // The client's copy of the server's world comes through the link.
    for (int frame = 0; frame < 20 && replication_.GetMirror().GetWorld(0) == nullptr; ++frame) Step();
    EXPECT_NE(replication_.GetMirror().GetWorld(0), nullptr) << "the client never got the server's world";
  }
  ~LocalModelMirror() override {
    if (server_ != nullptr) server_->SetObjectChangeTap(nullptr, nullptr);
    // The server object goes with the server; its slot must not outlive it.
    if (slot_ != kNoClientSlot) replication_.GetMirror().GetObjectSlots().ClearPrimary(slot_);
    TerminateClient();
  }

  static void MarkSlot(void* user, CEngineObject* object, uint32_t changeFlags) {
    auto* slots = static_cast<ClientObjectSlots*>(user);
    const uint16_t slot = slots->GetObjectSlot(object);
    if (slot != kNoClientSlot) slots->AddFlags(slot, changeFlags);
  }

  void Step() {
    g_nowMs += kFrameMs;
    ASSERT_EQ(client_->Frame(), 0) << replication_.GetMirror().GetLastError();
  }

  IEngineModel& Model() { return GetServerModelInterface(); }
  static uint32_t Hash(const char* name) { return GetAnimationEngine()->HashName(name); }

  CModelInstance* CreateWalker() { return CreateServerWalker(kWalkerName); }

  static std::string Shown(CModelInstance& instance) {
    std::ostringstream out;
    out << (instance.GetModelFile() != nullptr ? instance.GetModelFile()->Name() : "(none)")
        << ", physics state " << instance.GetPhysicsState() << ", render variant " << instance.GetRenderVariant()
        << "\n";
    for (const AnimationTracker& t : instance.Trackers()) {
      out << int(t.TrackerId()) << ": clip " << t.AnimationHandle() << " at " << t.Time() << " ms, "
          << (t.IsPlaying() ? "playing" : "stopped") << (t.IsLooping() ? " looping" : "") << ", rate "
          << t.Rate() << ", weight " << t.Weight() << ", mask " << t.BoneMask() << "\n";
    }
    return out.str();
  }

  DefaultModelMount models_;
  uint16_t slot_ = kNoClientSlot;
};

TEST_F(LocalModelMirror, TheSlotCopyFollowsModelTrackersPhysicsStateAndRenderVariant) {
  ASSERT_NE(server_, nullptr);
  ASSERT_NE(replication_.GetMirror().GetWorld(0), nullptr);
  CModelInstance* served = CreateWalker();
  ASSERT_NE(served, nullptr);
  {
    CServerSideScope scope;
    ASSERT_EQ(Model().SetTrackerAnimation(served, 255, Hash("walk"), false), kModelOk);
    ASSERT_EQ(Model().AddTracker(served, 3, true), kModelOk);
    ASSERT_EQ(Model().SetTrackerAnimation(served, 3, Hash("wave"), false), kModelOk);
    ASSERT_EQ(Model().SetTrackerPlaying(served, 3, true), kModelOk);
    ASSERT_EQ(Model().SetTrackerMask(served, 3, Hash("upper")), kModelOk);
    ASSERT_EQ(Model().SetTrackerRate(served, 3, 0.5f), kModelOk);
    ASSERT_EQ(Model().SetTrackerWeight(served, 3, 0.75f), kModelOk);
    ASSERT_EQ(Model().SetPhysicsState(served, 1), kModelOk);
    served->SetRenderVariant(2);
  }
  ClientObjectSlots& slots = replication_.GetMirror().GetObjectSlots();
  slot_ = slots.Add(served);
  const uint16_t slot = slot_;
  ASSERT_NE(slot, kNoClientSlot);
  ASSERT_NO_FATAL_FAILURE(Step());
  auto* copy = static_cast<CModelInstance*>(slots.Get(slot, false));
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->GetKind(), kObjectKindModelInstance);
  EXPECT_EQ(Shown(*copy), Shown(*served)) << "as created";

  for (int frame = 1; frame <= 40; ++frame) {
    SCOPED_TRACE(frame);
    if (frame == 10) {
      CServerSideScope scope;
      ASSERT_EQ(Model().SetTrackerAnimation(served, 255, Hash("wave"), false), kModelOk);
      ASSERT_EQ(Model().AddTracker(served, 7, true), kModelOk);
      ASSERT_EQ(Model().SetTrackerAnimation(served, 7, Hash("lean"), false), kModelOk);
      ASSERT_EQ(Model().SetTrackerPlaying(served, 7, true), kModelOk);
      ASSERT_EQ(Model().SetTrackerLooping(served, 7, false), kModelOk);
      ASSERT_EQ(Model().SetPhysicsState(served, 0), kModelOk);
    }
    if (frame == 20) {
      CServerSideScope scope;
      ASSERT_EQ(Model().RemoveTracker(served, 3), kModelOk);
      ASSERT_EQ(Model().SetPhysicsState(served, -1), kModelOk);
      served->SetRenderVariant(1);
    }
    if (frame == 30) {
      // The game gives the instance another model (slot 90 of the engine server).
      ObjectCreateParams record;
      std::snprintf(record.modelFile, sizeof record.modelFile, "%s", kCrateName);
      TInterfaceHolder<IEngineServer> engine(kEngineServerInterfaceName);
      ASSERT_TRUE(engine);
      CServerSideScope scope;
      ASSERT_EQ(engine->InitObjectFromCreateRecord(served, &record), 0);
      ASSERT_EQ(Model().SetTrackerAnimation(served, 255, Hash("walk"), false), kModelOk);
    }
    ASSERT_NO_FATAL_FAILURE(Step());
    ASSERT_EQ(Shown(*copy), Shown(*served));
  }
  EXPECT_EQ(copy->GetHalfExtents(), (Vec3{4, 5, 6})) << "the copy's size follows its new model";
  EXPECT_GT(served->FindTracker(255)->Time(), 0u);

  slots.ClearPrimary(slot);
  slot_ = kNoClientSlot;
  ASSERT_NO_FATAL_FAILURE(Step());
  EXPECT_EQ(slots.Get(slot, false), nullptr) << "the copy goes with the server object's slot";
}

}  // namespace
}  // namespace qv::test
