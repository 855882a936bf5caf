// A bubble manager under test with callbacks that record what they were told.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <set>

#include "engine/world/bubble/BubbleMgrImpl.h"

namespace qv::test {

constexpr float kFar = std::numeric_limits<float>::max();

struct BubbleBand {
  float nearBand = 0.0f;
  float farBand = kFar;
};

// What the callbacks saw in one update, as sets of user values (the visiting order is not part
// of the contract).
struct BubbleEvents {
  std::set<uint32_t> entered, offered, refreshed, left;
};

class BubbleRecorder {
 public:
  BubbleRecorder() { current_ = this; }
  ~BubbleRecorder() { current_ = nullptr; }

  BubbleCategory Category(uint32_t id, uint32_t budget, uint32_t maxEnters, uint32_t maxLeaves) const {
    return {id, budget, maxEnters, maxLeaves, &Enter, &Refresh, &Leave};
  }

  BubbleEvents TakeEvents() { return std::exchange(events_, {}); }

  // Answer of the enter callback (default: yes) and the band it gives (default: 0..largest).
  std::function<bool(uint32_t value)> accept;
  std::map<uint32_t, BubbleBand> bands;
  // Hooks called after an event is recorded; they may call back into the manager.
  std::function<void(uint32_t value)> onEnter, onRefresh, onLeave;
  std::map<uint32_t, float> lastDistance;

 private:
  static bool Enter(float distance, uint32_t value, float* nearBand, float* farBand) {
    BubbleRecorder& self = *current_;
    self.events_.offered.insert(value);
    self.lastDistance[value] = distance;
    const bool yes = !self.accept || self.accept(value);
    if (yes) {
      self.events_.entered.insert(value);
      if (auto band = self.bands.find(value); band != self.bands.end()) {
        *nearBand = band->second.nearBand;
        *farBand = band->second.farBand;
      }
    }
    if (self.onEnter) self.onEnter(value);
    return yes;
  }
  static void Refresh(float distance, uint32_t value, float* nearBand, float* farBand) {
    BubbleRecorder& self = *current_;
    self.events_.refreshed.insert(value);
    self.lastDistance[value] = distance;
    *nearBand = 0.0f;  // back in band from now on
    *farBand = kFar;
    if (self.onRefresh) self.onRefresh(value);
  }
  static void Leave(uint32_t value) {
    BubbleRecorder& self = *current_;
    self.events_.left.insert(value);
    if (self.onLeave) self.onLeave(value);
  }

  static inline BubbleRecorder* current_ = nullptr;
  BubbleEvents events_;
};

inline void UpdateWith(CBubbleMgr& mgr, std::initializer_list<Vec3> viewerCentres) {
  Sphere viewers[8];
  uint32_t n = 0;
  for (const Vec3& c : viewerCentres) viewers[n++] = {c, 0.0f};
  mgr.Update(nullptr, 0, viewers, n);
}

}  // namespace qv::test
