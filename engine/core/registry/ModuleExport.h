// What a loadable module (the game module, test modules) adds so the engine can hand it the
// master database: one line at namespace scope in one of its files,
//
//   QV_EXPORT_SET_MASTER_DATABASE();
//
// which defines the exported C function "SetMasterDatabase" over qv::SetMasterDatabase. The
// executable never uses it: its own registry stays hidden, so a module cannot bind to it.
#pragma once

#include "engine/core/registry/InterfaceRegistry.h"

namespace qv {

// The export's name and type, for the loader's lookup.
inline constexpr char kSetMasterDatabaseExport[] = "SetMasterDatabase";
using SetMasterDatabaseFunction = void (*)(CInterfaceDatabase* database);

}  // namespace qv

#define QV_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

#define QV_EXPORT_SET_MASTER_DATABASE()                                         \
  QV_MODULE_EXPORT void SetMasterDatabase(::qv::CInterfaceDatabase* database) { \
    ::qv::SetMasterDatabase(database);                                          \
  }                                                                             \
  static_assert(true, "")
