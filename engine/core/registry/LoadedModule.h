// Loading a module that takes part in the registry, handing it this module's database, and
// cleaning up after it. Main thread only (module load and unload are registry changes).
//
// A module must take its implementations and holders out of the master database before its code
// goes (its exit handlers do, when it uses CInterfaceRegistration and holders). Whatever it leaves
// behind would point into unmapped code, so after unloading, the loader removes from the
// database every implementation and holder that lies in the module's address range (or whose
// class code does), and logs each one.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/platform/Platform.h"
#include "engine/core/registry/InterfaceRegistry.h"

namespace qv {

// The span of a loaded module's segments, and its load address (to tell whether it is still
// mapped after an unload).
struct ModuleAddressRange {
  uintptr_t begin = 0;
  uintptr_t end = 0;
  uintptr_t loadAddress = 0;

  bool IsEmpty() const { return begin >= end; }
  bool Contains(const void* address) const {
    const auto value = reinterpret_cast<uintptr_t>(address);
    return value >= begin && value < end;
  }
};

// The range of the loaded module that contains `address` (any code or data of it). False when no
// loaded module contains it.
bool FindModuleAddressRange(const void* address, ModuleAddressRange* range);
// True while a module is mapped at the range's load address.
bool IsModuleRangeMapped(const ModuleAddressRange& range);

// Removes from `database` every implementation and holder that lies in `range`, or whose class
// code does, without calling into them; a current implementation removed this way is replaced as
// if it had been unregistered. Each removal is logged to stderr with `moduleName`. Returns how
// many were removed; 0 for a null database or an empty range.
uint32_t PurgeModuleFromDatabase(CInterfaceDatabase* database, const ModuleAddressRange& range,
                                 const char* moduleName);

class LoadedModule {
 public:
  LoadedModule() = default;
  ~LoadedModule() { Unload(); }
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  // Loads the module as PlatformLoadLibrary does (a bare name from the executable's own folder)
  // and, when it was not loaded in the process before, calls its "SetMasterDatabase" with
  // GetInterfaceDatabase(). Holds a registry reference while loaded, so this module's database
  // outlives the module's registrations. False, with GetError() telling why, when the module
  // cannot be loaded or does not export "SetMasterDatabase" (it is unloaded again).
  bool Load(const char* name);
  // Unloads the module (its exit handlers run); when its code is really gone, purges what it left
  // in this module's current database. Returns how many leftovers were removed.
  uint32_t Unload();

  bool IsLoaded() const { return handle_ != nullptr; }
  const ModuleAddressRange& GetAddressRange() const { return range_; }
  const std::string& GetName() const { return name_; }
  const std::string& GetError() const { return error_; }
  // An exported symbol of the loaded module; null when absent.
  void* FindSymbol(const char* symbol) const;
  template <typename Function>
  Function FindFunction(const char* symbol) const {
    return reinterpret_cast<Function>(FindSymbol(symbol));
  }

 private:
  ModuleHandle handle_ = nullptr;
  std::string name_;
  std::string error_;
  ModuleAddressRange range_;
};

}  // namespace qv
