// The game module: the game's rules live in a shared library loaded at run time. The engine
// reaches the library through five exported C functions and the shell objects they return; the
// library reaches the engine only through the interface registry (the engine hands it its
// database when it is first loaded).
//
// Contract
// - Both sides build from the same headers with the same compiler: ClientShell.h
//   (IClientShell, IClientInputHandler), ServerShell.h (IServerShell), ShellTypes.h (the
//   engine types the shells name), GameModuleExports.h (the export names, their function types
//   and the macros a module exports them with).
// - CGameModule is the engine's record of the loaded library. The engine client owns it: it loads
//   the library at start-up, creates the client shell, hands the record to the server it starts
//   (which creates and destroys the server shell), and at termination destroys the shells and
//   unloads the library.
// - Codes: kGameModuleMissingFile (29, insert: the file name) when the library cannot be loaded
//   (also when it does not take part in the registry: no "SetMasterDatabase");
//   kGameModuleInvalid (30, insert: the file name) when it gives no client shell. A missing
//   client export also leaves the text to post as the pending error (GetMissingExportText);
//   this header formats no other text.
//
// Threads
// - Main thread only: loading, shell creation and destruction, and unloading change the interface
//   registry, which takes no lock.
#pragma once

#include <cstdint>
#include <string>

#include "engine/app/gamemodule/ClientShell.h"
#include "engine/app/gamemodule/GameModuleExports.h"
#include "engine/app/gamemodule/ServerShell.h"
#include "engine/core/registry/LoadedModule.h"

namespace qv {

inline constexpr int32_t kGameModuleMissingFile = 29;
inline constexpr int32_t kGameModuleInvalid = 30;

// The module loaded when the "ShellDLL" switch names none; a bare name, so it is looked for in
// the executable's own folder only.
inline constexpr char kDefaultGameModuleFile[] = "Game.so";

class CGameModule {
 public:
  CGameModule() = default;
  // Unload().
  ~CGameModule();
  CGameModule(const CGameModule&) = delete;
  CGameModule& operator=(const CGameModule&) = delete;

  // Loads shellDll (the "ShellDLL" switch's value, used as given) or, when it is null or empty,
  // kDefaultGameModuleFile, with RTLD_NOW | RTLD_LOCAL. "SetMasterDatabase" is called only when
  // the library was not loaded in the process yet. 0, or kGameModuleMissingFile with GetFileName()
  // as the insert. A loaded module is unloaded first.
  int32_t Load(const char* shellDll);

  // Creates the client shell with the "shell" switch's value (or null). Null when the module
  // lacks "CreateClientShell" or "DestroyClientShell" (GetMissingExportText() then holds
  // "Game module does not support the function '<name>'", to be posted by the caller) or when it
  // makes no shell; the caller reports kGameModuleInvalid. With a shell already made, returns it.
  IClientShell* CreateClientShell(const char* shellSwitch);
  // Destroys the client shell through the module; nothing without one.
  void DestroyClientShell();

  // Creates the server shell with the server's create data. Null (the server start fails) when
  // the module lacks "CreateServerShell" or "DestroyServerShell" (GetMissingExportText() names
  // it) or makes no shell. With a shell already made, returns it.
  IServerShell* CreateServerShell(void* createData);
  void DestroyServerShell();

  // Destroys the shells still alive (server first), unloads the library and removes from the
  // engine's registry what the library left there. Returns how many leftovers were removed.
  uint32_t Unload();

  bool IsLoaded() const { return module_.IsLoaded(); }
  IClientShell* GetClientShell() const { return clientShell_; }
  IServerShell* GetServerShell() const { return serverShell_; }
  // The file asked for by the last Load (the insert of codes 29 and 30).
  const std::string& GetFileName() const { return fileName_; }
  // Why the last Load failed, from the loader (for logs; not the user's text).
  const std::string& GetLoadError() const { return module_.GetError(); }
  // The text of the last missing export; empty when the last creation found its exports.
  const std::string& GetMissingExportText() const { return missingExportText_; }

 private:
  // The named export, or null with the missing-export text set.
  void* FindExport(const char* name);

  LoadedModule module_;
  std::string fileName_;
  std::string missingExportText_;
  IClientShell* clientShell_ = nullptr;
  DestroyClientShellFunction destroyClientShell_ = nullptr;
  IServerShell* serverShell_ = nullptr;
  DestroyServerShellFunction destroyServerShell_ = nullptr;
};

}  // namespace qv
