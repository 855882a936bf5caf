// The engine's fallback model for tests whose world objects are model instances: object set-up
// binds "internal\engine\default.mdl" to every model instance whose record names no model, and
// refuses the object when that model cannot be had. This mounts a private folder holding the
// model (and its key data beside it) on the process's file manager for the holder's lifetime.
//
// The files are written with the content tools from a description of the same shape as the
// shipped one (data/internal/engine/default.modeldesc): a root, one bone above it and a bind-pose
// clip "base". A model's animation set is made only while the animation engine has a loader for
// key data: the resource layer's is installed when there is none yet (as an engine client or
// server does at start-up). Link qv_tools_model, qv_tools_anim and qv_animation_resource.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/animation/resource/AnimResource.h"
#include "engine/model/file/ModelFileCache.h"
#include "engine/resource/files/FileMgr.h"
#include "tests/core/platform/PlatformTestSupport.h"
#include "tools/anim/AnimationDescription.h"
#include "tools/anim/AnimationWriter.h"
#include "tools/model/ModelDescription.h"
#include "tools/model/ModelWriter.h"

namespace qv::test {

inline constexpr char kTestDefaultModelDescription[] =
    "bone root - 0 0 0\n"
    "bone top root 0 10 0\n"
    "clip base\n"
    "key 0\n";

class DefaultModelMount {
 public:
  DefaultModelMount() {
    const auto noFiles = [](const std::string&, std::vector<uint8_t>&, std::string& error) {
      error = "no files";
      return false;
    };
    std::vector<uint8_t> model;
    std::vector<uint8_t> keys;
    std::string error;
    EXPECT_TRUE(tools::BuildModelFile(kTestDefaultModelDescription, noFiles, model, error)) << error;
    EXPECT_TRUE(tools::BuildAnimationFile(kTestDefaultModelDescription, noFiles, keys, error)) << error;
    folder_.WriteFile("internal/engine/default.mdl", std::string(model.begin(), model.end()));
    folder_.WriteFile("internal/engine/default.anim", std::string(keys.begin(), keys.end()));
    mount_ = GetFileMgr().Mount(folder_.Engine().c_str());
    EXPECT_NE(mount_, nullptr);
    InstallAnimLoader();
  }
  ~DefaultModelMount() { Withdraw(); }
  DefaultModelMount(const DefaultModelMount&) = delete;
  DefaultModelMount& operator=(const DefaultModelMount&) = delete;

  // The private folder (other model files may be written beside the fallback).
  const TempTestFolder& Folder() const { return folder_; }

  // Writes a model and its key data ("NAME.anim" beside "NAME.mdl") into the folder; `path` is
  // relative, with '/' separators, and ends in ".mdl".
  void WriteModel(const std::string& path, const tools::ModelFileDesc& desc) const {
    std::string why;
    const tools::ModelFileBytes model = tools::WriteModelFile(desc, &why);
    ASSERT_FALSE(model.file.empty()) << why;
    const tools::AnimationFileBytes keys = tools::WriteAnimationFile(desc.animation, &why);
    ASSERT_FALSE(keys.file.empty()) << why;
    folder_.WriteFile(path, std::string(model.file.begin(), model.file.end()));
    folder_.WriteFile(path.substr(0, path.size() - 4) + ".anim", std::string(keys.file.begin(), keys.file.end()));
  }

  // Takes the folder away, and the fallback out of the process's model cache unless an instance
  // still shows it: set-up then has no fallback to bind.
  void Withdraw() {
    if (mount_ != nullptr) GetFileMgr().Unmount(mount_);
    mount_ = nullptr;
    GetModelFileCache().PurgeUnused();
  }

 private:
  TempTestFolder folder_;
  FileMount* mount_ = nullptr;
};

}  // namespace qv::test
