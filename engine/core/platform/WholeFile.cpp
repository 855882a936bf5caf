/*
 * Writes a buffer to a ".tmp" file beside the target and replaces the target only after write,
 * flush and close all succeed.
 */
#include <string>

#include "engine/core/platform/ArchiveFile.h"
#include "engine/core/platform/Platform.h"

namespace qv {

bool PlatformWriteWholeFile(const char* path, const void* data, size_t size) {
  if (path == nullptr || path[0] == '\0' || (data == nullptr && size != 0)) return false;
  const std::string temporary = std::string(path) + ".tmp";
  CArchiveFile file;
  bool written = file.OpenMode(temporary.c_str(), 0, CArchiveFile::kModeWriteCreateAlways) &&
                 (size == 0 || file.Write(data, size)) && file.Flush();
  // Close stands first so that it runs even after a failed write.
  written = file.Close() && written;
  written = written && PlatformReplaceFile(temporary.c_str(), path);
  if (!written) PlatformDeleteFile(temporary.c_str());
  return written;
}

}  // namespace qv
