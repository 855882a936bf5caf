/*
 * Maps an animation name to a resource handle: the name is copied into a local buffer, its
 * extension is replaced there, and the handle found for the result is wrapped in a new
 * CAnimResourceRef.
 */
#include <new>

#include "engine/animation/resource/AnimResource.h"
#include "engine/core/string/Strings.h"
#include "engine/resource/core/HandleTable.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

IAnimationLoaderHandle* CAnimResourceLoader::Load(const char* name) {
  if (name == nullptr) return nullptr;
  char path[kMaxPathSize];
  // A cut name would silently name another resource.
  if (StrLen(name) >= sizeof(path)) {
    GetConsoleRepository().Print(kConsoleColourWarning, 0, "animation: the name \"%.64s...\" is too long\n", name);
    return nullptr;
  }
  StrCopy(path, name, sizeof(path));
  if (!ReplaceExtension(path, sizeof(path), kAnimResourceTypeName)) {
    GetConsoleRepository().Print(kConsoleColourWarning, 0, "animation: the name \"%s\" is too long\n", name);
    return nullptr;
  }
  ResourceHandleRef lookup;
  if (!GetResourceHandle(path, lookup)) return nullptr;
  // The ref takes its own reference while lookup still holds one. Null when no memory is had.
  return new (std::nothrow) CAnimResourceRef(lookup.Get());
}

}  // namespace qv
