#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "engine/core/platform/Platform.h"

namespace qv {
namespace {

// Fills the entry's kind. A link reports the kind of what it points to (a folder through a link
// is listed as a folder) and is marked as a link, so walkers that recurse can leave it out.
void ReadEntryKind(DIR* dir, const dirent* found, DirEntry& entry) {
  entry.isDirectory = 0;
  entry.isLink = 0;
  unsigned char type = found->d_type;
  struct stat info {};
  if (type == DT_UNKNOWN) {
    // Unknown to the file system: ask for the entry itself, without following a link.
    if (fstatat(dirfd(dir), found->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return;
    type = S_ISLNK(info.st_mode) ? DT_LNK : S_ISDIR(info.st_mode) ? DT_DIR : DT_REG;
  }
  if (type == DT_DIR) {
    entry.isDirectory = 1;
  } else if (type == DT_LNK) {
    entry.isLink = 1;
    entry.isDirectory = fstatat(dirfd(dir), found->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode) ? 1 : 0;
  }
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
  ReadEntryKind(dir, found, entry);
  const size_t length = strnlen(found->d_name, sizeof(entry.name) - 1);
  std::memcpy(entry.name, found->d_name, length);
  entry.name[length] = '\0';
  return true;
}

}  // namespace qv
