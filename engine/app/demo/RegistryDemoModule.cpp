// The core demo's module: a greeter of its own, a second one it registers on request, and holders
// of both demo names (one of them implemented only by the executable).
#include <optional>

#include "engine/app/demo/DemoInterfaces.h"
#include "engine/core/registry/ModuleExport.h"
#include "engine/core/string/Strings.h"

namespace {

class CModuleGreeter : public IDemoGreeter {
 public:
  const char* GetClassName() const override { return "CModuleGreeter"; }
  const char* Greeting() const override { return "hello from the module"; }
};

class CModuleLateGreeter : public IDemoGreeter {
 public:
  const char* GetClassName() const override { return "CModuleLateGreeter"; }
  const char* Greeting() const override { return "hello from the module's late greeter"; }
};

QV_REGISTER_INTERFACE(CModuleGreeter, kDemoGreeterName);

qv::TInterfaceHolder<IDemoGreeter> g_greeter(kDemoGreeterName);
qv::TInterfaceHolder<IDemoGreeter> g_engineGreeter(kDemoEngineGreeterName);

CModuleLateGreeter g_lateGreeter;
std::optional<qv::CInterfaceRegistration> g_lateRegistration;

}  // namespace

QV_EXPORT_SET_MASTER_DATABASE();

QV_MODULE_EXPORT const char* RegistryDemo_Describe(const char* holderName) {
  for (const auto* holder : {&g_greeter, &g_engineGreeter}) {
    if (qv::StrCompare(holder->GetName(), holderName) == 0) return *holder ? (*holder)->Greeting() : nullptr;
  }
  return nullptr;
}

QV_MODULE_EXPORT void RegistryDemo_RegisterLate() {
  g_lateRegistration.emplace(&g_lateGreeter, kDemoGreeterName);
}

QV_MODULE_EXPORT void RegistryDemo_UnregisterLate() { g_lateRegistration.reset(); }
