/*
 * Cuts an engine path into folder, name and extension, and rewrites '/' as '\'. SplitPath looks
 * for '\' alone, so a path written with '/' has to pass through ConvertSlashes first for its
 * folder to be split off.
 */
#include <cstring>

#include "engine/core/platform/Platform.h"

namespace qv {
namespace {

void CopyPart(char* out, const char* begin, size_t count) {
  if (out == nullptr) return;
  if (count >= kStrSize256) count = kStrSize256 - 1;
  std::memcpy(out, begin, count);
  out[count] = '\0';
}

}  // namespace

void SplitPath(const char* path, char* folder, char* name, char* extension) {
  // Cleared before the null test, so a null path leaves empty strings.
  for (char* out : {folder, name, extension}) {
    if (out != nullptr) out[0] = '\0';
  }
  if (path == nullptr) return;

  const size_t length = std::strlen(path);
  const char* lastSeparator = std::strrchr(path, '\\');
  const size_t nameStart = lastSeparator != nullptr ? static_cast<size_t>(lastSeparator - path) + 1 : 0;
  // Searching from the name on keeps a folder's dot out: "a.b\c" gives "a.b\", "c" and "".
  const char* lastDot = std::strrchr(path + nameStart, '.');
  const size_t extensionStart = lastDot != nullptr ? static_cast<size_t>(lastDot - path) : length;

  CopyPart(folder, path, nameStart);
  CopyPart(name, path + nameStart, extensionStart - nameStart);
  CopyPart(extension, path + extensionStart, length - extensionStart);
}

void ConvertSlashes(char* path) {
  if (path == nullptr) return;
  for (; *path != '\0'; ++path) {
    if (*path == '/') *path = '\\';
  }
}

}  // namespace qv
