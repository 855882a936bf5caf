// The process's in-process universe and its client.
#include "engine/online/local/process/ProcessOnlinePlatform.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "engine/core/console/ConsoleVars.h"
#include "engine/online/local/context/UniverseText.h"
#include "engine/online/local/daemon/client/RemoteClient.h"
#include "engine/online/local/universe/LocalClient.h"

namespace qv {

std::string ProcessLoginName() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r answers 0 with a null result when the user has no entry, so both are checked. The
  // name points into `buffer` and must be copied into the returned string before the buffer goes
  // away.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr && found->pw_name[0] != '\0') {
    return BoundedUtf8(found->pw_name, UniverseUsers::kMaxPersonaBytes);
  }
  return "Player";
}

LocalUniverse& GetProcessUniverse() {
  static LocalUniverse universe;
  return universe;
}

CConsoleVarString g_onlineDaemon("online_daemon", "",
                                 "The token file of a running qv-onlined: the online service signs in "
                                 "through that daemon instead of a universe of its own (read when the "
                                 "online service first starts)");

namespace {

// Only the chosen client is constructed: with a daemon configured, no local user is created here.
OnlinePlatform& ChooseProcessPlatform() {
  const CConsoleStringRef daemon = g_onlineDaemon.Snapshot();
  if (daemon.Get() != nullptr && daemon.Get()[0] != '\0') {
    RemoteClientConfig config;
    config.tokenFile = daemon.Get();
    config.personaName = ProcessLoginName();
    static RemoteClient remote(config);
    return remote;
  }
  // The universe finishes construction while this client's arguments are evaluated, so at exit it
  // is destroyed after the client that uses it.
  static LocalClient client(GetProcessUniverse(), GetProcessUniverse().CreateUser(ProcessLoginName()));
  return client;
}

}  // namespace

// The choice runs once; changing online_daemon afterwards has no effect on the platform.
OnlinePlatform& GetProcessOnlinePlatform() {
  static OnlinePlatform& platform = ChooseProcessPlatform();
  return platform;
}

}  // namespace qv
