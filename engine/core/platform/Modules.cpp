// Shared modules through the dynamic loader. A bare module name is looked for only in the
// executable's own folder, so neither the library search path nor the working folder can slip
// another module in.

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "engine/core/platform/Platform.h"

namespace qv {
namespace {

thread_local std::string t_lastError;

void RecordError(const char* fallback) {
  const char* text = dlerror();
  t_lastError = text != nullptr ? text : fallback;
}

// The native path to load; empty (with the error recorded) when there is none.
std::string ModulePath(const char* name) {
  if (name == nullptr || name[0] == '\0') {
    t_lastError = "empty module name";
    return {};
  }
  if (std::strpbrk(name, "\\/") != nullptr) return ToNativePath(name);
  const std::string folder = GetExecutableFolder();
  if (folder.empty()) {
    t_lastError = "the executable's folder is unknown";
    return {};
  }
  return ToNativePath((folder + '/' + name).c_str());
}

}  // namespace

std::string GetExecutableFolder() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (length <= 0) return {};
  path[length] = '\0';
  char* slash = std::strrchr(path, '/');
  if (slash == nullptr) return {};
  *slash = '\0';
  return path;
}

std::string LocateShippedDataFile(const char* enginePath) {
  if (enginePath == nullptr || enginePath[0] == '\0') return {};
  if (enginePath[0] == '\\' || enginePath[0] == '/' || IsPlainFile(enginePath)) return enginePath;
  const std::string folder = GetExecutableFolder();
  if (folder.empty()) return enginePath;
  // "<folder>/.\name" resolves like "<folder>/name": "." is applied by name.
  std::string besideExecutable = folder + '/' + enginePath;
  return IsPlainFile(besideExecutable.c_str()) ? besideExecutable : std::string(enginePath);
}

ModuleHandle PlatformLoadLibrary(const char* name) {
  const std::string path = ModulePath(name);
  if (path.empty()) return nullptr;
  dlerror();
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) RecordError("the module could not be loaded");
  return static_cast<ModuleHandle>(module);
}

bool PlatformIsModuleLoaded(const char* name) {
  const std::string path = ModulePath(name);
  if (path.empty()) return false;
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (module == nullptr) return false;
  dlclose(module);  // drops the reference the question took
  return true;
}

void* PlatformGetProcAddress(ModuleHandle module, const char* symbol) {
  if (module == nullptr || symbol == nullptr) {
    t_lastError = "no module or symbol given";
    return nullptr;
  }
  dlerror();
  void* address = dlsym(module, symbol);
  if (address == nullptr) RecordError("symbol not found");
  return address;
}

bool PlatformFreeLibrary(ModuleHandle module) {
  if (module == nullptr) return false;
  dlerror();
  if (dlclose(module) == 0) return true;
  RecordError("the module could not be unloaded");
  return false;
}

const char* PlatformModuleError() { return t_lastError.c_str(); }

}  // namespace qv
