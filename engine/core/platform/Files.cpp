#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "engine/core/platform/Platform.h"
#include "engine/core/platform/PlatformInternal.h"

namespace qv {
namespace {

using platform_detail::IsSeparator;

bool StatPath(const char* path, struct stat& info) {
  if (path == nullptr || path[0] == '\0') return false;
  const std::string native = ToNativePath(path);
  return !native.empty() && stat(native.c_str(), &info) == 0;
}

}  // namespace

// A trailing separator needs no stripping: the resolver drops empty components.
bool IsDirectory(const char* path) {
  struct stat info {};
  return StatPath(path, info) && S_ISDIR(info.st_mode);
}

bool IsPlainFile(const char* path) {
  struct stat info {};
  return StatPath(path, info) && !S_ISDIR(info.st_mode);
}

bool PlatformDeleteFile(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  const std::string native = ToNativePath(path);
  const bool deleted = unlink(native.c_str()) == 0;
  platform_detail::InvalidateParentListing(native);
  return deleted;
}

bool PlatformReplaceFile(const char* source, const char* target) {
  if (source == nullptr || source[0] == '\0' || target == nullptr || target[0] == '\0') return false;
  const std::string nativeSource = ToNativePath(source);
  const std::string nativeTarget = ToNativePath(target);
  const bool renamed = rename(nativeSource.c_str(), nativeTarget.c_str()) == 0;
  platform_detail::InvalidateParentListing(nativeSource);
  platform_detail::InvalidateParentListing(nativeTarget);
  return renamed;
}

bool PlatformCreateDirectory(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  const std::string native = ToNativePath(path);
  const bool created = mkdir(native.c_str(), 0777) == 0;
  platform_detail::InvalidateParentListing(native);
  return created;
}

// Pieces are split at '\' and at '/': on this system '/' can only ever be a separator, so a path
// the user gave in native form ("/home/x/y") is built piece by piece as well. A piece ending in
// ':' (a drive on the system the data came from) is never created itself.
bool CreateDirectoryTree(const char* path) {
  if (path == nullptr || path[0] == '\0') return true;
  if (IsDirectory(path)) return true;
  const size_t length = std::strlen(path);
  if (path[length - 1] == ':') return false;

  std::string prefix;
  if (IsSeparator(path[0])) prefix = "\\";
  size_t start = 0;
  while (start < length) {
    size_t end = start;
    while (end < length && !IsSeparator(path[end])) ++end;
    if (end > start) {
      prefix.append(path + start, end - start);
      if (prefix.back() != ':' && !IsDirectory(prefix.c_str())) {
        if (!PlatformCreateDirectory(prefix.c_str())) return false;
      }
      prefix += '\\';
    }
    start = end + 1;
  }
  return true;
}

}  // namespace qv
