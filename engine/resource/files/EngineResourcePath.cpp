/*
 * Maps a resource kind to a fixed folder and joins that folder to a file name.
 */
#include "engine/resource/files/EngineResourcePath.h"

#include "engine/core/string/Strings.h"

namespace qv {

const char* GetEngineResourceRoot(uint32_t kind) {
  switch (kind) {
    case 0:
    case kEngineResourceMaterials:
      return "materials\\0dev\\engine";
    case kEngineResourceShaders:
      return "shaders\\internal";
    default:
      return "internal\\engine";
  }
}

// Kind 2 with "a.fx" gives "shaders\internal\a.fx": 21 characters, so the buffer needs 22 bytes.
int FormatEngineResourcePath(uint32_t kind, const char* fileName, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return -1;
  const int written = StrFormat(buffer, size, "%s\\%s", GetEngineResourceRoot(kind), fileName != nullptr ? fileName : "");
  if (written < 0) buffer[0] = '\0';
  return written;
}

}  // namespace qv
