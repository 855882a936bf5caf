/*
 * Finds the home folder as an absolute path, from HOME first and the user's password entry second;
 * an empty string means neither gave one.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "engine/core/platform/PlatformInternal.h"

namespace qv::platform_detail {

std::string AbsolutePathFromEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return {};
  return value;
}

std::string HomeFolder() {
  std::string home = AbsolutePathFromEnv("HOME");
  if (!home.empty()) return home;
  passwd entry{};
  passwd* found = nullptr;
  char text[4096];
  if (getpwuid_r(getuid(), &entry, text, sizeof(text), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    // pw_dir may point into text, so the returned string copies it before text goes away.
    return found->pw_dir;
  }
  return {};
}

}  // namespace qv::platform_detail
