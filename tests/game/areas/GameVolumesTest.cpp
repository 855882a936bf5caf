// The game's volume counts over a real volume brush manager: objects inside each counted type, the
// follower set moved onto a placement (and filled once its database entries arrive), an empty
// manager counting nothing, and the set and queries handed back at Stop.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/string/NameHash.h"
#include "engine/world/volume/VolumeBrushMgr.h"
#include "engine/world/volume/VolumeTables.h"
#include "game/GameVolumes.h"

namespace game {
namespace {

constexpr uint32_t kWorldKey = qv::ComputeNameHash("worlds\\arena.objres");
const uint32_t kPad = qv::ComputeNameHash("Pad");
const uint32_t kZone = qv::ComputeNameHash("Zone");
const uint32_t kAura = qv::ComputeNameHash("Aura");

qv::Placement At(const qv::Vec3& position) {
  qv::Placement placement;
  placement.position = position;
  return placement;
}

GameObjectSpots Spots(const std::vector<qv::Vec3>& positions) {
  GameObjectSpots spots;
  for (size_t i = 0; i < positions.size(); ++i) spots.push_back(GameObjectSpot{&positions[i], positions[i]});
  return spots;
}

// A manager with the counted types and the arena's layout in small: two pads (boxes 20 wide
// standing on the ground at x = ±100) and a zone (a box 100 a side around the origin).
struct Arena {
  qv::CZTVolumeBrushMgr mgr;
  std::vector<qv::VolumeBrush*> brushes;

  Arena() {
    mgr.RegisterVolumeType("Pad");
    mgr.RegisterVolumeType("Zone");
    mgr.RegisterVolumeType("Aura");
    Box(kPad, {20, 20, 20}, {100, 0, 0}, false);
    Box(kPad, {20, 20, 20}, {-100, 0, 0}, false);
    Box(kZone, {100, 100, 100}, {0, 0, 0}, true);
  }
  ~Arena() {
    for (qv::VolumeBrush* brush : brushes) brush->Release();
    mgr.Clear();
  }
  void Box(uint32_t type, const qv::Vec3& size, const qv::Vec3& at, bool centred) {
    qv::VolumeBrush* brush = nullptr;
    mgr.CreateBoxBrush(&brush, 0, size, At(at), type, centred);
    brushes.push_back(brush);
  }
  // The follower's database entry: one aura box 20 a side around the set's origin.
  void AddFollowerEntry() {
    const uint32_t shape = qv::ShapeTable::Get().AddBox({-10, -10, -10}, {10, 10, 10});
    const uint32_t volume = mgr.CreateVolume(qv::Placement{}, kAura, shape);
    entry = qv::SetIndexEntry{kWorldKey, CGameVolumes::kFollowerSet, 1, qv::VolumeTable::Get().Find(volume)};
    mgr.AddSetIndexEntries(&entry, 1);
  }
  qv::SetIndexEntry entry;
};

TEST(GameVolumes, CountsTheObjectsInsideEachType) {
  Arena arena;
  CGameVolumes volumes;
  volumes.Start(&arena.mgr, kWorldKey);
  const struct {
    const char* what;
    std::vector<qv::Vec3> objects;
    uint32_t pads;
    uint32_t zone;
  } cases[] = {
      {"nobody", {}, 0, 0},
      {"one on each pad", {{100, 5, 0}, {-100, 5, 5}}, 2, 0},
      {"in the zone only", {{0, 0, 0}, {30, -40, 10}}, 0, 2},
      // The pads stand on the ground: just below one is outside it.
      {"under a pad", {{100, -1, 0}}, 0, 0},
      // A point on a face is outside.
      {"on a pad's face", {{110, 5, 0}}, 0, 0},
      {"everywhere", {{100, 1, 0}, {-95, 19, -9}, {0, 49, 0}, {500, 0, 0}}, 2, 1},
  };
  uint64_t frame = 0;
  for (const auto& c : cases) {
    volumes.Frame(Spots(c.objects), nullptr, ++frame);
    EXPECT_EQ(volumes.InsideType(0), c.pads) << c.what;
    EXPECT_EQ(volumes.InsideType(1), c.zone) << c.what;
    EXPECT_EQ(volumes.InsideFollower(), 0u) << c.what;
  }
  EXPECT_EQ(volumes.ReportLine(), "Game: volumes: Pad 2 inside, Zone 1 inside, follower 0 inside (frame 6)");
}

TEST(GameVolumes, TheFollowerSetGoesWhereItIsPutAndFillsOnceItsDatabaseIsThere) {
  Arena arena;
  CGameVolumes volumes;
  const uint32_t recordsBefore = arena.mgr.GetBrushRecordCount();
  // Started before the database: the set is empty and counts nothing.
  volumes.Start(&arena.mgr, kWorldKey);
  const GameObjectSpots objects = Spots({{300, 0, 300}, {305, 5, 300}, {0, 0, 0}});
  qv::Placement follow = At({300, 0, 300});
  volumes.Frame(objects, &follow, 1);
  EXPECT_EQ(volumes.InsideFollower(), 0u);

  arena.AddFollowerEntry();
  volumes.Frame(objects, &follow, 2);
  EXPECT_EQ(volumes.InsideFollower(), 2u);
  // Moved onto the origin, it holds the third object instead; moving it never piles up brushes.
  follow = At({0, 0, 0});
  volumes.Frame(objects, &follow, 3);
  EXPECT_EQ(volumes.InsideFollower(), 1u);
  EXPECT_EQ(arena.mgr.GetBrushRecordCount(), recordsBefore + 1);
  // Without a placement it stays where it was.
  volumes.Frame(objects, nullptr, 4);
  EXPECT_EQ(volumes.InsideFollower(), 1u);

  // Stop gives the set back: its brush goes.
  volumes.Stop();
  EXPECT_EQ(arena.mgr.GetBrushRecordCount(), recordsBefore);
  arena.mgr.RemoveSetIndexEntries(&arena.entry, 1);
}

TEST(GameVolumes, AnEmptyOrMissingManagerCountsNothing) {
  qv::CZTVolumeBrushMgr empty;
  qv::CZTVolumeBrushMgr* managers[] = {&empty, nullptr};
  const GameObjectSpots objects = Spots({{0, 0, 0}, {100, 5, 0}});
  for (qv::CZTVolumeBrushMgr* manager : managers) {
    CGameVolumes volumes;
    volumes.Start(manager, kWorldKey);
    qv::Placement follow = At({0, 0, 0});
    volumes.Frame(objects, &follow, 7);
    EXPECT_EQ(volumes.ReportLine(), "Game: volumes: Pad 0 inside, Zone 0 inside, follower 0 inside (frame 7)");
    volumes.Stop();
    volumes.Stop();  // twice is harmless
  }
  EXPECT_EQ(empty.GetBrushRecordCount(), 0u);
}

}  // namespace
}  // namespace game
