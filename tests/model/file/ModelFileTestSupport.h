// The model tests' world: an animation engine of their own (with a loader, which sets need), an
// in-memory file manager, and a cache over both. The cache goes first on tear-down, then every
// set must be gone.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/animation/engine/AnimationEngineImpl.h"
#include "engine/model/file/ModelFileCache.h"
#include "tools/anim/loader/MemoryAnimationLoader.h"
#include "tools/model/ModelWriter.h"
#include "tools/model/files/MemoryFileMgr.h"

namespace qv::test {

class ModelFileFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_.SetLoader(&loader_);
    cache_ = std::make_unique<CModelFileCache>(&files_, &engine_);
  }
  void TearDown() override {
    cache_.reset();
    EXPECT_EQ(engine_.GetSetCount(), 0u) << "a model file left its animation set behind";
    engine_.SetLoader(nullptr);
  }

  // Writes the description and serves it under the name; the bytes written.
  std::vector<uint8_t> Serve(const std::string& name, const tools::ModelFileDesc& desc) {
    std::string why;
    tools::ModelFileBytes bytes = tools::WriteModelFile(desc, &why);
    EXPECT_FALSE(bytes.file.empty()) << why;
    files_.Serve(name, bytes.file);
    return bytes.file;
  }

  AnimationEngineImpl engine_;
  tools::MemoryAnimationLoader loader_;
  tools::MemoryFileMgr files_;
  std::unique_ptr<CModelFileCache> cache_;
};

// A one-bone model (bone named `bone`) without extension section, naming the children given.
inline tools::ModelFileDesc TinyModel(const std::string& bone, std::vector<std::string> children = {}) {
  tools::ModelFileDesc desc;
  desc.animation.skeleton.bones = {tools::Bone(bone, -1)};
  tools::AnimationClipDesc clip;
  clip.name = bone + "_idle";
  clip.keys = {{0, ""}, {100, ""}};
  clip.channels.resize(1);
  desc.animation.clips.push_back(clip);
  desc.extension = false;
  desc.children = std::move(children);
  return desc;
}

}  // namespace qv::test
