// The sample server's world-save switches: "+Game.Server.SaveWorldAfterFrames N" saves the server
// world once, after N server frames, to the user file named by "Game.Server.WorldSaveFile";
// "+Game.Server.RestoreWorld 1" restores that file into the fresh server after its world is
// loaded and before its first frame. Each says what it did on the console ("Game: ..." lines; a
// restore also says how many objects it brought back).
//
// The file name comes from a console line: only a plain file name is taken (no path separator,
// no "..", not empty), placed in the user folder through the engine's user-file service.
//
// Threads: main thread only (the engine calls the server shell there).
#pragma once

#include <cstdint>

#include "engine/server/EngineServerInterface.h"

namespace game {

// True for a name that stays in the folder it is put in.
bool IsPlainFileName(const char* name);

// After the world is loaded: restores the save when asked to.
void RestoreWorldAtStart(qv::IEngineServer& engine);

// Every server frame: saves the world at the frame asked for.
void SaveWorldAtFrame(qv::IEngineServer& engine, uint64_t frame);

}  // namespace game
