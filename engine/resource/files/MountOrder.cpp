/*
 * Sorts the mount list so that archives with "DLC" in their order name move ahead of other
 * archives. MountOrderName works that name out when a mount is created, and the comparison reads
 * only the stored result and the mount's kind. SortMounts then applies the comparison to
 * neighbours.
 */
#include "engine/resource/files/MountOrder.h"

#include <algorithm>
#include <cstring>

#include "engine/core/platform/Platform.h"
#include "engine/core/string/Strings.h"

namespace qv {

namespace {

// "C:\dlc1.pak" gives "dlc1.pak"; a name ending in its colon gives "".
const char* AfterDevicePrefix(const char* name) {
  const char* colon = std::strrchr(name, ':');
  if (colon == nullptr) return name;
  ++colon;
  return *colon != '\0' ? colon + 1 : colon;
}

bool ContainsDlc(const char* name) {
  for (const char* c = name; c[0] != '\0' && c[1] != '\0' && c[2] != '\0'; ++c) {
    if ((c[0] == 'd' || c[0] == 'D') && (c[1] == 'l' || c[1] == 'L') && (c[2] == 'c' || c[2] == 'C')) return true;
  }
  return false;
}

}  // namespace

bool CompareMountsDlcFirst(const FileMount& a, const FileMount& b) {
  if (a.Kind() != MountKind::Archive || b.Kind() != MountKind::Archive) return false;
  const char* nameA = a.OrderName().c_str();
  const char* nameB = b.OrderName().c_str();
  if (std::strchr(nameA, ':') != nullptr && std::strchr(nameB, ':') != nullptr) {
    nameA = AfterDevicePrefix(nameA);
    nameB = AfterDevicePrefix(nameB);
  }
  const bool dlcA = ContainsDlc(nameA);
  if (!dlcA) return false;
  if (!ContainsDlc(nameB)) return true;
  return StrICompare(nameA, nameB) > 0;
}

void SortMounts(std::vector<std::unique_ptr<FileMount>>& mounts) {
  // Folders equal everything while archives differ among themselves, so this is not the strict
  // weak ordering std::sort requires. Comparing neighbours copes with that, and an archive does
  // not move past a folder.
  for (size_t i = 1; i < mounts.size(); ++i) {
    for (size_t j = i; j > 0 && CompareMountsDlcFirst(*mounts[j], *mounts[j - 1]); --j) {
      std::swap(mounts[j], mounts[j - 1]);
    }
  }
}

std::string MountOrderName(const char* path, size_t baseLength) {
  const std::string given = path != nullptr ? path : "";
  if (baseLength != CFileMgr::kBaseFromWorkingFolder) {
    // "content\dlc1.pak" with a base of 8 gives "dlc1.pak".
    return baseLength < given.size() ? given.substr(baseLength) : std::string();
  }
  if (given.empty() || (given[0] != '\\' && given[0] != '/')) return given;
  const std::string native = ToNativePath(given.c_str());
  const std::string cwd = GetWorkingFolder();
  // The separator test keeps "/game2/a.pak" from counting as below "/game".
  if (cwd.size() > 1 && native.size() > cwd.size() + 1 && native.compare(0, cwd.size(), cwd) == 0 &&
      native[cwd.size()] == '/') {
    // Back in the engine's form: the order compares separators too, and relative paths keep '\'.
    std::string below = native.substr(cwd.size() + 1);
    std::replace(below.begin(), below.end(), '/', '\\');
    return below;
  }
  return given;
}

}  // namespace qv
