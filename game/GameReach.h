// What the sample game asks of the engine beyond its objects, and the counts that prove it ran:
// players placed, attachments, messages both ways, console values, keys polled. Each shell keeps
// its own tally and prints it in one line at the end ("Game: server reach: ..." and "Game:
// client reach: ...").
//
// An operation that answers anything but 0 is logged once ("Game: <operation> answered <n>;
// going on without it") and the game goes on: an engine service may be missing.
//
// Threads: main thread only.
#pragma once

#include <cstdint>

#include "engine/app/gamemodule/EngineCommon.h"

namespace qv {
class CNetMessageRead;
class CNetMessageWrite;
}  // namespace qv

namespace game {

// Messages the shells exchange: a 32-bit mark, then a 32-bit sequence number.
inline constexpr uint32_t kToClientMark = 0x51564D53;  // "QVMS"
inline constexpr uint32_t kToServerMark = 0x51564D43;  // "QVMC"
// A client in the server's world tells the server shell it has entered: only then does the
// server put its players into the world (SetClientReady).
inline constexpr uint32_t kReadyMark = 0x51564D52;  // "QVMR"
// Where the client's player is: the mark, a sequence number, then the position (a vector). The
// server's character of that player goes there.
inline constexpr uint32_t kPlayerMark = 0x51564D50;  // "QVMP"
inline constexpr uint64_t kPlayerFrames = 3;
// The server world has stopped changing (Game.Server.FreezeAfterFrames): the mark, then the
// server frame of the freeze. Sent guaranteed to every player's client the frame after the
// freeze (or after the player entered the still world), so each client has every change of the
// world before it.
inline constexpr uint32_t kFrozenMark = 0x51564D46;  // "QVMF"
// Each side sends this many, one every kMessageFrames frames once the link stands.
inline constexpr uint32_t kMessagesEachWay = 12;
inline constexpr uint64_t kMessageFrames = 10;

// True for a 0 answer; otherwise logs the operation's first failing answer.
bool Answered(const char* operation, int32_t result);

// A write message holding the mark and the sequence number (one reference, the caller's); null
// when the engine made none.
qv::CNetMessageWrite* MakeGameMessage(qv::IEngineCommon& engine, const char* side, uint32_t mark,
                                      uint32_t sequence);
// The message's mark, or 0 for a message too short to be one of the game's.
uint32_t ReadGameMark(qv::CNetMessageRead* message);

// Sets a number and a flag in the side's console values (the flag through the side's own Bool
// setter) and reads them back; the answer counts the values that read back as written (0 to 2).
template <typename Engine>
uint32_t CheckConsoleValues(Engine& engine, const char* numberName, float number, const char* flagName) {
  uint32_t good = 0;
  if (Answered("SetConsoleVarFloat", engine.SetConsoleVarFloat(numberName, number)) &&
      engine.GetConsoleVarFloat(engine.FindConsoleVar(numberName)) == number) {
    ++good;
  }
  if (Answered("SetConsoleVarBool", engine.SetConsoleVarBool(flagName, true)) &&
      engine.GetConsoleVarBool(engine.FindConsoleVar(flagName))) {
    ++good;
  }
  return good;
}

}  // namespace game
