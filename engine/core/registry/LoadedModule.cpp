/*
 * Loads a shared module, passes this module's interface database to a newly loaded one, and on
 * unload removes registrations that would point into unmapped code. Load records the address range
 * while the module is mapped, because Unload needs it after the handle is gone, both to ask
 * whether the code is still there and to purge by address. The registry reference taken by a
 * successful Load is given back by the matching Unload.
 */
#include "engine/core/registry/LoadedModule.h"

#include <link.h>

#include <cstdio>

#include "engine/core/registry/InterfaceDatabase.h"
#include "engine/core/registry/ModuleExport.h"

namespace qv {

namespace {

struct RangeSearch {
  uintptr_t address;
  uintptr_t loadAddress;  // when not 0: only the module loaded there
  bool found;
  ModuleAddressRange range;
};

// Takes the span from the lowest to the highest PT_LOAD segment, but counts an address as
// contained only inside a segment: segments 0x1000-0x1800 and 0x3000-0x3400 give the range
// 0x1000-0x3400, yet 0x2000 does not match. Returning 1 ends dl_iterate_phdr at the match.
int VisitLoadedObject(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<RangeSearch*>(data);
  if (search->loadAddress != 0 && info->dlpi_addr != search->loadAddress) return 0;
  uintptr_t begin = UINTPTR_MAX;
  uintptr_t end = 0;
  bool contains = false;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    const uintptr_t segmentBegin = info->dlpi_addr + segment.p_vaddr;
    const uintptr_t segmentEnd = segmentBegin + segment.p_memsz;
    if (segmentBegin < begin) begin = segmentBegin;
    if (segmentEnd > end) end = segmentEnd;
    contains = contains || (search->address >= segmentBegin && search->address < segmentEnd);
  }
  if (!contains) return 0;
  search->found = true;
  search->range.begin = begin;
  search->range.end = end;
  search->range.loadAddress = info->dlpi_addr;
  return 1;
}

struct LeftoverLog {
  const char* moduleName;
};

void LogLeftover(void* user, const char* name, const void* object, bool isHolder) {
  const auto* log = static_cast<const LeftoverLog*>(user);
  std::fprintf(stderr,
               "Interface registry: module '%s' was unloaded with %s %p still registered under '%s'; "
               "removed\n",
               log->moduleName != nullptr ? log->moduleName : "?", isHolder ? "holder" : "implementation",
               object, name != nullptr ? name : "(null)");
}

}  // namespace

bool FindModuleAddressRange(const void* address, ModuleAddressRange* range) {
  RangeSearch search{reinterpret_cast<uintptr_t>(address), 0, false, {}};
  dl_iterate_phdr(VisitLoadedObject, &search);
  if (search.found && range != nullptr) *range = search.range;
  return search.found;
}

bool IsModuleRangeMapped(const ModuleAddressRange& range) {
  if (range.IsEmpty()) return false;
  // Both values must match, so a different module mapped over the same address with another load
  // address does not count as this one.
  RangeSearch search{range.begin, range.loadAddress, false, {}};
  dl_iterate_phdr(VisitLoadedObject, &search);
  return search.found;
}

uint32_t PurgeModuleFromDatabase(CInterfaceDatabase* database, const ModuleAddressRange& range,
                                 const char* moduleName) {
  if (database == nullptr || range.IsEmpty()) return 0;
  LeftoverLog log{moduleName};
  return database->RemoveAddressRange(range.begin, range.end, LogLeftover, &log);
}

bool LoadedModule::Load(const char* name) {
  Unload();
  error_.clear();
  name_ = name != nullptr ? name : "";
  // Asked before loading, since after a successful load the answer would be yes in either case.
  const bool loadedBefore = PlatformIsModuleLoaded(name);
  handle_ = PlatformLoadLibrary(name);
  if (handle_ == nullptr) {
    error_ = PlatformModuleError();
    return false;
  }
  auto setMaster = FindFunction<SetMasterDatabaseFunction>(kSetMasterDatabaseExport);
  if (setMaster == nullptr) {
    error_ = std::string("the module does not export '") + kSetMasterDatabaseExport + "'";
    PlatformFreeLibrary(handle_);
    handle_ = nullptr;
    return false;
  }
  FindModuleAddressRange(reinterpret_cast<const void*>(setMaster), &range_);
  CInterfaceRegistry::AddRef();
  if (!loadedBefore) setMaster(GetInterfaceDatabase());
  return true;
}

uint32_t LoadedModule::Unload() {
  if (handle_ == nullptr) return 0;
  PlatformFreeLibrary(handle_);
  handle_ = nullptr;
  uint32_t removed = 0;
  // The module stays mapped when something else still holds it; its registrations are then live
  // and must not be purged.
  if (!IsModuleRangeMapped(range_)) {
    CInterfaceRegistry* root = CInterfaceRegistry::PeekRoot();
    removed = PurgeModuleFromDatabase(root != nullptr ? root->GetCurrent() : nullptr, range_, name_.c_str());
  }
  range_ = {};
  // Released last: dropping the final reference deletes the root through which the purge finds the
  // database.
  CInterfaceRegistry::Release();
  return removed;
}

void* LoadedModule::FindSymbol(const char* symbol) const {
  return handle_ != nullptr ? PlatformGetProcAddress(handle_, symbol) : nullptr;
}

}  // namespace qv
