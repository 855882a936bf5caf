// The engine model interface tests' world: the process's animation engine with an in-memory
// animation loader, an in-memory file manager and a model cache over both, an owner that records
// change notifications, and the two registered implementations reached through the registry.
//
// The rig model (description order = the reader's bone order):
//   bones  root (origin), arm (bind (0, 1, 0), on root), leg (bind (0, -1, 0), on root),
//          hand (bind (0, 2, 0), on arm); socket "tip" on hand at (1, 0, 0) with scale 2;
//   clips  "walk": root at (0, 0, 0), (0, 0, 5), (0, 0, 10) at 0, 50, 100 ms, key strings
//                  "step left" at 50 and "step right" at 100, cross-fade 120 ms;
//          "turn": arm turned 90 degrees about +Z at both keys (0, 100 ms);
//          "base": the bind pose, extent (1, 2, 3), keys 0 and 100 ms;
//          "wave": a delta clip, keys 0 and 200 ms;
//   masks  "upper" (arm, hand), "lower" (leg);
//   pieces "body", "head"; two render strings;
//   bodies on root and hand (boxes) joined by a ball-and-socket; states "Ragdoll", "Animated";
//   physics root bone: arm; bone table root->root, arm->hand, leg->9 (no bone), hand->arm.
// Its key data is the animation file written from the same description, served to the model's
// set under the model's name.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/data/AnimationData.h"
#include "engine/animation/engine/AnimationEngine.h"
#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/core/stream/Stream.h"
#include "engine/model/file/ModelFileCache.h"
#include "engine/model/instance/ModelInstance.h"
#include "engine/model/interface/EngineModel.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "tests/world/support/NullSideServices.h"
#include "tools/anim/loader/AnimationLoaderSwap.h"
#include "tools/anim/loader/MemoryAnimationLoader.h"
#include "tools/model/ModelWriter.h"
#include "tools/model/files/MemoryFileMgr.h"

namespace qv::test {

inline constexpr float kHalfSqrt2 = 0.70710678f;

inline tools::ModelFileDesc RigModel() {
  tools::ModelFileDesc desc;
  auto& skeleton = desc.animation.skeleton;
  skeleton.bones = {tools::Bone("root", -1), tools::Bone("arm", 0, RigidTransform({0, 1, 0}, {})),
                    tools::Bone("leg", 0, RigidTransform({0, -1, 0}, {})),
                    tools::Bone("hand", 1, RigidTransform({0, 2, 0}, {}))};
  skeleton.sockets = {tools::Socket("tip", 3, ScaledTransform({1, 0, 0}, {}, 2.0f))};

  tools::AnimationClipDesc walk;
  walk.name = "walk";
  walk.transitionLength = 120;
  walk.keys = {{0, ""}, {50, "step left"}, {100, "step right"}};
  walk.channels.resize(4);
  walk.channels[0].position.form = tools::KeyChannelForm::kAnimated6;
  walk.channels[0].position.q6 = {tools::QuantisePosition6({0, 0, 0}), tools::QuantisePosition6({0, 0, 5}),
                                  tools::QuantisePosition6({0, 0, 10})};

  tools::AnimationClipDesc turn;
  turn.name = "turn";
  turn.keys = {{0, ""}, {100, ""}};
  turn.channels.resize(4);
  turn.channels[1].rotation.form = tools::KeyChannelForm::kConstant6;
  turn.channels[1].rotation.q6 = {tools::QuantiseRotation6(Quaternion{0, 0, kHalfSqrt2, kHalfSqrt2})};

  tools::AnimationClipDesc base;
  base.name = "base";
  base.extent = {1, 2, 3};
  base.keys = {{0, ""}, {100, ""}};
  base.channels.resize(4);

  tools::AnimationClipDesc wave;
  wave.name = "wave";
  wave.delta = true;
  wave.keys = {{0, ""}, {200, ""}};
  wave.channels.resize(4);

  desc.animation.clips = {walk, turn, base, wave};
  desc.animation.masks = {{"upper", {0, 1, 0, 1}, {}, {}}, {"lower", {0, 0, 1, 0}, {}, {}}};
  desc.renderStringCount = 2;
  desc.pieces = {"body", "head"};
  desc.rootBone = 1;
  tools::ModelBodyDesc rootBody;
  rootBody.bone = 0;
  rootBody.offset = RigidTransform({0, 0.5f, 0}, {});
  rootBody.shape = tools::BoxShapeBytes({1, 1, 1});
  tools::ModelBodyDesc handBody;
  handBody.bone = 3;
  handBody.offset = RigidTransform({0.25f, 0, 0}, {});
  handBody.shape = tools::BoxShapeBytes({0.5f, 0.5f, 0.5f});
  desc.bodies = {rootBody, handBody};
  tools::ModelConstraintDesc joint;
  joint.type = 0;
  joint.boneA = 0;
  joint.boneB = 3;
  desc.constraints = {joint};
  desc.states = {{"Ragdoll", {{true, 0.0f, 0.0f}, {true, 0.0f, 0.0f}}},
                 {"Animated", {{false, 1.0f, 0.0f}, {false, 1.0f, 1.0f}}}};
  desc.boneTable = {0, 3, 9, 1};
  return desc;
}

// An owner that counts what objects report.
class RecordingOwner final : public NullSideServices {
 public:
  void NotifyObjectChanged(CEngineObject* /*object*/, uint32_t changeFlags) override { masks.push_back(changeFlags); }
  void UpdateAttachments(CEngineObject* /*object*/) override { ++movedNotes; }

  std::vector<uint32_t> masks;
  int movedNotes = 0;
};

class EngineModelFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = GetAnimationEngine();
    ASSERT_NE(engine_, nullptr);
    ASSERT_NE(client_.GetInterface(), nullptr) << "IEngineModel.Client is not registered";
    ASSERT_NE(server_.GetInterface(), nullptr) << "IEngineModel.Server is not registered";
    swap_ = std::make_unique<tools::AnimationLoaderSwap>(*engine_, &loader_);
    cache_ = std::make_unique<CModelFileCache>(&files_, engine_);
    model_ = Load("rig.mdl", RigModel());
    ASSERT_NE(model_, nullptr);
  }
  void TearDown() override {
    instances_.clear();
    ReleaseModelRef(model_);
    cache_.reset();
    swap_.reset();
    EXPECT_EQ(loader_.OutstandingLocks(), 0);
  }

  // Writes the model and its key data under the name and loads it through the cache (one
  // reference for the caller).
  CModelFile* Load(const std::string& name, const tools::ModelFileDesc& desc) {
    std::string why;
    const tools::ModelFileBytes model = tools::WriteModelFile(desc, &why);
    EXPECT_FALSE(model.file.empty()) << why;
    const tools::AnimationFileBytes keys = tools::WriteAnimationFile(desc.animation, &why);
    EXPECT_FALSE(keys.file.empty()) << why;
    AnimationData& data = data_.emplace_back();
    StreamInPtr in(CreateMemoryStreamIn(keys.file.data(), static_cast<uint32_t>(keys.file.size())));
    EXPECT_TRUE(data.Load(*in)) << data.Error();
    loader_.Serve(name.c_str(), &data);
    files_.Serve(name, model.file);
    return cache_->FindOrLoad(name.c_str());
  }

  // A new instance owned by the recording owner, showing the model (none for null); its built-in
  // tracker rests on "base", the bind pose.
  CModelInstance& Make(CModelFile* file) {
    CModelInstance& instance = instances_.emplace_back();
    instance.Init(&owner_, ObjectCreateParams{});
    instance.SetModelFile(file, nullptr);
    owner_.masks.clear();
    return instance;
  }

  IEngineModel& Client() { return *client_.GetInterface(); }
  IEngineModel& Server() { return *server_.GetInterface(); }
  static uint32_t Hash(const char* name) { return GetAnimationEngine()->HashName(name); }

  IAnimationEngine* engine_ = nullptr;
  TInterfaceHolder<IEngineModel> client_{kEngineModelClientName};
  TInterfaceHolder<IEngineModel> server_{kEngineModelServerName};
  tools::MemoryAnimationLoader loader_;
  std::unique_ptr<tools::AnimationLoaderSwap> swap_;
  tools::MemoryFileMgr files_;
  std::deque<AnimationData> data_;  // outlives the cache's sets (declared before it)
  std::unique_ptr<CModelFileCache> cache_;
  CModelFile* model_ = nullptr;
  RecordingOwner owner_;
  std::deque<CModelInstance> instances_;  // released before the cache
};

inline void ExpectNear(const Vec3& actual, const Vec3& expected, const char* what, float tolerance = 2e-3f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

inline void ExpectNear(const RigidTransform& actual, const RigidTransform& expected, const char* what,
                       float tolerance = 2e-3f) {
  ExpectNear(actual.position, expected.position, what, tolerance);
  // q and -q are the same rotation.
  const Quaternion& a = actual.rotation;
  const Quaternion& e = expected.rotation;
  const float dot = a.x * e.x + a.y * e.y + a.z * e.z + a.w * e.w;
  EXPECT_NEAR(std::fabs(dot), 1.0f, tolerance) << what;
}

}  // namespace qv::test
