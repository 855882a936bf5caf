// The check every game name passes before the file manager looks it up inside a mount or the user
// folder. Names come from game data, the game module, servers and peers: none may reach outside
// the folder or archive it is meant for. The archive writer packs only names that pass it, so
// every member it writes can be looked up.
//
// A name is a relative game path; one leading '\' or '/' is ignored. Refused: null; a second
// leading separator (a network path); any ':' (a drive or device prefix); a ".." component; a name
// of kMaxPathSize characters or more. Pure functions: any thread.
#pragma once

namespace qv {

// The name without its leading separator, or null when it is refused.
const char* CheckGameName(const char* name);

}  // namespace qv
