// Two modules for real: this program (the engine side) loads RegistryTestModule.so, which has its
// own registry compiled in, and hands it this program's database.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/platform/Platform.h"
#include "engine/core/registry/InterfaceDatabase.h"
#include "engine/core/registry/LoadedModule.h"
#include "engine/core/registry/ModuleExport.h"
#include "tests/core/registry/module/TestInterfaces.h"

namespace qv::test {
namespace {

class CEngineGreeter : public ITestGreeter {
 public:
  CEngineGreeter(const char* className, const char* who) : className_(className), who_(who) {}
  const char* GetClassName() const override { return className_; }
  const char* Who() const override { return who_; }

 private:
  const char* className_;
  const char* who_;
};

std::string Who(const char* who) { return who != nullptr ? who : "null"; }
std::string Who(const TInterfaceHolder<ITestGreeter>& holder) { return holder ? holder->Who() : "null"; }

// Every implementation and holder of the database that lies in the range.
int CountInRange(const CInterfaceDatabase* database, const ModuleAddressRange& range) {
  int count = 0;
  for (uint32_t i = 0; database != nullptr && i < database->GetEntryCount(); ++i) {
    const CInterfaceEntry* entry = database->GetEntry(i);
    for (uint32_t j = 0; j < entry->Implementations().Count(); ++j)
      count += range.Contains(entry->Implementations()[j]);
    for (uint32_t j = 0; j < entry->Holders().Count(); ++j) count += range.Contains(entry->Holders()[j]);
  }
  return count;
}

class ModuleHandOver : public ::testing::Test {
 protected:
  // Class names chosen so that the module's greeter ("CModuleGreeter") sorts first.
  CEngineGreeter engineGreeter_{"CTestEngineGreeter", "engine"};
  CEngineGreeter service_{"CTestService", "service"};
  CEngineGreeter engineLeftover_{"CTestLeftover", "engine leftover"};
  CInterfaceRegistration greeterRegistration_{&engineGreeter_, kGreeterName};
  CInterfaceRegistration serviceRegistration_{&service_, kServiceName};
  CInterfaceRegistration leftoverRegistration_{&engineLeftover_, kLeftoverName};
  TInterfaceHolder<ITestGreeter> greeter_{kGreeterName};
  TInterfaceHolder<ITestGreeter> multi_{kMultiName};
  TInterfaceHolder<ITestGreeter> service_holder_{kServiceName};
  TInterfaceHolder<ITestGreeter> leftover_{kLeftoverName};
};

TEST_F(ModuleHandOver, ModulesKeepSeparateRegistriesUntilTheHandOverThenShareOne) {
  ModuleHandle module = PlatformLoadLibrary(kTestModuleFile);
  ASSERT_NE(module, nullptr) << PlatformModuleError();
  auto seen = reinterpret_cast<TestModuleSeenFunction>(PlatformGetProcAddress(module, kTestModuleSeen));
  auto moduleRoot =
      reinterpret_cast<TestModulePointerFunction>(PlatformGetProcAddress(module, kTestModuleRoot));
  auto moduleDatabase =
      reinterpret_cast<TestModulePointerFunction>(PlatformGetProcAddress(module, kTestModuleDatabase));
  auto registerExtra =
      reinterpret_cast<TestModuleActionFunction>(PlatformGetProcAddress(module, kTestModuleRegisterExtra));
  auto unregisterExtra =
      reinterpret_cast<TestModuleActionFunction>(PlatformGetProcAddress(module, kTestModuleUnregisterExtra));
  auto setMaster =
      reinterpret_cast<SetMasterDatabaseFunction>(PlatformGetProcAddress(module, kSetMasterDatabaseExport));
  ASSERT_TRUE(seen && moduleRoot && moduleDatabase && registerExtra && unregisterExtra && setMaster);
  ModuleAddressRange range;
  ASSERT_TRUE(FindModuleAddressRange(reinterpret_cast<const void*>(seen), &range));

  // The module's start-up initialisers built a root and a database of its own: had its registry
  // functions bound to this program's, they would be the same.
  EXPECT_NE(moduleRoot(), nullptr);
  EXPECT_NE(moduleRoot(), CInterfaceRegistry::PeekRoot());
  EXPECT_NE(moduleDatabase(), GetInterfaceDatabase());
  EXPECT_EQ(Who(greeter_), "engine");
  EXPECT_EQ(Who(multi_), "null");
  EXPECT_EQ(Who(seen(kGreeterName)), "module");
  EXPECT_EQ(Who(seen(kMultiName)), "zulu");  // the newest of its two
  EXPECT_EQ(Who(seen(kServiceName)), "null");

  setMaster(GetInterfaceDatabase());
  EXPECT_EQ(moduleDatabase(), GetInterfaceDatabase());
  EXPECT_EQ(Who(greeter_), "module");  // merged in after the engine's own: newer
  EXPECT_EQ(Who(seen(kGreeterName)), "module");
  EXPECT_EQ(Who(seen(kServiceName)), "service");
  EXPECT_EQ(Who(multi_), "alpha");  // the merge makes the first in class-name order current
  EXPECT_EQ(Who(seen(kMultiName)), "alpha");

  // A second hand-over, or one with null, changes nothing.
  auto* other = new CInterfaceDatabase;
  setMaster(other);
  setMaster(nullptr);
  EXPECT_EQ(moduleDatabase(), GetInterfaceDatabase());
  DestroyInterfaceDatabase(other);

  // The module registers and unregisters into the shared database.
  registerExtra();
  EXPECT_EQ(Who(greeter_), "extra");
  EXPECT_EQ(Who(seen(kGreeterName)), "extra");
  unregisterExtra();
  EXPECT_EQ(Who(greeter_), "module");  // "CModuleGreeter" sorts before "CTestEngineGreeter"
  EXPECT_EQ(Who(seen(kGreeterName)), "module");

  // Unloading runs the module's exit handlers: its registrations and holders leave.
  ASSERT_TRUE(PlatformFreeLibrary(module));
  ASSERT_FALSE(IsModuleRangeMapped(range));
  EXPECT_EQ(Who(greeter_), "engine");
  EXPECT_EQ(Who(multi_), "null");
  EXPECT_EQ(CountInRange(GetInterfaceDatabase(), range), 0);
  EXPECT_EQ(PurgeModuleFromDatabase(GetInterfaceDatabase(), range, kTestModuleFile), 0u);
  EXPECT_EQ(GetInterfaceDatabase()->CountRefs(), 2u);  // this program's current and local
}

TEST_F(ModuleHandOver, LeftoversOfAnUnloadedModuleAreRemoved) {
  LoadedModule module;
  ASSERT_TRUE(module.Load(kTestModuleFile)) << module.GetError();
  auto leaveLeftovers = module.FindFunction<TestModuleActionFunction>(kTestModuleLeaveLeftovers);
  ASSERT_NE(leaveLeftovers, nullptr);
  EXPECT_EQ(Who(greeter_), "module");
  leaveLeftovers();
  EXPECT_EQ(Who(leftover_), "leftover");
  const ModuleAddressRange range = module.GetAddressRange();
  ASSERT_FALSE(range.IsEmpty());
  EXPECT_TRUE(range.Contains(reinterpret_cast<const void*>(leaveLeftovers)));
  // Three greeters and four holders of the module, then the two leftovers.
  ASSERT_EQ(CountInRange(GetInterfaceDatabase(), range), 3 + 4 + 2);

  // The stray holder and the raw registration are all that stays behind after the exit handlers.
  EXPECT_EQ(module.Unload(), 2u);
  EXPECT_FALSE(module.IsLoaded());
  EXPECT_FALSE(IsModuleRangeMapped(range));
  EXPECT_EQ(CountInRange(GetInterfaceDatabase(), range), 0);
  EXPECT_EQ(Who(leftover_), "engine leftover");
  EXPECT_EQ(Who(greeter_), "engine");
  // The module's root let go of this database although the stray holder never released it.
  EXPECT_EQ(GetInterfaceDatabase()->CountRefs(), 2u);

  // A newer service tells every holder of its name; a stray holder left in the entry would be
  // written through unmapped memory.
  CEngineGreeter newer("CTestNewerService", "newer service");
  {
    CInterfaceRegistration registration(&newer, kServiceName);
    EXPECT_EQ(Who(service_holder_), "newer service");
  }
  EXPECT_EQ(Who(service_holder_), "service");
}

TEST(LoadedModule, FailsClearlyForAMissingModuleOrOneWithoutTheExport) {
  LoadedModule module;
  EXPECT_FALSE(module.Load("NoSuchModule.so"));
  EXPECT_FALSE(module.GetError().empty());
  EXPECT_FALSE(module.IsLoaded());
  EXPECT_FALSE(module.Load("libquorvane_memory.so"));  // a shared module that takes no part
  EXPECT_NE(module.GetError().find("SetMasterDatabase"), std::string::npos) << module.GetError();
  EXPECT_FALSE(module.IsLoaded());
  EXPECT_EQ(module.Unload(), 0u);
}

}  // namespace
}  // namespace qv::test
