/*
 * Pins the engine server's main timer to a console value; a zero value, or a missing engine, timer
 * interface or timer, ends the call with nothing changed.
 */
#include "game/ServerFrameTime.h"

#include "engine/core/console/ConsoleVars.h"
#include "engine/core/timer/TimerInterface.h"
#include "game/GameServerWorld.h"

namespace game {

namespace {

qv::CConsoleVarUInt g_serverFrameMs("Game.Server.FrameMs", 0,
                                    "Milliseconds of game time every server frame advances, however long it "
                                    "takes (0 = the real time the frame took)");

}  // namespace

void ApplyServerFrameTime() {
  const uint32_t frameMs = g_serverFrameMs.Get();
  if (frameMs == 0) return;
  qv::IEngineServer* engine = EngineServer();
  qv::IEngineTimer* timers = engine != nullptr ? engine->GetTimer() : nullptr;
  if (timers == nullptr) return;
  qv::CEngineTimer* main = timers->GetMainTimer();
  if (main == nullptr) return;
  timers->SetFrameLimits(main, frameMs, frameMs);
  // Gives back the timer obtained from GetMainTimer; the earlier returns happen before one is
  // held.
  timers->ReleaseTimer(main);
}

}  // namespace game
