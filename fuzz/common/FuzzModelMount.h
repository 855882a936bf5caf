// The engine's fallback model for fuzz targets whose inputs make model instances. Object set-up
// binds "internal\engine\default.mdl" to a model instance whose record names no model or one that
// cannot be loaded, and refuses the object when even that fails: without it no model instance is
// ever made, and nothing of its trackers is reached. MountFuzzModels writes that model (and its
// key data beside it) into a private temporary folder, mounts the folder on the process's file
// manager and installs the resource layer's key-data loader, once per process.
//
// The model: "root", "arm" above it and "hand" above that; clips "walk" (the root moving, a key
// string at 400 ms), "wave" (the arm turning), "lean" (the hand turning, cross-faded over a
// second), "base" (the bind pose) and "open" and "roll" (the bind pose again, under the names the
// client's model tests play); one bone mask "upper" (arm and hand). Tracker records name clips by
// the engine's name hash of these names, which seeds carry. The same model is also written as
// "walker.mdl" (the name world-save seeds give their model instances).
//
// Link qv_tools_model, qv_tools_anim and qv_animation_resource.
#pragma once

#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/animation/resource/AnimResource.h"
#include "engine/core/platform/Platform.h"
#include "engine/model/instance/ModelInstance.h"
#include "engine/resource/files/FileMgr.h"
#include "fuzz/common/FuzzCheck.h"
#include "tools/anim/AnimationWriter.h"
#include "tools/model/ModelWriter.h"

namespace qv::fuzz {

inline tools::ModelFileDesc FuzzModelDescription() {
  tools::ModelFileDesc desc;
  desc.animation.skeleton.bones = {tools::Bone("root", -1),
                                   tools::Bone("arm", 0, RigidTransform({0, 1, 0}, {})),
                                   tools::Bone("hand", 1, RigidTransform({0, 2, 0}, {}))};
  const auto turn = [](float x, float z, float radians) {
    const float s = std::sin(radians / 2.0f);
    return tools::QuantiseRotation6(Quaternion{x * s, 0.0f, z * s, std::cos(radians / 2.0f)});
  };
  tools::AnimationClipDesc walk;
  walk.name = "walk";
  walk.channels.resize(3);
  walk.channels[0].position.form = tools::KeyChannelForm::kAnimated6;
  tools::AnimationClipDesc wave;
  wave.name = "wave";
  wave.channels.resize(3);
  wave.channels[1].rotation.form = tools::KeyChannelForm::kAnimated6;
  for (uint32_t k = 0; k <= 4; ++k) {
    walk.keys.push_back({200 * k, k == 2 ? "step" : ""});
    walk.channels[0].position.q6.push_back(tools::QuantisePosition6({0, 0, 2.5f * static_cast<float>(k)}));
    wave.keys.push_back({150 * k, ""});
    wave.channels[1].rotation.q6.push_back(turn(0, 1, 0.3f * static_cast<float>(k)));
  }
  tools::AnimationClipDesc lean;
  lean.name = "lean";
  lean.transitionLength = 1000;
  lean.channels.resize(3);
  lean.channels[2].rotation.form = tools::KeyChannelForm::kAnimated6;
  for (uint32_t k = 0; k < 3; ++k) {
    lean.keys.push_back({250 * k, ""});
    lean.channels[2].rotation.q6.push_back(turn(1, 0, k == 1 ? 0.8f : k == 2 ? -0.4f : 0.0f));
  }
  tools::AnimationClipDesc base;
  base.name = "base";
  base.extent = {1, 2, 3};
  base.keys = {{0, ""}, {100, ""}};
  base.channels.resize(3);
  tools::AnimationClipDesc open = base;
  open.name = "open";
  tools::AnimationClipDesc roll = base;
  roll.name = "roll";
  desc.animation.clips = {walk, wave, lean, base, open, roll};
  tools::BoneMaskDesc upper;
  upper.name = "upper";
  upper.values = {0.0f, 1.0f, 1.0f};
  desc.animation.masks = {upper};
  return desc;
}

inline void MountFuzzModels() {
  static const bool mounted = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-fuzz-models-XXXXXX").string();
    Check(mkdtemp(pattern.data()) != nullptr);
    const std::filesystem::path folder = std::filesystem::canonical(pattern);
    std::filesystem::create_directories(folder / "internal" / "engine");
    const tools::ModelFileDesc desc = FuzzModelDescription();
    std::string why;
    const tools::ModelFileBytes model = tools::WriteModelFile(desc, &why);
    const tools::AnimationFileBytes keys = tools::WriteAnimationFile(desc.animation, &why);
    Check(!model.file.empty() && !keys.file.empty());
    const auto write = [&](const std::filesystem::path& name, const std::vector<uint8_t>& bytes) {
      std::ofstream out(folder / name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      Check(out.good());
    };
    for (const char* stem : {"internal/engine/default", "walker"}) {
      write(std::string(stem) + ".mdl", model.file);
      write(std::string(stem) + ".anim", keys.file);
    }
    std::string engineForm = folder.string();
    for (char& c : engineForm) {
      if (c == '/') c = '\\';
    }
    InvalidatePathCache();
    Check(GetFileMgr().Mount(engineForm.c_str()) != nullptr);
    InstallAnimLoader();
    // The folder goes when the process ends.
    static const struct Remover {
      std::filesystem::path path;
      ~Remover() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
      }
    } remover{folder};
    return true;
  }();
  (void)mounted;
}

// What a model instance made from outside input must still be: at most 32 trackers, the main one
// first, finite rates and weights, and a pose that evaluates. The caller provides the side (a
// server-side scope on the server).
inline void CheckModelInstance(CModelInstance& instance) {
  Check(instance.GetTrackerCount() <= kMaxModelTrackers);
  const AnimationTracker* first = instance.Trackers().First();
  Check(first != nullptr && first->TrackerId() == AnimationTracker::kBaseTrackerId);
  for (const AnimationTracker& tracker : instance.Trackers()) {
    Check(std::isfinite(tracker.Rate()) && std::isfinite(tracker.Weight()));
  }
  ScaledTransform bone;
  for (uint32_t i = 0; i < instance.GetBoneCount(); ++i) instance.GetBoneTransform(i, bone, false);
}

}  // namespace qv::fuzz
