// The model-instance tests' world: the process's animation engine with an in-memory animation
// loader, an in-memory file manager and a model cache over both. A model is written by the model
// writer; the key data its set plays is the animation file written from the same description,
// served to the set under the model's name, as the resource loader serves a model's ".anim".
//
// The chain model: bones root (origin), arm (bind (0, 1, 0), child of root), hand (bind (0, 2, 0),
// child of arm), a socket "tip" on hand at (1, 0, 0) with scale 2, and clips
//   "turn": arm turned 90 degrees about +Z at both keys (0, 100 ms);
//   "walk": root moving from (0, 0, 0) at 0 ms to (0, 0, 10) at 100 ms;
//   "base": nothing animated (the bind pose), keys 0 and 100 ms; the built-in tracker's clip until
//   it is given another.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <string>

#include "engine/animation/data/AnimationData.h"
#include "engine/animation/engine/AnimationEngine.h"
#include "engine/core/stream/Stream.h"
#include "engine/model/file/ModelFileCache.h"
#include "engine/model/instance/ModelInstance.h"
#include "tools/anim/loader/AnimationLoaderSwap.h"
#include "tools/anim/loader/MemoryAnimationLoader.h"
#include "tools/model/ModelWriter.h"
#include "tools/model/files/MemoryFileMgr.h"

namespace qv::test {

inline constexpr float kHalfSqrt2 = 0.70710678f;

inline tools::ModelFileDesc ChainModel() {
  tools::ModelFileDesc desc;
  auto& skeleton = desc.animation.skeleton;
  skeleton.bones = {tools::Bone("root", -1), tools::Bone("arm", 0, RigidTransform({0, 1, 0}, {})),
                    tools::Bone("hand", 1, RigidTransform({0, 2, 0}, {}))};
  skeleton.sockets = {tools::Socket("tip", 2, ScaledTransform({1, 0, 0}, {}, 2.0f))};

  tools::AnimationClipDesc turn;
  turn.name = "turn";
  turn.keys = {{0, ""}, {100, ""}};
  turn.channels.resize(3);
  turn.channels[1].rotation.form = tools::KeyChannelForm::kConstant6;
  turn.channels[1].rotation.q6 = {tools::QuantiseRotation6(Quaternion{0, 0, kHalfSqrt2, kHalfSqrt2})};

  tools::AnimationClipDesc walk;
  walk.name = "walk";
  walk.keys = {{0, ""}, {100, "step"}};
  walk.channels.resize(3);
  walk.channels[0].position.form = tools::KeyChannelForm::kAnimated6;
  walk.channels[0].position.q6 = {tools::QuantisePosition6({0, 0, 0}), tools::QuantisePosition6({0, 0, 10})};

  tools::AnimationClipDesc base;
  base.name = "base";
  base.extent = {1, 2, 3};
  base.keys = {{0, ""}, {100, ""}};
  base.channels.resize(3);

  desc.animation.clips = {turn, walk, base};
  desc.renderStringCount = 2;
  desc.pieces = {"body", "head"};
  return desc;
}

class ModelInstanceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = GetAnimationEngine();
    ASSERT_NE(engine_, nullptr);
    swap_ = std::make_unique<tools::AnimationLoaderSwap>(*engine_, &loader_);
    cache_ = std::make_unique<CModelFileCache>(&files_, engine_);
  }
  void TearDown() override {
    instances_.clear();
    cache_.reset();
    swap_.reset();
    EXPECT_EQ(loader_.OutstandingLocks(), 0);
  }

  // Writes the model and its key data under the name and loads it through the cache.
  CModelFile* Load(const std::string& name, const tools::ModelFileDesc& desc = ChainModel()) {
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
    CModelFile* file = cache_->FindOrLoad(name.c_str());
    EXPECT_NE(file, nullptr);
    return file;
  }

  // An instance showing the model, and released with it.
  CModelInstance& Attach(CModelFile* file) {
    CModelInstance& instance = instances_.emplace_back();
    instance.SetModelFile(file, nullptr);
    return instance;
  }

  uint32_t Hash(const char* name) const { return engine_->HashName(name); }

  IAnimationEngine* engine_ = nullptr;
  tools::MemoryAnimationLoader loader_;
  std::unique_ptr<tools::AnimationLoaderSwap> swap_;
  tools::MemoryFileMgr files_;
  std::deque<AnimationData> data_;  // outlives the cache's sets (declared before it)
  std::unique_ptr<CModelFileCache> cache_;
  std::deque<CModelInstance> instances_;  // released before the cache
};

inline void ExpectNear(const Vec3& actual, const Vec3& expected, float tolerance = 2e-3f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Rotations q and -q are the same turn.
inline void ExpectSameTurn(const Quaternion& actual, const Quaternion& expected, float tolerance = 2e-3f) {
  const float dot = actual.x * expected.x + actual.y * expected.y + actual.z * expected.z + actual.w * expected.w;
  EXPECT_NEAR(std::fabs(dot), 1.0f, tolerance);
}

}  // namespace qv::test
