// The sample server's world-save switches: "+Game.Server.SaveWorldAfterFrames N" saves the server
// world once, after N server frames, to the user file named by "Game.Server.WorldSaveFile";
// "+Game.Server.RestoreWorld 1" restores that file into the fresh server once the arena world
// exists (the world its objects belong with), before the game makes its own objects; the game
// then takes the restored ones. Each says what it did on the console ("Game: ..." lines: a save
// says how many objects it wrote, a restore how many it brought back).
//
// "+Game.Server.ResaveWorldFile <name>" saves the world again right after a restore, in the same
// frame, so a test can check that the restore gave back exactly what was saved.
//
// The file name comes from a console line: only a plain file name is taken (no path separator,
// no "..", not empty), placed in the user folder through the engine's user-file service.
//
// Threads: main thread only (the engine calls the server shell there).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/server/EngineServerInterface.h"

namespace game {

// True for a name that stays in the folder it is put in.
bool IsPlainFileName(const char* name);

// True when the server is to start from the save.
bool IsWorldRestoreAsked();

// Restores the save when asked to; `restored` gets the game's objects it brought back (empty
// when nothing was restored).
void RestoreWorldNow(qv::IEngineServer& engine, std::vector<qv::CEngineObject*>& restored);

// Every server frame: saves the world at the frame asked for.
void SaveWorldAtFrame(qv::IEngineServer& engine, uint64_t frame);

}  // namespace game
