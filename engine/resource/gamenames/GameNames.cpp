/*
 * Filters game names by syntax alone, without touching the disk, and returns a pointer into the
 * caller's string, which must outlive the result.
 */
#include "engine/resource/gamenames/GameNames.h"

#include <cstring>

#include "engine/core/string/Strings.h"

namespace qv {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The loop also handles the terminator, so a last component is tested too: "a\.." is refused,
// while "a..b" and "..." pass.
bool HasParentComponent(const char* name) {
  const char* component = name;
  for (const char* c = name;; ++c) {
    if (*c == '\0' || IsSeparator(*c)) {
      if (c - component == 2 && component[0] == '.' && component[1] == '.') return true;
      if (*c == '\0') return false;
      component = c + 1;
    }
  }
}

}  // namespace

const char* CheckGameName(const char* name) {
  if (name == nullptr) return nullptr;
  if (IsSeparator(name[0])) ++name;
  if (IsSeparator(name[0])) return nullptr;
  // Must precede the two scans below, which run until they meet a terminator.
  if (strnlen(name, kMaxPathSize) >= kMaxPathSize) return nullptr;
  if (std::strchr(name, ':') != nullptr) return nullptr;
  if (HasParentComponent(name)) return nullptr;
  return name;
}

}  // namespace qv
