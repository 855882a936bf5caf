// The game's bubble over a real bubble manager: objects come in around the player and go out as
// the player or they move away, objects that vanish are dropped without counting as left, the
// per-update enter limit holds, and a moved object drifting out of its band is refreshed.
#include <gtest/gtest.h>

#include <vector>

#include "engine/world/bubble/BubbleMgrImpl.h"
#include "game/GameBubble.h"

namespace game {
namespace {

// Objects identified by their index in a fixed table, so an object keeps its identity as it moves.
struct World {
  int ids[32] = {};
  GameObjectSpots spots;
  void Put(const std::vector<std::pair<int, qv::Vec3>>& objects) {
    spots.clear();
    for (const auto& [id, position] : objects) spots.push_back(GameObjectSpot{&ids[id], position});
  }
};

struct Expected {
  uint32_t entered, left, inside;
};

void ExpectCounts(const CGameBubble& bubble, const Expected& expected, const char* step) {
  EXPECT_EQ(bubble.Counts().entered, expected.entered) << step;
  EXPECT_EQ(bubble.Counts().left, expected.left) << step;
  EXPECT_EQ(bubble.Counts().inside, expected.inside) << step;
}

TEST(GameBubble, ObjectsComeAndGoAroundThePlayer) {
  qv::CBubbleMgr manager;
  CGameBubble bubble;
  bubble.Start(&manager);
  World world;
  const float near = CGameBubble::kReach - 100.0f;
  const float far = CGameBubble::kReach + 100.0f;
  const qv::Vec3 origin{0, 0, 0};
  const qv::Vec3 away{far + 200.0f, 0, 0};
  const struct {
    const char* step;
    std::vector<std::pair<int, qv::Vec3>> objects;
    qv::Vec3 player;
    Expected counts;
  } steps[] = {
      {"two near, one far", {{0, {near, 0, 0}}, {1, {0, 0, near}}, {2, {far, 0, 0}}}, origin, {2, 0, 2}},
      // The far one walks in; one of the near ones walks out (its sphere follows it).
      {"they move", {{0, {far, 0, 0}}, {1, {0, 0, near}}, {2, {near, 0, 0}}}, origin, {3, 1, 2}},
      // Object 1 vanishes while inside: dropped, not left.
      {"one vanishes", {{0, {far, 0, 0}}, {2, {near, 0, 0}}}, origin, {3, 1, 1}},
      // The player walks past object 0, out of object 2's reach.
      {"the player moves", {{0, {far, 0, 0}}, {2, {near, 0, 0}}}, away, {4, 2, 1}},
      // A new object right at the player's feet comes in.
      {"a newcomer", {{0, {far, 0, 0}}, {2, {near, 0, 0}}, {3, away}}, away, {5, 2, 2}},
  };
  for (const auto& s : steps) {
    world.Put(s.objects);
    bubble.Frame(world.spots, s.player);
    ExpectCounts(bubble, s.counts, s.step);
  }
  EXPECT_EQ(bubble.ReportLine().rfind("Game: bubble: 5 entered, 2 left, 2 inside, ", 0), 0u) << bubble.ReportLine();
  bubble.Stop();
  // Nothing is left in the manager: the player standing there brings nothing in.
  manager.Update(nullptr, 0, nullptr, 0);
  ExpectCounts(bubble, {5, 2, 0}, "after Stop");
}

TEST(GameBubble, AtMostTheEnterLimitComesInEachUpdate) {
  qv::CBubbleMgr manager;
  CGameBubble bubble;
  bubble.Start(&manager);
  World world;
  std::vector<std::pair<int, qv::Vec3>> crowd;
  const uint32_t count = CGameBubble::kMaxEnters + 3;
  for (uint32_t i = 0; i < count; ++i) crowd.push_back({static_cast<int>(i), {20.0f + 10.0f * i, 0, 0}});
  world.Put(crowd);
  bubble.Frame(world.spots, qv::Vec3{0, 0, 0});
  ExpectCounts(bubble, {CGameBubble::kMaxEnters, 0, CGameBubble::kMaxEnters}, "first update");
  bubble.Frame(world.spots, qv::Vec3{0, 0, 0});
  ExpectCounts(bubble, {count, 0, count}, "second update");
}

TEST(GameBubble, AnObjectDriftingOutOfItsBandIsRefreshed) {
  qv::CBubbleMgr manager;
  CGameBubble bubble;
  bubble.Start(&manager);
  World world;
  const qv::Vec3 player{0, 0, 0};
  world.Put({{0, {50, 0, 0}}});
  bubble.Frame(world.spots, player);
  ASSERT_EQ(bubble.Counts().inside, 1u);
  // Within its band: nothing; beyond it: one refresh, and the new band holds it again.
  const struct {
    float x;
    uint32_t refreshed;
  } moves[] = {{50 + CGameBubble::kBandWidth - 10, 0}, {50 + CGameBubble::kBandWidth + 10, 1}, {170, 1}};
  for (const auto& m : moves) {
    world.Put({{0, {m.x, 0, 0}}});
    bubble.Frame(world.spots, player);
    EXPECT_EQ(bubble.Counts().refreshed, m.refreshed) << m.x;
    EXPECT_EQ(bubble.Counts().inside, 1u) << m.x;
  }
}

TEST(GameBubble, AMissingManagerCountsNothing) {
  CGameBubble bubble;
  bubble.Start(nullptr);
  World world;
  world.Put({{0, {0, 0, 0}}});
  bubble.Frame(world.spots, qv::Vec3{0, 0, 0});
  EXPECT_EQ(bubble.ReportLine(), "Game: bubble: 0 entered, 0 left, 0 inside, 0 refreshed");
}

}  // namespace
}  // namespace game
