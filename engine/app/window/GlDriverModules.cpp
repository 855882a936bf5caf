/*
 * Pins the GL driver libraries already in the process: one walk over the loaded modules collects
 * the paths that match, and after the walk each path is reopened with a flag that forbids
 * unloading.
 */
#include "engine/app/window/GlDriverModules.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

namespace qv {

namespace {

bool IsGlDriverModule(const char* path) {
  constexpr char kSuffix[] = "_dri.so";
  const size_t length = std::strlen(path);
  const size_t suffix = sizeof kSuffix - 1;
  // The suffix is 7 characters, and the length test keeps the pointer below from starting before
  // the path does.
  return std::strstr(path, "/dri/") != nullptr && length > suffix &&
         std::strcmp(path + length - suffix, kSuffix) == 0;
}

int CollectGlDriver(dl_phdr_info* info, size_t /*size*/, void* found) {
  if (info->dlpi_name != nullptr && IsGlDriverModule(info->dlpi_name))
    static_cast<std::vector<std::string>*>(found)->push_back(info->dlpi_name);
  // Zero lets the walk go on; any other value would end it at the first driver.
  return 0;
}

}  // namespace

int KeepGlDriversLoaded() {
  std::vector<std::string> drivers;
  dl_iterate_phdr(&CollectGlDriver, &drivers);
  int kept = 0;
  for (const std::string& driver : drivers) {
    // Only a module already loaded is touched; the handle is never closed.
    if (dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr) ++kept;
  }
  return kept;
}

}  // namespace qv
