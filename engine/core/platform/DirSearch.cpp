#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "engine/core/platform/Platform.h"

namespace qv {
namespace {

bool EntryIsDirectory(DIR* dir, const dirent* entry) {
  if (entry->d_type == DT_DIR) return true;
  if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) return false;
  // Unknown to the file system, or a link: ask for the entry (following the link) itself.
  struct stat info {};
  return fstatat(dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

void DirSearch::Close() {
  if (dir_ != nullptr) {
    closedir(static_cast<DIR*>(dir_));
    dir_ = nullptr;
  }
}

bool FindFirstDirEntry(const char* directory, DirSearch& search, DirEntry& entry) {
  search.Close();
  if (directory == nullptr || directory[0] == '\0') return false;
  const std::string native = ToNativePath(directory);
  search.dir_ = opendir(native.c_str());
  if (search.dir_ == nullptr) return false;
  if (FindNextDirEntry(search, entry)) return true;
  search.Close();
  return false;
}

bool FindNextDirEntry(DirSearch& search, DirEntry& entry) {
  DIR* dir = static_cast<DIR*>(search.dir_);
  if (dir == nullptr) return false;
  const dirent* found = readdir(dir);
  if (found == nullptr) return false;
  entry.isDirectory = EntryIsDirectory(dir, found) ? 1 : 0;
  const size_t length = strnlen(found->d_name, sizeof(entry.name) - 1);
  std::memcpy(entry.name, found->d_name, length);
  entry.name[length] = '\0';
  return true;
}

}  // namespace qv
