// The key-string callback both engine sides hand their model instances (the per-frame update
// and the engine model interface's seek): the key string is split into console-style commands,
// and each command with at least one token goes to the object's game instance
// (IGameInstance::OnKeyCommand) with its tokens joined by blanks and flag 0. An object without a
// game instance, or a null string, is ignored.
//
// Threads: main thread only (it calls into the game module).
#pragma once

namespace qv {

class CModelInstance;

void ForwardModelKeyString(CModelInstance* instance, const char* keyString);

}  // namespace qv
