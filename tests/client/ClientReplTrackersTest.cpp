// The client's application of a server's tracker list to a mirrored model instance: lists that
// cannot describe one instance are refused whole, trackers the client's model cannot play are
// left out, and resending a tracker does not restart its clip.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/client/ClientReplTrackers.h"
#include "engine/net/replication/client/ReplClientWorld.h"
#include "tests/model/instance/TrackerTestModel.h"

namespace qv::test {
namespace {

class ClientReplTrackers : public ModelInstanceFixture {
 protected:
  ReplTrackerState State(uint8_t id, const char* clip, uint32_t timeMs, bool looping = true) const {
    ReplTrackerState s;
    s.id = id;
    s.animation = Hash(clip);
    s.timeMs = timeMs;
    s.looping = looping;
    s.playing = true;
    s.blendSlot = 255;
    return s;
  }

  // What a tracker shows of itself: id, clip, time, flags, rate, weight and mask.
  static std::string Describe(const CModelInstance& instance) {
    std::string out;
    for (const AnimationTracker& t : instance.Trackers()) {
      out += std::to_string(t.TrackerId()) + ":" + std::to_string(t.AnimationHandle()) + "@" +
             std::to_string(t.Time()) + " f" + std::to_string(t.Flags()) + " r" + std::to_string(t.Rate()) +
             " w" + std::to_string(t.Weight()) + " m" + std::to_string(t.BoneMask()) + ";";
    }
    return out;
  }
};

TEST_F(ClientReplTrackers, ListsNoInstanceCanHoldAreRefusedAndChangeNothing) {
  CModelInstance& instance = Attach(Load("walker.mdl", TrackerModel()));
  const std::vector<ReplTrackerState> start = {State(255, "walk", 300), State(4, "wave", 100)};
  ASSERT_EQ(ApplyReplTrackers(instance, start.data(), 2, true), nullptr);
  const std::string before = Describe(instance);

  auto withMain = [&](std::vector<ReplTrackerState> rest) {
    rest.insert(rest.begin(), State(255, "walk", 10));
    return rest;
  };
  std::vector<ReplTrackerState> tooMany = withMain({});
  for (uint8_t id = 0; id < 32; ++id) tooMany.push_back(State(id, "wave", 0));
  ReplTrackerState nanRate = State(4, "wave", 0);
  nanRate.rate = std::numeric_limits<float>::quiet_NaN();
  ReplTrackerState infiniteWeight = State(4, "wave", 0);
  infiniteWeight.weight = std::numeric_limits<float>::infinity();

  struct Case {
    const char* what;
    std::vector<ReplTrackerState> list;
  };
  const Case cases[] = {
      {"33 trackers", tooMany},
      {"the first is not the main tracker", {State(4, "wave", 0), State(255, "walk", 0)}},
      {"the main tracker twice", withMain({State(255, "lean", 0)})},
      {"an id twice", withMain({State(7, "wave", 0), State(7, "lean", 0)})},
      {"a rate that is not a number", withMain({nanRate})},
      {"an infinite weight", withMain({infiniteWeight})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const char* refused =
        ApplyReplTrackers(instance, c.list.data(), static_cast<uint32_t>(c.list.size()), false);
    ASSERT_NE(refused, nullptr);
    EXPECT_NE(std::string(refused).find("tracker list"), std::string::npos) << refused;
    EXPECT_EQ(Describe(instance), before);
  }
  // 32 trackers, the main one among them, is what an instance holds.
  tooMany.pop_back();
  EXPECT_EQ(ApplyReplTrackers(instance, tooMany.data(), static_cast<uint32_t>(tooMany.size()), false),
            nullptr);
  EXPECT_EQ(instance.GetTrackerCount(), 32u);
}

TEST_F(ClientReplTrackers, TheListAddsUpdatesAndExpiresTrackers) {
  CModelInstance& instance = Attach(Load("walker.mdl", TrackerModel()));
  ASSERT_EQ(instance.GetBoneMaskCount(), 1u);
  instance.AddTracker(9)->SetLocalOnly(true);  // the client's own: the server never lists it
  std::vector<ReplTrackerState> first = {State(255, "walk", 300), State(3, "wave", 200),
                                         State(5, "lean", 100)};
  ASSERT_EQ(ApplyReplTrackers(instance, first.data(), 3, true), nullptr);
  ASSERT_EQ(instance.GetTrackerCount(), 4u);

  ReplTrackerState stopped = State(3, "wave", 450, false);
  stopped.playing = false;
  stopped.rate = 0.5f;
  stopped.weight = 0.25f;
  stopped.blendSlot = 0;  // the "upper" mask
  const std::vector<ReplTrackerState> second = {
      State(255, "walk", 500),
      stopped,
      State(6, "nothing-of-this-model", 0),  // not playable here: left out
      [&] {
        ReplTrackerState badMask = State(8, "lean", 0);
        badMask.blendSlot = 1;  // the set has one mask
        return badMask;
      }(),
  };
  // Tracker 5 is not listed any more: it expires.
  ASSERT_EQ(ApplyReplTrackers(instance, second.data(), static_cast<uint32_t>(second.size()), false), nullptr);

  std::vector<uint32_t> ids;
  for (const AnimationTracker& t : instance.Trackers()) {
    ids.push_back(t.TrackerId());
    EXPECT_EQ(t.Flags() & AnimationTracker::kExpired, 0) << "tracker " << int(t.TrackerId());
  }
  EXPECT_EQ(ids, (std::vector<uint32_t>{255, 3, 9}));
  AnimationTracker* main = instance.FindTracker(255);
  EXPECT_EQ(main->AnimationHandle(), Hash("walk"));
  EXPECT_EQ(main->Time(), 500u);
  EXPECT_TRUE(main->IsLooping());
  AnimationTracker* three = instance.FindTracker(3);
  EXPECT_EQ(three->Time(), 450u);
  EXPECT_FALSE(three->IsPlaying());
  EXPECT_FALSE(three->IsLooping());
  EXPECT_EQ(three->Rate(), 0.5f);
  EXPECT_EQ(three->Weight(), 0.25f);
  EXPECT_EQ(three->BoneMask(), 0);
  EXPECT_TRUE(instance.NodeCache().IsStale());

  // An empty list: the server has nothing to show, so only the main and local trackers stay.
  ASSERT_EQ(ApplyReplTrackers(instance, nullptr, 0, false), nullptr);
  EXPECT_EQ(instance.GetTrackerCount(), 2u);
  EXPECT_NE(instance.FindTracker(9), nullptr);
}

// The clip starts again (with a cross-fade when the server asks and the record is not the
// creation's) only when the tracker is new or its clip changed; a resent tracker only moves to the
// server's time, as the server's own tracker never restarted.
TEST_F(ClientReplTrackers, OnlyANewOrChangedClipStartsAgain) {
  CModelInstance& instance = Attach(Load("walker.mdl", TrackerModel()));
  struct Case {
    const char* what;
    bool initial;
    bool restartBlend;
    const char* secondClip;
    bool fadeExpected;
  };
  const Case cases[] = {
      {"resent, same clip", false, true, "wave", false},
      {"clip changed, cross-fade asked", false, true, "lean", true},
      {"clip changed, no cross-fade asked", false, false, "lean", false},
      {"clip changed in a creation record", true, true, "lean", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ReplTrackerState> list = {State(255, "walk", 0), State(2, "wave", 250)};
    list[1].restartBlend = false;
    ASSERT_EQ(ApplyReplTrackers(instance, list.data(), 2, true), nullptr);
    ASSERT_EQ(instance.FindTracker(2)->TransitionTime(), AnimationTracker::kNoTransition);
    instance.PreUpdate(100, nullptr);  // the fade would start from the pose at 350 ms

    list[1].animation = Hash(c.secondClip);
    list[1].restartBlend = c.restartBlend;
    list[1].timeMs = 380;
    ASSERT_EQ(ApplyReplTrackers(instance, list.data(), 2, c.initial), nullptr);
    const AnimationTracker* tracker = instance.FindTracker(2);
    EXPECT_EQ(tracker->AnimationHandle(), Hash(c.secondClip));
    // While the fade runs the new clip stands at its start.
    EXPECT_EQ(tracker->Time(), c.fadeExpected ? 0u : 380u);
    EXPECT_EQ(tracker->TransitionTime() != AnimationTracker::kNoTransition, c.fadeExpected);
    ASSERT_EQ(ApplyReplTrackers(instance, nullptr, 0, false), nullptr);
  }
}

}  // namespace
}  // namespace qv::test
