#include "engine/model/instance/ModelInstance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/console/ConsoleVars.h"
#include "tests/model/instance/ModelInstanceTestSupport.h"
#include "tests/model/instance/TrackerTestModel.h"

namespace qv::test {
namespace {

std::vector<uint32_t> IdsOf(const CModelInstance& instance) {
  std::vector<uint32_t> ids;
  for (const AnimationTracker& tracker : instance.Trackers()) ids.push_back(tracker.TrackerId());
  return ids;
}

// A tracker of the id playing the clip from its start (as the engine model interface starts one).
AnimationTracker* Play(CModelInstance& instance, uint32_t id, uint32_t clip) {
  AnimationTracker* tracker = instance.AddTracker(id);
  EXPECT_NE(tracker, nullptr);
  EXPECT_EQ(instance.SetTrackerAnimation(id, clip, false), 0);
  tracker->SetPlaying(true);
  return tracker;
}

using ModelInstanceTrackers = ModelInstanceFixture;

TEST_F(ModelInstanceTrackers, TheListKeepsTheBuiltInTrackerFirstAndTheRestInAscendingIds) {
  struct Case {
    std::vector<uint32_t> added;
    std::vector<uint32_t> order;
  };
  const Case cases[] = {
      {{7, 3}, {255, 3, 7}},
      {{3, 7}, {255, 3, 7}},
      {{9, 1, 5, 1}, {255, 1, 5, 9}},  // an id added again is the same tracker
      {{0x107}, {255, 7}},              // the low 8 bits are the id
  };
  CModelFile* file = Load("chain.mdl");
  for (const Case& c : cases) {
    CModelInstance& instance = Attach(file);
    for (uint32_t id : c.added) ASSERT_NE(instance.AddTracker(id), nullptr);
    EXPECT_EQ(IdsOf(instance), c.order);
    EXPECT_EQ(instance.GetTrackerCount(), c.order.size());
    EXPECT_EQ(instance.AddTracker(c.order.back()), instance.FindTracker(c.order.back()));
  }
}

// Pose jobs and the pre-update walk carry 32 trackers; the instance itself never holds more, even
// for a caller that skips the interface's limit.
TEST_F(ModelInstanceTrackers, TheInstanceHoldsAtMost32TrackersWithTheBuiltInOne) {
  CModelInstance& instance = Attach(Load("chain.mdl"));
  for (uint32_t id = 0; id < 31; ++id) ASSERT_NE(instance.AddTracker(id), nullptr) << id;
  EXPECT_EQ(instance.GetTrackerCount(), 32u);
  EXPECT_EQ(instance.AddTracker(40), nullptr);
  EXPECT_EQ(instance.AddTracker(30), instance.FindTracker(30));  // an existing id is still answered
  EXPECT_EQ(instance.GetTrackerCount(), 32u);
}

TEST_F(ModelInstanceTrackers, ExpiredTrackersGoUnlessLocalOnlyAndTheBuiltInOneStays) {
  CModelInstance& instance = Attach(Load("chain.mdl"));
  const size_t out = AnimationTrackersOut();
  instance.AddTracker(1)->SetExpired(true);  // 0x04: removed
  AnimationTracker* kept = instance.AddTracker(2);
  kept->SetExpired(true);
  kept->SetLocalOnly(true);  // 0x44: kept
  instance.AddTracker(3);
  instance.BuiltInTracker().SetExpired(true);
  instance.RemoveExpiredTrackers();
  EXPECT_EQ(IdsOf(instance), (std::vector<uint32_t>{255, 2, 3}));
  EXPECT_EQ(AnimationTrackersOut(), out + 2);
  EXPECT_TRUE(instance.NodeCache().IsStale());
}

TEST_F(ModelInstanceTrackers, TheMainTrackerGetsBits88AddedAndTheOthersLoseTheMainBit) {
  CModelInstance& instance = Attach(Load("chain.mdl"));
  AnimationTracker* first = Play(instance, 1, Hash("walk"));
  AnimationTracker* second = instance.AddTracker(2);
  ASSERT_TRUE(instance.SetMainTracker(2));
  ASSERT_TRUE(instance.SetMainTracker(1));
  EXPECT_EQ(first->Flags() & 0x8B, 0x8B) << "playing and looping stay";
  EXPECT_EQ(second->Flags() & 0x08, 0);
  EXPECT_FALSE(instance.SetMainTracker(9));
  EXPECT_EQ(first->Flags() & 0x08, 0);
  EXPECT_EQ(instance.SetTrackerAnimation(9, Hash("walk"), false), 1);
  EXPECT_EQ(instance.SetTrackerAnimation(1, Hash("missing"), false), 1);
}

// A tracker that plays nothing has nothing to cross-fade from: a clip given to it with a cross-fade
// starts at once, and evaluating the pose on the way finds every clip it names (the library's
// engine prints a line for each clip it cannot find). "lean" asks for a fade of a second.
TEST_F(ModelInstanceTrackers, AClipCrossFadedIntoATrackerWithoutOneStartsAtOnce) {
  CModelInstance& instance = Attach(Load("walker.mdl", TrackerModel()));
  AnimationTracker* layer = instance.AddTracker(3);
  ASSERT_NE(layer, nullptr);
  ASSERT_EQ(layer->Cursor().animationId, 0u) << "a new tracker plays nothing";
  layer->SetBoneMask(0);  // "upper": arm and hand
  layer->SetPlaying(true);
  ASSERT_EQ(instance.SetTrackerAnimation(3, Hash("lean"), true), 0);
  EXPECT_EQ(layer->TransitionTime(), AnimationTracker::kNoTransition);
  EXPECT_NE(layer->Flags() & AnimationTracker::kStartedWithoutFade, 0);

  testing::internal::CaptureStdout();
  ScaledTransform hand;
  for (int frame = 0; frame < 5; ++frame) {
    instance.PreUpdate(50, nullptr);
    instance.Update(50);
    ASSERT_TRUE(instance.GetBoneTransform(2, hand, false));
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(layer->Time(), 250u);
  ExpectSameTurn(hand.rotation, TurnAbout({1, 0, 0}, 0.8f), "lean's second key, unblended");

  // A tracker that plays a clip still fades from it.
  ASSERT_EQ(instance.SetTrackerAnimation(3, Hash("wave"), true), 0);
  EXPECT_EQ(layer->TransitionTime(), 0);
  EXPECT_EQ(layer->Cursor().previousAnimationId, instance.GetAnimationId(Hash("lean")));
}

TEST_F(ModelInstanceTrackers, DetachReturnsEveryTrackerButTheBuiltInOne) {
  CModelFile* file = Load("chain.mdl");
  const size_t out = AnimationTrackersOut();
  const uint32_t references = file->RefCount();
  {
    CModelInstance instance;
    instance.SetModelFile(file, nullptr);
    instance.AddTracker(4);
    instance.AddTracker(5);
    EXPECT_EQ(instance.DetachModelFile(), file);
    EXPECT_EQ(IdsOf(instance), std::vector<uint32_t>{255});
    EXPECT_EQ(AnimationTrackersOut(), out);
    instance.SetModelFile(file, nullptr);
    instance.AddTracker(6);
  }
  EXPECT_EQ(AnimationTrackersOut(), out);
  EXPECT_EQ(file->RefCount(), references);
}

// "Anim.PreUpdate" decides whether trackers advance and root motion accumulates for an instance
// the physics does not drive.
TEST_F(ModelInstanceTrackers, PreUpdateAndUpdateFollowTheConsoleVariable) {
  struct Case {
    bool preUpdate;
    uint32_t time;     // of the main tracker after 40 ms
    float rootMotionZ;  // accumulated by Update
  };
  const Case cases[] = {{true, 40, 4.0f}, {false, 0, 0.0f}};
  CModelFile* file = Load("chain.mdl");
  for (const Case& c : cases) {
    BoolVarScope scope(AnimPreUpdateVar(), c.preUpdate);
    CModelInstance& instance = Attach(file);
    Play(instance, 1, Hash("walk"));
    ASSERT_TRUE(instance.SetMainTracker(1));
    instance.PreUpdate(40, nullptr);
    instance.Update(40);
    EXPECT_EQ(instance.FindTracker(1)->Time(), c.time);
    EXPECT_EQ(instance.TrackersChanged(), c.preUpdate);
    ExpectNear(instance.GetRootMotion().position, {0, 0, c.rootMotionZ}, 0.06f);
  }
}

TEST_F(ModelInstanceTrackers, KeyStringsReachTheSideCallbackWithTheInstance) {
  CModelInstance& instance = Attach(Load("chain.mdl"));
  Play(instance, 1, Hash("walk"));
  static std::vector<std::pair<CModelInstance*, std::string>> heard;
  heard.clear();
  instance.PreUpdate(150, [](CModelInstance* who, const char* text) { heard.emplace_back(who, text); });
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].first, &instance);
  EXPECT_EQ(heard[0].second, "step");
}

TEST_F(ModelInstanceTrackers, AKeyStringCallbackMayRemoveTrackersDuringThePreUpdate) {
  CModelInstance& instance = Attach(Load("chain.mdl"));
  for (uint32_t id : {1u, 2u}) Play(instance, id, Hash("walk"));
  instance.PreUpdate(150, [](CModelInstance* who, const char*) {
    who->RemoveTracker(1);
    who->RemoveTracker(2);
  });
  EXPECT_EQ(IdsOf(instance), std::vector<uint32_t>{255});
}

// The tracker that reports a key string is still running its own update (or seek) when the
// callback removes it: its storage must not go back to the pool (and to the next tracker added)
// before that update ends. Rows: each way of removing it, from a pre-update and from a seek. A
// tracker added in the callback takes freed storage first, so a write the finishing update makes
// lands in it.
TEST_F(ModelInstanceTrackers, AKeyStringCallbackMayRemoveTheTrackerReportingIt) {
  using Removal = void (*)(CModelInstance*);
  struct Removing {
    const char* what;
    Removal remove;
  };
  const Removing removals[] = {
      {"RemoveTracker", [](CModelInstance* who) { who->RemoveTracker(1); }},
      {"RemoveExpiredTrackers",
       [](CModelInstance* who) {
         who->FindTracker(1)->SetExpired(true);
         who->RemoveExpiredTrackers();
       }},
      {"DetachModelFile", [](CModelInstance* who) { who->DetachModelFile(); }},
  };
  static Removal removal;
  const ModelKeyStringCallback callback = [](CModelInstance* who, const char*) {
    removal(who);
    AnimationTracker* added = who->AddTracker(7);
    ASSERT_NE(added, nullptr);
    who->SetTrackerAnimation(7, Hash("walk"), false);
    added->SetPlaying(true);
  };
  CModelFile* file = Load("chain.mdl");
  for (const bool seek : {false, true}) {
    for (const Removing& r : removals) {
      SCOPED_TRACE(std::string(r.what) + (seek ? " in a seek" : " in a pre-update"));
      CModelInstance& instance = Attach(file);
      Play(instance, 1, Hash("walk"));
      removal = r.remove;
      if (seek) {
        instance.SeekTracker(150, 1, callback);
      } else {
        instance.PreUpdate(150, callback);
      }
      AnimationTracker* added = instance.FindTracker(7);
      ASSERT_NE(added, nullptr);
      EXPECT_EQ(instance.FindTracker(1), nullptr);
      EXPECT_EQ(added->Time(), 0u);
      EXPECT_FALSE(added->IsLocked());
    }
  }
  // Every tracker goes back to the pool with its instance.
  instances_.clear();
  EXPECT_EQ(AnimationTrackersOut(), 0u);
}

}  // namespace
}  // namespace qv::test
