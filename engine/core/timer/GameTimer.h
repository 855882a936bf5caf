// CGameTimer: a side's top-level timers, advanced by the real clock. See EngineTimer.h for the
// folder's contract.
#pragma once

#include <cstdint>

#include "engine/core/timer/Timer.h"

namespace qv {

// The real clock in milliseconds (wrapping u32); GetMillisecondsSinceStart unless a test sets
// another.
using TimerClockFn = uint32_t (*)();

class CGameTimer {
 public:
  CGameTimer();
  explicit CGameTimer(TimerClockFn clock);
  ~CGameTimer() { Term(); }
  CGameTimer(const CGameTimer&) = delete;
  CGameTimer& operator=(const CGameTimer&) = delete;

  // Stores the stamp of the last update.
  void Init(uint32_t stamp) { lastUpdateMs_ = stamp; }
  void Init() { Init(Now()); }
  // Updates every top-level timer (and the timers below) by now - the stored stamp (an unsigned
  // 32-bit difference, so the clock may wrap) and stores now.
  void Update(uint32_t now);
  void Update() { Update(Now()); }
  // Every top-level timer is detached.
  void Term() { topLevel_.DetachAll(); }

  // The ring the real clock drives: link timers into it with CTimerList::Link.
  CTimerRing& TopLevel() { return topLevel_; }
  const CTimerRing& TopLevel() const { return topLevel_; }
  uint32_t GetLastUpdateMs() const { return lastUpdateMs_; }

  // Null restores GetMillisecondsSinceStart.
  void SetClock(TimerClockFn clock);
  uint32_t Now() const { return clock_(); }

 private:
  CTimerRing topLevel_;
  uint32_t lastUpdateMs_ = 0;
  TimerClockFn clock_;
};

}  // namespace qv
