// The five C functions a game module exports, their names and types. The engine looks them up by
// name; the module defines them with QV_GAME_MODULE_EXPORT (default visibility, C linkage; the
// rest of the module stays hidden) and checks each against its type:
//
//   QV_EXPORT_SET_MASTER_DATABASE();
//   QV_GAME_MODULE_EXPORT qv::IClientShell* CreateClientShell(const char* shellSwitch) { ... }
//   QV_CHECK_GAME_MODULE_EXPORT(CreateClientShell);
#pragma once

#include <type_traits>

#include "engine/app/gamemodule/ClientShell.h"
#include "engine/app/gamemodule/ServerShell.h"
#include "engine/core/registry/ModuleExport.h"

namespace qv {

// "SetMasterDatabase": kSetMasterDatabaseExport and SetMasterDatabaseFunction (ModuleExport.h).
inline constexpr char kCreateClientShellExport[] = "CreateClientShell";
inline constexpr char kDestroyClientShellExport[] = "DestroyClientShell";
inline constexpr char kCreateServerShellExport[] = "CreateServerShell";
inline constexpr char kDestroyServerShellExport[] = "DestroyServerShell";

// shellSwitch: the "shell" switch's value, or null when the command line has none. Null when the
// module cannot make a shell.
using CreateClientShellFunction = IClientShell* (*)(const char* shellSwitch);
// Gets the address of the engine's shell pointer; destroys the shell and nulls the pointer.
using DestroyClientShellFunction = void (*)(IClientShell** shell);
// createData: what the game handed the engine when it asked for a local server; the engine only
// passes it on. Null when the module cannot make a shell.
using CreateServerShellFunction = IServerShell* (*)(void* createData);
using DestroyServerShellFunction = void (*)(IServerShell** shell);

}  // namespace qv

#define QV_GAME_MODULE_EXPORT QV_MODULE_EXPORT

// Fails to compile when the module's export does not have the type the engine calls it with.
#define QV_CHECK_GAME_MODULE_EXPORT(name)                                    \
  static_assert(std::is_same_v<decltype(&name), ::qv::name##Function>, #name \
                " has the "                                                  \
                "wrong type")
