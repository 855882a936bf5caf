// The world the model-instance, model-physics and engine-model tests share: the process's animation
// engine with an in-memory animation loader, an in-memory file manager and a model cache over both.
// A model is written by the model writer; the key data its set plays is the animation file written
// from the same description, served to the set under the model's name, as the resource loader
// serves a model's ".anim". Also the clips their test models have in common, a console-variable
// scope and the closeness checks.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>

#include "engine/animation/data/AnimationData.h"
#include "engine/animation/engine/AnimationEngine.h"
#include "engine/core/console/ConsoleVars.h"
#include "engine/core/stream/Stream.h"
#include "engine/model/file/ModelFileCache.h"
#include "engine/model/instance/ModelInstance.h"
#include "tools/anim/loader/AnimationLoaderSwap.h"
#include "tools/anim/loader/MemoryAnimationLoader.h"
#include "tools/model/ModelWriter.h"
#include "tools/model/files/MemoryFileMgr.h"

namespace qv::test {

inline constexpr float kHalfSqrt2 = 0.70710678f;

// "turn": bone 1 (the arm in the test models) turned 90 degrees about +Z at both keys (0, 100 ms).
inline tools::AnimationClipDesc ArmTurnClip(size_t boneCount) {
  tools::AnimationClipDesc turn;
  turn.name = "turn";
  turn.keys = {{0, ""}, {100, ""}};
  turn.channels.resize(boneCount);
  turn.channels[1].rotation.form = tools::KeyChannelForm::kConstant6;
  turn.channels[1].rotation.q6 = {tools::QuantiseRotation6(Quaternion{0, 0, kHalfSqrt2, kHalfSqrt2})};
  return turn;
}

// "base": nothing animated (the bind pose), extent (1, 2, 3), keys 0 and 100 ms.
inline tools::AnimationClipDesc BindPoseClip(size_t boneCount) {
  tools::AnimationClipDesc base;
  base.name = "base";
  base.extent = {1, 2, 3};
  base.keys = {{0, ""}, {100, ""}};
  base.channels.resize(boneCount);
  return base;
}

class ModelTestWorld : public ::testing::Test {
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

  // Writes the model and its key data under the name and loads it through the cache (one
  // reference for the caller; null when the cache refuses it).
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

  static uint32_t Hash(const char* name) { return GetAnimationEngine()->HashName(name); }

  IAnimationEngine* engine_ = nullptr;
  tools::MemoryAnimationLoader loader_;
  std::unique_ptr<tools::AnimationLoaderSwap> swap_;
  tools::MemoryFileMgr files_;
  std::deque<AnimationData> data_;  // outlives the cache's sets (declared before it)
  std::unique_ptr<CModelFileCache> cache_;
  std::deque<CModelInstance> instances_;  // released before the cache
};

// Restores a console variable when the test ends.
class BoolVarScope {
 public:
  BoolVarScope(CConsoleVarBool& var, bool value) : var_(var), old_(var.Get()) { var.Set(value); }
  ~BoolVarScope() { var_.Set(old_); }

 private:
  CConsoleVarBool& var_;
  bool old_;
};

inline void ExpectNear(const Vec3& actual, const Vec3& expected, const char* what, float tolerance = 2e-3f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

inline void ExpectNear(const Vec3& actual, const Vec3& expected, float tolerance = 2e-3f) {
  ExpectNear(actual, expected, "", tolerance);
}

// Rotations q and -q are the same turn.
inline void ExpectSameTurn(const Quaternion& actual, const Quaternion& expected, const char* what,
                           float tolerance = 2e-3f) {
  const float dot = actual.x * expected.x + actual.y * expected.y + actual.z * expected.z + actual.w * expected.w;
  EXPECT_NEAR(std::fabs(dot), 1.0f, tolerance) << what;
}

inline void ExpectSameTurn(const Quaternion& actual, const Quaternion& expected, float tolerance = 2e-3f) {
  ExpectSameTurn(actual, expected, "", tolerance);
}

inline void ExpectNear(const RigidTransform& actual, const RigidTransform& expected, const char* what,
                       float tolerance = 2e-3f) {
  ExpectNear(actual.position, expected.position, what, tolerance);
  ExpectSameTurn(actual.rotation, expected.rotation, what, tolerance);
}

}  // namespace qv::test
