// The game's volume counts: every frame, for the client's objects (GameObjectSpots.h), how many
// stand inside a volume of each counted type ("Pad", "Zone") and how many inside the follower set,
// the brush set of the arena's volume database that the game moves onto a moving object.
//
// Volumes come from the arena's object resource (worlds/arena.voldesc, its "ObjRes.VolumeDB"
// record), published into the client's volume brush manager with the arena world. Until then the
// manager holds none of them: the queries find nothing and every count is 0, and the follower set
// is empty; each move of the set spawns its brushes anew, so it fills once the database is there.
//
// One point query per type is made at Start and run again for each object (its shape replaced),
// so counting allocates nothing. The follower set is keyed by the arena's object resource name
// hash, the key under which the database lists its sets; the game moves it itself, as an
// object-following set would take its key from the followed object's class.
//
// Threads: main thread only (the client shell's frame).
#pragma once

#include <cstdint>
#include <string>

#include "engine/world/volume/VolumeGeometry.h"
#include "game/GameObjectSpots.h"

namespace qv {
class IVolumeBrushMgr;
class VolumeQuery;
class BrushSet;
}  // namespace qv

namespace game {

class CGameVolumes {
 public:
  static constexpr uint32_t kCountedTypes = 2;
  static constexpr const char* kTypeNames[kCountedTypes] = {"Pad", "Zone"};
  // The database id of the arena's set that follows a moving object.
  static constexpr uint32_t kFollowerSet = 2;

  CGameVolumes() = default;
  ~CGameVolumes() { Stop(); }
  CGameVolumes(const CGameVolumes&) = delete;
  CGameVolumes& operator=(const CGameVolumes&) = delete;

  // Makes the queries and the follower set (keyed by `worldKey`); a null manager leaves every
  // count at 0.
  void Start(qv::IVolumeBrushMgr* manager, uint32_t worldKey);
  // Moves the follower set onto `follow` (null: it stays where it is), then counts the objects
  // inside each type and inside the follower set.
  void Frame(const GameObjectSpots& objects, const qv::Placement* follow, uint64_t frame);
  // Gives the queries and the set back to the manager.
  void Stop();

  uint32_t InsideType(uint32_t index) const { return index < kCountedTypes ? inside_[index] : 0; }
  uint32_t InsideFollower() const { return insideFollower_; }
  // "Game: volumes: Pad P inside, Zone Z inside, follower F inside (frame N)".
  std::string ReportLine() const;

 private:
  qv::IVolumeBrushMgr* manager_ = nullptr;
  qv::VolumeQuery* queries_[kCountedTypes] = {};
  qv::BrushSet* follower_ = nullptr;
  uint32_t inside_[kCountedTypes] = {};
  uint32_t insideFollower_ = 0;
  uint64_t frame_ = 0;
};

}  // namespace game
