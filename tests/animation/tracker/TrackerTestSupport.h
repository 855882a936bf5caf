// The tracker tests' fixture: a real animation set in the process's animation engine with a few
// synthetic animations, and a listener that records the key strings it is told.
//
// Animations (key times in ms, key strings in brackets):
//   Walk   0 [heel], 100, 250 [toe], 400 [end]
//   Wave   0, 200 [wave]            cross-fade length 50
//   Single 30                        one key
//   Blink  0, 1                      a tiny clip
//   Base   0, 10                     what InitWorldPhysics falls back to
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/data/AnimationInfo.h"
#include "engine/animation/data/BoneMask.h"
#include "engine/animation/engine/AnimationEngine.h"
#include "engine/animation/engine/AnimationSet.h"
#include "engine/animation/tracker/AnimationTracker.h"
#include "engine/core/string/NameHash.h"

namespace qv::test {

inline uint32_t Key(uint32_t time, uint32_t keyString = kNoKeyString) { return keyString << 24 | time; }

class KeyStringLog : public AnimationKeyListener {
 public:
  void OnKeyString(uint8_t trackerId, const char* keyString) override {
    strings.emplace_back(keyString);
    ids.push_back(trackerId);
  }
  std::vector<std::string> strings;
  std::vector<uint8_t> ids;
};

class TrackerFixture : public ::testing::Test {
 protected:
  static constexpr const char* kSetName = "TrackerRig";

  void SetUp() override {
    engine_ = GetAnimationEngine();
    ASSERT_NE(engine_, nullptr);
    set_ = engine_->CreateAnimationSet(kSetName);
    ASSERT_NE(set_, nullptr);
    masks_[0].nameHash = ComputeNameHash("Arms");
    masks_[1].nameHash = ComputeNameHash("Legs");
    ASSERT_TRUE(set_->SetMasks(masks_, 2));
    Add("Walk", {Key(0, 0), Key(100), Key(250, 1), Key(400, 2)}, 0);
    Add("Wave", {Key(0), Key(200, 3)}, 50);
    Add("Single", {Key(30)}, 0);
    Add("Blink", {Key(0), Key(1)}, 0);
    Add("Base", {Key(0), Key(10)}, 0);
    set_->Rebuild();
  }
  void TearDown() override {
    if (set_ != nullptr && !engine_->DeleteAnimationSet(set_->Handle())) delete set_;  // unregistered by the test
  }

  uint32_t Id(const char* animation) const { return set_->GetAnimationId(ComputeNameHash(animation)); }
  // A tracker bound to the set, playing the animation from its start.
  std::unique_ptr<AnimationTracker> Play(const char* animation, bool looping) const {
    auto tracker = std::make_unique<AnimationTracker>(set_->Handle(), ComputeNameHash(animation));
    tracker->SetLooping(looping);
    return tracker;
  }

  IAnimationEngine* engine_ = nullptr;
  AnimationSet* set_ = nullptr;

 private:
  void Add(const char* name, std::vector<uint32_t> keys, uint16_t transitionLength) {
    std::vector<uint32_t>& stored = keys_.emplace_back(std::move(keys));
    AnimationInfo& info = infos_.emplace_back();
    info.name = name;
    info.nameHash = ComputeNameHash(name);
    info.keys = stored.data();
    info.keyCount = static_cast<uint32_t>(stored.size());
    info.keyStrings = kKeyStrings;
    info.transitionLength = transitionLength;
    ASSERT_TRUE(set_->AddAnimation(info));
  }

  static constexpr const char* kKeyStrings[] = {"heel", "toe", "end", "wave"};
  BoneMaskRecord masks_[2];
  std::deque<std::vector<uint32_t>> keys_;
  std::deque<AnimationInfo> infos_;
};

}  // namespace qv::test
