// The game's bubble: a category of the client's objects (GameObjectSpots.h) kept in the client's
// bubble manager around the player. Every frame each object seen for the first time is added, the
// spheres of the others follow their objects, objects no longer seen are removed, and the bubble is
// updated with the player as its one viewer. The enter and leave callbacks count what came in and
// went out; the refresh callback moves an object's distance band as it drifts.
//
// An object is eligible while the player stands within kReach of it. Objects are told apart by
// their engine object, so one removed and another made at the same address in the same frame
// look like one object that moved.
//
// The manager's callbacks carry only the object's user value (its slot here), so they reach the
// bubble through the one instance that is updating at the time. The manager has no way to drop a
// category: it stays registered for the process, and Start takes it as it finds it.
//
// Threads: main thread only (the client shell's frame).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/world/bubble/BubbleMgr.h"
#include "game/GameObjectSpots.h"

namespace game {

struct GameBubbleCounts {
  uint32_t entered = 0;
  uint32_t left = 0;        // through the leave callback
  uint32_t inside = 0;      // right now
  uint32_t refreshed = 0;
};

class CGameBubble {
 public:
  static constexpr uint32_t kCategory = 1;
  static constexpr uint32_t kBudget = 64;
  static constexpr uint32_t kMaxEnters = 8;
  static constexpr uint32_t kMaxLeaves = 8;
  static constexpr float kReach = 300.0f;
  // An object in the bubble is refreshed once it is this much farther (or nearer) than when it
  // was last given its band.
  static constexpr float kBandWidth = 100.0f;

  CGameBubble() = default;
  ~CGameBubble() { Stop(); }
  CGameBubble(const CGameBubble&) = delete;
  CGameBubble& operator=(const CGameBubble&) = delete;

  // Registers the category; a null manager leaves the counts at 0.
  void Start(qv::IBubbleMgr* manager);
  // Follows the objects (adding, moving and removing them), then updates the bubble around
  // `viewer`.
  void Frame(const GameObjectSpots& objects, const qv::Vec3& viewer);
  // Removes every object (no leave callback) and lets the manager go.
  void Stop();

  const GameBubbleCounts& Counts() const { return counts_; }
  // "Game: bubble: E entered, L left, I inside, R refreshed".
  std::string ReportLine() const;

 private:
  struct Tracked {
    const void* object = nullptr;  // null: the slot is free
    qv::BubbleHandle handle;
    uint64_t seen = 0;  // the frame pass it was last seen in
    bool inside = false;
  };

  static bool OnEnter(float distance, uint32_t slot, float* nearBand, float* farBand);
  static void OnRefresh(float distance, uint32_t slot, float* nearBand, float* farBand);
  static void OnLeave(uint32_t slot);

  void Follow(const GameObjectSpot& spot);
  void Forget(uint32_t slot);

  qv::IBubbleMgr* manager_ = nullptr;
  std::vector<Tracked> tracked_;
  std::vector<uint32_t> freeSlots_;
  std::unordered_map<const void*, uint32_t> slots_;
  uint64_t pass_ = 0;
  GameBubbleCounts counts_;
};

}  // namespace game
