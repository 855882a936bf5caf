/*
 * Hands CTimerList::Update the milliseconds since the stored stamp; unsigned subtraction carries
 * it over a clock wrap, so a stamp of 0xFFFFFFF0 and a now of 0x10 give 32 ms.
 */
#include "engine/core/timer/GameTimer.h"

#include "engine/core/platform/Platform.h"
#include "engine/core/timer/TimerList.h"

namespace qv {

CGameTimer::CGameTimer() : clock_(&GetMillisecondsSinceStart) {}

CGameTimer::CGameTimer(TimerClockFn clock) : clock_(clock != nullptr ? clock : &GetMillisecondsSinceStart) {}

void CGameTimer::Update(uint32_t now) {
  const uint32_t elapsed = now - lastUpdateMs_;
  lastUpdateMs_ = now;
  CTimerList::Update(topLevel_, static_cast<double>(elapsed));
}

void CGameTimer::SetClock(TimerClockFn clock) {
  clock_ = clock != nullptr ? clock : &GetMillisecondsSinceStart;
}

}  // namespace qv
