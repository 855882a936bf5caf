#include <dlfcn.h>
#include <gtest/gtest.h>
#include <math.h>

#include <string>

#include "engine/core/platform/Platform.h"

namespace qv {
namespace {

TEST(ModulesTest, MissingModulesFailCleanly) {
  for (const char* name : {"NoSuchModule.so", "\\no\\such\\folder\\Module.so", "relative\\Missing.so"}) {
    EXPECT_EQ(PlatformLoadLibrary(name), nullptr) << name;
    EXPECT_STRNE(PlatformModuleError(), "") << name;
    EXPECT_FALSE(PlatformIsModuleLoaded(name)) << name;
  }
  EXPECT_EQ(PlatformLoadLibrary(""), nullptr);
  EXPECT_EQ(PlatformLoadLibrary(nullptr), nullptr);
  EXPECT_EQ(PlatformGetProcAddress(nullptr, "x"), nullptr);
  EXPECT_FALSE(PlatformFreeLibrary(nullptr));
}

TEST(ModulesTest, BareNamesComeOnlyFromTheExecutableFolder) {
  // On the library search path, but not beside the test program.
  EXPECT_EQ(PlatformLoadLibrary("libm.so.6"), nullptr);

  // Built beside the test program; found ignoring case.
  ModuleHandle module = PlatformLoadLibrary("platformtestmodule.SO");
  ASSERT_NE(module, nullptr) << PlatformModuleError();
  EXPECT_TRUE(PlatformIsModuleLoaded("PlatformTestModule.so"));
  auto answer = reinterpret_cast<int (*)()>(PlatformGetProcAddress(module, "PlatformTestModuleAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(PlatformGetProcAddress(module, "NoSuchSymbol"), nullptr);
  EXPECT_STRNE(PlatformModuleError(), "");
  EXPECT_TRUE(PlatformFreeLibrary(module));
}

TEST(ModulesTest, PathsLoadAsGiven) {
  Dl_info info{};
  double (*cosine)(double) = &::cos;
  ASSERT_NE(dladdr(reinterpret_cast<void*>(cosine), &info), 0);
  std::string path = info.dli_fname;  // the math library's full path, written as an engine path
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  ModuleHandle module = PlatformLoadLibrary(path.c_str());
  ASSERT_NE(module, nullptr) << PlatformModuleError();
  EXPECT_TRUE(PlatformIsModuleLoaded(path.c_str()));
  EXPECT_NE(PlatformGetProcAddress(module, "cos"), nullptr);
  EXPECT_TRUE(PlatformFreeLibrary(module));
}

}  // namespace
}  // namespace qv
