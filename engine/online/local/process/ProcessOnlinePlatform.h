// The process's online platform: the one OnlinePlatform this engine process signs in through.
//
// Contract
// - GetProcessOnlinePlatform answers the same platform for the life of the process, chosen at
//   first use (when the online service starts): when the console variable "online_daemon" names a
//   token file ("+online_daemon /path" on the command line), a RemoteClient of that qv-onlined;
//   else a LocalClient over an in-process LocalUniverse, both made then. Its user is created in
//   that universe with the operating system's login name as persona name ("Player" when there is
//   none); the daemon gives its own user the same name. The platform is not started: its owner
//   (the online services) calls Init and Shutdown.
// - GetProcessUniverse answers that universe (made at first use as well), for tools and tests
//   that script other users in the same process.
// - ProcessLoginName answers the login name used (bounded UTF-8, never empty).
//
// Threads: any thread; first use may race safely (function-local statics).
#pragma once

#include <string>

#include "engine/online/local/universe/LocalUniverse.h"
#include "engine/online/platform/OnlinePlatform.h"

namespace qv {

OnlinePlatform& GetProcessOnlinePlatform();
LocalUniverse& GetProcessUniverse();
std::string ProcessLoginName();

}  // namespace qv
