/*
 * Looks up a settings name through the file manager and falls back to the name itself on failure.
 */
#include "engine/app/entry/ProgramEntry.h"
#include "engine/core/string/Strings.h"
#include "engine/resource/files/FileMgr.h"

namespace qv {

std::string ResolveSettingsPathThroughFileMgr(const std::string& name) {
  char path[kMaxPathSize];
  return GetFileMgr().ResolveLooseFilePath(name.c_str(), path, sizeof(path)) ? std::string(path) : name;
}

}  // namespace qv
