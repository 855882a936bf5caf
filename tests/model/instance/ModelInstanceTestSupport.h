// The model-instance tests' world (ModelTestWorld) and their model.
//
// The chain model: bones root (origin), arm (bind (0, 1, 0), child of root), hand (bind (0, 2, 0),
// child of arm), a socket "tip" on hand at (1, 0, 0) with scale 2, and clips
//   "turn": arm turned 90 degrees about +Z at both keys (0, 100 ms);
//   "walk": root moving from (0, 0, 0) at 0 ms to (0, 0, 10) at 100 ms;
//   "base": nothing animated (the bind pose), keys 0 and 100 ms; the built-in tracker's clip until
//   it is given another.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/model/instance/ModelInstance.h"
#include "tests/model/support/ModelTestWorld.h"
#include "tools/model/ModelWriter.h"

namespace qv::test {

inline tools::ModelFileDesc ChainModel() {
  tools::ModelFileDesc desc;
  auto& skeleton = desc.animation.skeleton;
  skeleton.bones = {tools::Bone("root", -1), tools::Bone("arm", 0, RigidTransform({0, 1, 0}, {})),
                    tools::Bone("hand", 1, RigidTransform({0, 2, 0}, {}))};
  skeleton.sockets = {tools::Socket("tip", 2, ScaledTransform({1, 0, 0}, {}, 2.0f))};

  tools::AnimationClipDesc walk;
  walk.name = "walk";
  walk.keys = {{0, ""}, {100, "step"}};
  walk.channels.resize(3);
  walk.channels[0].position.form = tools::KeyChannelForm::kAnimated6;
  walk.channels[0].position.q6 = {tools::QuantisePosition6({0, 0, 0}), tools::QuantisePosition6({0, 0, 10})};

  desc.animation.clips = {ArmTurnClip(3), walk, BindPoseClip(3)};
  desc.renderStringCount = 2;
  desc.pieces = {"body", "head"};
  return desc;
}

class ModelInstanceFixture : public ModelTestWorld {
 protected:
  // Writes the model and its key data under the name and loads it through the cache.
  CModelFile* Load(const std::string& name, const tools::ModelFileDesc& desc = ChainModel()) {
    CModelFile* file = ModelTestWorld::Load(name, desc);
    EXPECT_NE(file, nullptr);
    return file;
  }

  // An instance showing the model, and released with it.
  CModelInstance& Attach(CModelFile* file) {
    CModelInstance& instance = instances_.emplace_back();
    instance.SetModelFile(file, nullptr);
    return instance;
  }
};

}  // namespace qv::test
