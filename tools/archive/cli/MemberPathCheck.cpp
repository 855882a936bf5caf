/*
 * Splits a member path at either separator and refuses it at the first bad component; an empty
 * path, a doubled separator and a trailing one each yield an empty part.
 */
#include "tools/archive/cli/ArchiveCommands.h"

namespace qv::tools {

bool IsSafeMemberPath(const std::string& path) {
  size_t start = 0;
  for (bool first = true;; first = false) {
    size_t end = path.find_first_of("\\/", start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (first && part.find(':') != std::string::npos) return false;  // "C:" and other drive prefixes
    if (end == path.size()) return true;
    start = end + 1;
  }
}

}  // namespace qv::tools
