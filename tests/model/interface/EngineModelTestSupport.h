// The engine model interface tests' world: the model tests' world (ModelTestWorld), an owner that
// records change notifications, and the two registered implementations reached through the
// registry.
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

#include <vector>

#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/model/instance/ModelInstance.h"
#include "engine/model/interface/EngineModel.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "tests/model/support/ModelTestWorld.h"
#include "tests/world/support/NullSideServices.h"
#include "tools/model/ModelWriter.h"

namespace qv::test {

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

  tools::AnimationClipDesc wave;
  wave.name = "wave";
  wave.delta = true;
  wave.keys = {{0, ""}, {200, ""}};
  wave.channels.resize(4);

  desc.animation.clips = {walk, ArmTurnClip(4), BindPoseClip(4), wave};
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

class EngineModelFixture : public ModelTestWorld {
 protected:
  void SetUp() override {
    ModelTestWorld::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(client_.GetInterface(), nullptr) << "IEngineModel.Client is not registered";
    ASSERT_NE(server_.GetInterface(), nullptr) << "IEngineModel.Server is not registered";
    model_ = Load("rig.mdl", RigModel());
    ASSERT_NE(model_, nullptr);
  }
  void TearDown() override {
    instances_.clear();
    ReleaseModelRef(model_);
    ModelTestWorld::TearDown();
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

  TInterfaceHolder<IEngineModel> client_{kEngineModelClientName};
  TInterfaceHolder<IEngineModel> server_{kEngineModelServerName};
  CModelFile* model_ = nullptr;
  RecordingOwner owner_;
};

}  // namespace qv::test
