// How the engine client reaches the game module: CGameModule in the engine, a fake in tests.
#pragma once

#include <string>

#include "engine/app/gamemodule/GameModule.h"

namespace qv {

class IClientGameModule {
 public:
  virtual ~IClientGameModule() = default;
  // 0, or kGameModuleMissingFile.
  virtual int32_t Load(const char* shellDll) = 0;
  // Null when the module gives no client shell.
  virtual IClientShell* CreateClientShell(const char* shellSwitch) = 0;
  virtual void DestroyClientShell() = 0;
  virtual void Unload() = 0;
  virtual std::string GetFileName() const = 0;
  // Non-empty when the last shell creation found an export missing.
  virtual std::string GetMissingExportText() const = 0;
  // The module's server shell (null when it makes none) and its destruction.
  virtual IServerShell* CreateServerShell(void* /*createData*/) { return nullptr; }
  virtual void DestroyServerShell() {}
};

class CClientGameModule final : public IClientGameModule {
 public:
  int32_t Load(const char* shellDll) override { return module_.Load(shellDll); }
  IClientShell* CreateClientShell(const char* shellSwitch) override {
    return module_.CreateClientShell(shellSwitch);
  }
  void DestroyClientShell() override { module_.DestroyClientShell(); }
  void Unload() override { module_.Unload(); }
  std::string GetFileName() const override { return module_.GetFileName(); }
  std::string GetMissingExportText() const override { return module_.GetMissingExportText(); }
  IServerShell* CreateServerShell(void* createData) override { return module_.CreateServerShell(createData); }
  void DestroyServerShell() override { module_.DestroyServerShell(); }

 private:
  CGameModule module_;
};

}  // namespace qv
