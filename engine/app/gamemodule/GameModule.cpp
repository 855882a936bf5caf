/*
 * Holds one loaded library and at most one client shell and one server shell made by it. Load
 * comes first; each create call then finds both the maker and its matching destroyer, and keeps
 * the destroyer beside the shell. Teardown calls the kept destroyers before the library goes.
 */
#include "engine/app/gamemodule/GameModule.h"

namespace qv {

CGameModule::~CGameModule() { Unload(); }

int32_t CGameModule::Load(const char* shellDll) {
  Unload();
  // Stored before the attempt, so GetFileName() names the file even when loading fails.
  fileName_ = shellDll != nullptr && shellDll[0] != '\0' ? shellDll : kDefaultGameModuleFile;
  if (!module_.Load(fileName_.c_str())) return kGameModuleMissingFile;
  return 0;
}

void* CGameModule::FindExport(const char* name) {
  void* address = module_.FindSymbol(name);
  // The engine's own text, narrow and UTF-8 like every export name.
  if (address == nullptr)
    missingExportText_ = std::string("Game module does not support the function '") + name + "'";
  return address;
}

IClientShell* CGameModule::CreateClientShell(const char* shellSwitch) {
  // Both create calls share this text: null with it empty means no library is loaded or the module
  // made no shell.
  missingExportText_.clear();
  if (clientShell_ != nullptr) return clientShell_;
  if (!module_.IsLoaded()) return nullptr;
  auto create = reinterpret_cast<CreateClientShellFunction>(FindExport(kCreateClientShellExport));
  if (create == nullptr) return nullptr;
  // Looked up before create runs, so no shell is made that could not be destroyed.
  auto destroy = reinterpret_cast<DestroyClientShellFunction>(FindExport(kDestroyClientShellExport));
  if (destroy == nullptr) return nullptr;
  clientShell_ = create(shellSwitch);
  destroyClientShell_ = clientShell_ != nullptr ? destroy : nullptr;
  return clientShell_;
}

void CGameModule::DestroyClientShell() {
  if (clientShell_ == nullptr) return;
  destroyClientShell_(&clientShell_);
  // Nulled here whatever the module did, so a repeated call does nothing.
  clientShell_ = nullptr;
  destroyClientShell_ = nullptr;
}

IServerShell* CGameModule::CreateServerShell(void* createData) {
  missingExportText_.clear();
  // An existing shell wins: createData is then ignored.
  if (serverShell_ != nullptr) return serverShell_;
  if (!module_.IsLoaded()) return nullptr;
  auto create = reinterpret_cast<CreateServerShellFunction>(FindExport(kCreateServerShellExport));
  if (create == nullptr) return nullptr;
  auto destroy = reinterpret_cast<DestroyServerShellFunction>(FindExport(kDestroyServerShellExport));
  if (destroy == nullptr) return nullptr;
  serverShell_ = create(createData);
  // Set only with a shell, so DestroyServerShell needs to test just the shell pointer.
  destroyServerShell_ = serverShell_ != nullptr ? destroy : nullptr;
  return serverShell_;
}

void CGameModule::DestroyServerShell() {
  if (serverShell_ == nullptr) return;
  destroyServerShell_(&serverShell_);
  serverShell_ = nullptr;
  destroyServerShell_ = nullptr;
}

uint32_t CGameModule::Unload() {
  // A shell left alive would outlive its code.
  DestroyServerShell();
  DestroyClientShell();
  return module_.Unload();
}

}  // namespace qv
