// A module loaded by the registry tests. It registers greeters of its own (one of them twice
// under one name, in the order that shows the merge rule) and holds holders of engine names.
#include <new>
#include <optional>

#include "engine/core/registry/InterfaceDatabase.h"
#include "engine/core/registry/ModuleExport.h"
#include "engine/core/string/Strings.h"
#include "tests/core/registry/module/TestInterfaces.h"

namespace {

template <const char* kClassName, const char* kWho>
class CGreeter : public ITestGreeter {
 public:
  const char* GetClassName() const override { return kClassName; }
  const char* Who() const override { return kWho; }
};

constexpr char kModuleClass[] = "CModuleGreeter";
constexpr char kModuleWho[] = "module";
constexpr char kAlphaClass[] = "CMultiAlpha";
constexpr char kAlphaWho[] = "alpha";
constexpr char kZuluClass[] = "CMultiZulu";
constexpr char kZuluWho[] = "zulu";
constexpr char kExtraClass[] = "CModuleExtra";
constexpr char kExtraWho[] = "extra";
constexpr char kLeftoverClass[] = "CModuleLeftover";
constexpr char kLeftoverWho[] = "leftover";

using CModuleGreeter = CGreeter<kModuleClass, kModuleWho>;
using CMultiAlpha = CGreeter<kAlphaClass, kAlphaWho>;
using CMultiZulu = CGreeter<kZuluClass, kZuluWho>;

QV_REGISTER_INTERFACE(CModuleGreeter, kGreeterName);
// Alpha first, Zulu second: in this module's own database Zulu (the newest) is current; after the
// hand-over Alpha (first in class-name order) is.
QV_REGISTER_INTERFACE(CMultiAlpha, kMultiName);
QV_REGISTER_INTERFACE(CMultiZulu, kMultiName);

qv::TInterfaceHolder<ITestGreeter> g_greeter(kGreeterName);
qv::TInterfaceHolder<ITestGreeter> g_multi(kMultiName);
qv::TInterfaceHolder<ITestGreeter> g_service(kServiceName);
qv::TInterfaceHolder<ITestGreeter> g_leftover(kLeftoverName);

CGreeter<kExtraClass, kExtraWho> g_extraGreeter;
std::optional<qv::CInterfaceRegistration> g_extraRegistration;

CGreeter<kLeftoverClass, kLeftoverWho> g_leftoverGreeter;
using StrayHolder = qv::TInterfaceHolder<ITestGreeter>;
alignas(StrayHolder) unsigned char g_strayHolderStorage[sizeof(StrayHolder)];

}  // namespace

QV_EXPORT_SET_MASTER_DATABASE();

QV_MODULE_EXPORT const char* TestModule_Seen(const char* holderName) {
  const qv::TInterfaceHolder<ITestGreeter>* holders[] = {&g_greeter, &g_multi, &g_service, &g_leftover};
  for (const auto* holder : holders) {
    if (qv::StrCompare(holder->GetName(), holderName) == 0) return *holder ? (*holder)->Who() : nullptr;
  }
  return "no such holder";
}

QV_MODULE_EXPORT void TestModule_RegisterExtra() {
  g_extraRegistration.emplace(&g_extraGreeter, kGreeterName);
}

QV_MODULE_EXPORT void TestModule_UnregisterExtra() { g_extraRegistration.reset(); }

// A module that breaks the rule: a registration made without a record (never removed) and a
// holder that is never destroyed (its registry references are never released either).
QV_MODULE_EXPORT void TestModule_LeaveLeftovers() {
  qv::RegisterInterface(&g_leftoverGreeter, kLeftoverName);
  new (g_strayHolderStorage) StrayHolder(kServiceName);
}

QV_MODULE_EXPORT void* TestModule_RegistryRoot() { return qv::CInterfaceRegistry::PeekRoot(); }

QV_MODULE_EXPORT void* TestModule_InterfaceDatabase() { return qv::GetInterfaceDatabase(); }
