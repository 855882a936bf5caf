// The process's in-process universe and its client.
#include "engine/online/local/process/ProcessOnlinePlatform.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "engine/online/local/context/UniverseText.h"
#include "engine/online/local/universe/LocalClient.h"

namespace qv {

std::string ProcessLoginName() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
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

OnlinePlatform& GetProcessOnlinePlatform() {
  static LocalClient client(GetProcessUniverse(), GetProcessUniverse().CreateUser(ProcessLoginName()));
  return client;
}

}  // namespace qv
