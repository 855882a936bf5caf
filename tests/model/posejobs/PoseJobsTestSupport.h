// The pose-blend engines' test world: models written with the model writer (a random bone tree,
// masks of every stored kind, a "base" clip), property-track data written with the data writer
// (clips whose tracks move the bones' "Pos" and "Rotation"), accepted by the engine animation
// interface and imported into the model's set, so that trackers of the model play the clips
// through their plans.
//
// Stored mask values and the entries they give: 0 → {6, 0}, 2.0 → {1, 1} additive, 3.0 → {56, 1},
// 3.2 → {48, 1}, 1.0 → {36, 1}, any other v → {4, v}.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/animation/engine/AnimationEngine.h"
#include "engine/animation/engine/AnimationSet.h"
#include "engine/animation/engineanim/EngineAnimationImpl.h"
#include "engine/animation/skeleton/Skeleton.h"
#include "engine/animation/tracker/AnimationTracker.h"
#include "engine/core/memory/EngineMemory.h"
#include "tests/model/instance/ModelInstanceTestSupport.h"
#include "tools/anix/AnixWriter.h"

namespace qv::test {

inline constexpr float kStoredMaskValues[] = {0.0f, 2.0f, 3.0f, 3.2f, 1.0f, 0.3f, 0.75f};

inline Quaternion RandomRotation(std::mt19937& rng) {
  std::normal_distribution<float> n(0.0f, 1.0f);
  Quaternion q{n(rng), n(rng), n(rng), n(rng)};
  const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return Quaternion{q.x / length, q.y / length, q.z / length, q.w / length};
}

inline Vec3 RandomVector(std::mt19937& rng, float range) {
  std::uniform_real_distribution<float> u(-range, range);
  return Vec3{u(rng), u(rng), u(rng)};
}

inline std::string BoneName(uint32_t i) { return "b" + std::to_string(i); }

// A tree of `bones` bones (each one's parent an earlier bone), `masks` random masks.
inline tools::ModelFileDesc PoseModel(uint32_t bones, uint32_t masks, uint32_t seed) {
  std::mt19937 rng(seed);
  tools::ModelFileDesc desc;
  auto& skeleton = desc.animation.skeleton;
  for (uint32_t i = 0; i < bones; ++i) {
    const int parent = i == 0 ? -1 : static_cast<int>(std::uniform_int_distribution<uint32_t>(0, i - 1)(rng));
    skeleton.bones.push_back(tools::Bone(BoneName(i), parent, RigidTransform(RandomVector(rng, 2.0f), RandomRotation(rng))));
  }
  std::uniform_int_distribution<size_t> pick(0, std::size(kStoredMaskValues) - 1);
  for (uint32_t m = 0; m < masks; ++m) {
    tools::BoneMaskDesc mask;
    mask.name = "mask" + std::to_string(m);
    for (uint32_t i = 0; i < bones; ++i) mask.values.push_back(kStoredMaskValues[pick(rng)]);
    desc.animation.masks.push_back(mask);
  }
  tools::AnimationClipDesc base;
  base.name = "base";
  base.keys = {{0, ""}, {100, ""}};
  base.channels.resize(bones);
  desc.animation.clips = {base};
  return desc;
}

// Clips "clip0".. of `clips`, keyed at 0 and 1000 ms: every bone has a "Pos" (UAVT) and a
// "Rotation" (UAQT) track, except that the last clip leaves every third bone out.
inline tools::AnixFileDesc PoseClips(uint32_t dataSetId, uint32_t bones, uint32_t clips, uint32_t seed) {
  std::mt19937 rng(seed);
  tools::AnixFileDesc desc;
  desc.dataSetId = dataSetId;
  tools::AnimationFileDesc set;
  set.skeleton.bones = {tools::Bone("poses", -1)};
  set.setName = "poses";
  for (uint32_t c = 0; c < clips; ++c) {
    tools::AnixClipDesc clip;
    clip.name = "clip" + std::to_string(c);
    tools::AnixChunkDesc chunk;
    chunk.start = 0;
    chunk.end = 1000;
    for (uint32_t b = 0; b < bones; ++b) {
      if (c + 1 == clips && clips > 1 && b % 3 == 2) continue;
      clip.stream.tracks.push_back({BoneName(b), {{"Pos", "UAVT"}, {"Rotation", "UAQT"}}});
      chunk.slotData.push_back(tools::EncodeKeyedVectors({0, 1000}, {RandomVector(rng, 3.0f), RandomVector(rng, 3.0f)}));
      chunk.slotData.push_back(tools::EncodeKeyedQuats({0, 1000}, {RandomRotation(rng), RandomRotation(rng)}));
    }
    clip.stream.chunks = {chunk};
    desc.clips.push_back(clip);
    tools::AnimationClipDesc keys;
    keys.name = clip.name;
    keys.keys = {{0, ""}, {1000, ""}};
    set.clips.push_back(keys);
  }
  desc.embeddedSet = set;
  return desc;
}

// A model with its clips imported: the instance fixture's world plus the engine's pose engines.
class PoseJobsFixture : public ModelInstanceFixture {
 protected:
  void TearDown() override {
    GetAnimationEngine()->SelectJobEngine("Default");
    trackers_.clear();
    ModelInstanceFixture::TearDown();
    for (const auto& [entry, generation] : accepted_) GetEngineAnimationImpl().Table().ReleaseAccepted(entry, generation);
    accepted_.clear();
  }

  // Loads a model of the description under the name and imports `clips` clips into its set.
  CModelFile* LoadPosed(const std::string& name, const tools::ModelFileDesc& desc, uint32_t clips, uint32_t seed) {
    GetEngineAnimationImpl().RegisterJobEngines();
    CModelFile* file = Load(name, desc);
    if (file == nullptr) return nullptr;
    const uint32_t dataSetId = 0x50000000u + seed;
    std::string why;
    const std::vector<uint8_t> bytes =
        tools::WriteAnixFile(PoseClips(dataSetId, static_cast<uint32_t>(desc.animation.skeleton.bones.size()), clips, seed), &why);
    EXPECT_FALSE(bytes.empty()) << why;
    auto* block = static_cast<uint8_t*>(MemAlloc(bytes.size()));
    std::memcpy(block, bytes.data(), bytes.size());
    CAnimationData* entry = GetEngineAnimationImpl().Table().Accept(block, static_cast<uint32_t>(bytes.size()));
    EXPECT_NE(entry, nullptr);
    if (entry != nullptr) accepted_.emplace_back(entry, entry->Generation());
    set_ = engine_->GetAnimationSet(file->AnimationSetHandle());
    EXPECT_NE(set_, nullptr);
    if (set_ != nullptr) {
      EXPECT_TRUE(set_->ImportEngineAnimation(dataSetId));
      dataSetId_ = dataSetId;
    }
    return file;
  }

  // A tracker of the loaded set playing the clip at the time.
  AnimationTracker& Tracker(const char* clip, uint32_t ms, float weight = 1.0f, int32_t mask = -1) {
    auto& tracker = trackers_.emplace_back(std::make_unique<AnimationTracker>());
    tracker->InitFromSet(set_->Handle(), Hash(clip));
    tracker->SetTime(ms);
    tracker->SetWeight(weight);
    tracker->SetBoneMask(mask);
    return *tracker;
  }

  AnimationSet* set_ = nullptr;
  uint32_t dataSetId_ = 0;
  // Each accepted entry with the generation its accept left, which its release names.
  std::vector<std::pair<CAnimationData*, uint32_t>> accepted_;
  std::vector<std::unique_ptr<AnimationTracker>> trackers_;
};

inline float MaxDifference(const RigidTransform* a, const RigidTransform* b, uint32_t count) {
  float worst = 0.0f;
  for (uint32_t i = 0; i < count; ++i) {
    const float d[] = {a[i].position.x - b[i].position.x, a[i].position.y - b[i].position.y,
                       a[i].position.z - b[i].position.z, a[i].rotation.x - b[i].rotation.x,
                       a[i].rotation.y - b[i].rotation.y, a[i].rotation.z - b[i].rotation.z,
                       a[i].rotation.w - b[i].rotation.w};
    for (float v : d) worst = std::max(worst, std::fabs(v));
  }
  return worst;
}

}  // namespace qv::test
