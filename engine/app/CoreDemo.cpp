/*
 * Takes the interface registry through a module's load, late registration, unregistration and
 * unload, and compares the text holders return with what each step expects. The greeters here
 * register under two names during static initialisation, before the demo runs. The executable's
 * holder is read directly, the module's through an exported function found by name after loading.
 * Each mismatch clears one flag, which decides the result at the end, while a failed load or a
 * missing export ends the run at once.
 */
#include "engine/app/CoreDemo.h"

#include <cstdio>
#include <cstring>

#include "engine/app/demo/DemoInterfaces.h"
#include "engine/core/registry/LoadedModule.h"

namespace {

class CEngineGreeter : public IDemoGreeter {
 public:
  const char* GetClassName() const override { return "CEngineGreeter"; }
  const char* Greeting() const override { return "hello from the executable"; }
};

// Registered under a name the module only holds and does not implement, so a correct read from the
// module's side shows its holder reaching an object that lives in the executable.
class CEngineOnlyGreeter : public IDemoGreeter {
 public:
  const char* GetClassName() const override { return "CEngineOnlyGreeter"; }
  const char* Greeting() const override { return "the executable's own service"; }
};

QV_REGISTER_INTERFACE(CEngineGreeter, kDemoGreeterName);
QV_REGISTER_INTERFACE(CEngineOnlyGreeter, kDemoEngineGreeterName);

qv::TInterfaceHolder<IDemoGreeter> g_greeter(kDemoGreeterName);

// Compared byte for byte with what the Greeting methods return, the module's included, so a text
// changed on one side alone fails the demo.
constexpr char kExecutable[] = "hello from the executable";
constexpr char kModule[] = "hello from the module";
constexpr char kLate[] = "hello from the module's late greeter";
constexpr char kEngineOnly[] = "the executable's own service";

using DescribeFunction = const char* (*)(const char* holderName);
using ActionFunction = void (*)();

class Demo {
 public:
  bool Ok() const { return ok_; }

  void Step(const char* title) { std::printf("\n%s\n", title); }

  void Expect(const char* side, const char* holderName, const char* seen, const char* expected) {
    // Null is a valid expectation: if either text is null the pointers are compared instead, so
    // null matches only null and strcmp never receives it.
    const bool match =
        seen != nullptr && expected != nullptr ? std::strcmp(seen, expected) == 0 : seen == expected;
    std::printf("  %-10s holder of %-20s reads: %s%s\n", side, holderName, seen != nullptr ? seen : "(null)",
                match ? "" : "   <-- WRONG");
    if (!match) {
      std::printf("  expected: %s\n", expected != nullptr ? expected : "(null)");
      ok_ = false;
    }
  }

  void ExpectExecutable(const char* expected) {
    Expect("executable", kDemoGreeterName, g_greeter ? g_greeter->Greeting() : nullptr, expected);
  }

  void ExpectModule(DescribeFunction describe, const char* holderName, const char* expected) {
    Expect("module", holderName, describe(holderName), expected);
  }

  void Fail(const char* text, const char* detail) {
    std::printf("  %s: %s\n", text, detail);
    ok_ = false;
  }

 private:
  bool ok_ = true;
};

}  // namespace

namespace qv {

int RunCoreDemo() {
  Demo demo;
  std::printf("Quorvane core demo: one interface registry shared by the executable and a module\n");

  demo.Step("1. Before the module is loaded, the executable's greeter is the only one:");
  demo.ExpectExecutable(kExecutable);

  demo.Step("2. The module is loaded and handed the database; its greeter came in last, so it is current:");
  LoadedModule module;
  if (!module.Load(kDemoModuleFile)) {
    demo.Fail("cannot load the demo module", module.GetError().c_str());
    return 1;
  }
  auto describe = module.FindFunction<DescribeFunction>(kDemoModuleDescribe);
  auto registerLate = module.FindFunction<ActionFunction>(kDemoModuleRegisterLate);
  auto unregisterLate = module.FindFunction<ActionFunction>(kDemoModuleUnregisterLate);
  if (describe == nullptr || registerLate == nullptr || unregisterLate == nullptr) {
    demo.Fail("the demo module lacks an export", module.GetName().c_str());
    return 1;
  }
  demo.ExpectExecutable(kModule);
  demo.ExpectModule(describe, kDemoGreeterName, kModule);
  demo.ExpectModule(describe, kDemoEngineGreeterName, kEngineOnly);

  demo.Step("3. The module registers a second greeter; both sides switch to it:");
  registerLate();
  demo.ExpectExecutable(kLate);
  demo.ExpectModule(describe, kDemoGreeterName, kLate);

  demo.Step("4. It unregisters it; the lowest class name (CEngineGreeter) takes over on both sides:");
  // With the late greeter gone, CEngineGreeter and CModuleGreeter remain under the name. E sorts
  // before M, so the executable's greeter becomes current, although the module's was current
  // before the late one came.
  unregisterLate();
  demo.ExpectExecutable(kExecutable);
  demo.ExpectModule(describe, kDemoGreeterName, kExecutable);

  demo.Step("5. The module is unloaded; its exit handlers take its registrations and holders away:");
  // The three function pointers lead into the module's code and must not be called after this, so
  // only the executable's holder is read from here on.
  const uint32_t leftovers = module.Unload();
  demo.ExpectExecutable(kExecutable);
  std::printf("  leftovers removed after unloading: %u\n", leftovers);
  if (leftovers != 0) demo.Fail("the module left registrations behind", kDemoModuleFile);

  std::printf("\n%s\n", demo.Ok() ? "Core demo passed." : "Core demo FAILED.");
  return demo.Ok() ? 0 : 1;
}

}  // namespace qv
