/*
 * Checks loading shared modules by name or path, and finding data files shipped with the program.
 * A bare module name is looked up beside the executable alone, ignoring case, while a full path is
 * loaded from where it points. Data files are tried in the working folder first and then beside
 * the executable. The tests rely on PlatformTestModule.so having been built next to the test
 * program.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <math.h>

#include <filesystem>
#include <string>

#include "engine/core/platform/Platform.h"
#include "tests/core/platform/PlatformTestSupport.h"

namespace qv {
namespace {

TEST(ModulesTest, MissingModulesFailCleanly) {
  // One bare name, one absolute path and one relative path, as these are looked up differently.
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
  // The symbol comes back as an untyped address; the cast must match the signature of the function
  // in the module.
  auto answer = reinterpret_cast<int (*)()>(PlatformGetProcAddress(module, "PlatformTestModuleAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(PlatformGetProcAddress(module, "NoSuchSymbol"), nullptr);
  EXPECT_STRNE(PlatformModuleError(), "");
  EXPECT_TRUE(PlatformFreeLibrary(module));
}

TEST(ModulesTest, PathsLoadAsGiven) {
  Dl_info info{};
  // The typed pointer picks the double version among the overloads of cos.
  double (*cosine)(double) = &::cos;
  // dladdr names the loaded object that contains the address, which saves the test from assuming
  // where the library is installed.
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

// Data files shipped beside the executable: the working folder first, then the executable's
// folder (where this test program and its module were built), else the name as given.
TEST(ModulesTest, ShippedDataFilesAreFoundFromTheWorkingFolderThenBesideTheExecutable) {
  const std::string exeFolder = GetExecutableFolder();
  ASSERT_FALSE(exeFolder.empty());
  EXPECT_TRUE(IsPlainFile((exeFolder + "/PlatformTestModule.so").c_str()));

  test::TempTestFolder work;
  ASSERT_TRUE(work.Valid());
  work.WriteFile("local.txt", "here");
  // Shares its name with the real module, so both places have a match and the order of the search
  // shows.
  work.WriteFile("PlatformTestModule.so", "the working folder's own");
  // The working folder belongs to the whole process, so it is put back at the end, before work
  // deletes the folder the process would still be in.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(work.Native());
  InvalidatePathCache();

  struct Case {
    std::string name;
    std::string expected;
  };
  const Case cases[] = {
      {"local.txt", "local.txt"},
      {".\\local.txt", ".\\local.txt"},
      {"PlatformTestModule.so", "PlatformTestModule.so"},
      {"platformtestmodule.SO", "platformtestmodule.SO"},
      {".\\missing.txt", ".\\missing.txt"},
      {work.Engine("missing.txt"), work.Engine("missing.txt")},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LocateShippedDataFile(c.name.c_str()), c.expected) << c.name;
  std::filesystem::remove(work.Native("PlatformTestModule.so"));
  // The file was removed directly through std::filesystem, so a cached listing could still show
  // it.
  InvalidatePathCache();
  EXPECT_EQ(LocateShippedDataFile("PlatformTestModule.so"), exeFolder + "/PlatformTestModule.so");
  // The name is appended to the folder as given, with its ".\" kept; the result is not normalized.
  EXPECT_EQ(LocateShippedDataFile(".\\PlatformTestModule.so"), exeFolder + "/.\\PlatformTestModule.so");
  EXPECT_TRUE(IsPlainFile(LocateShippedDataFile("platformtestmodule.SO").c_str()));
  EXPECT_EQ(LocateShippedDataFile(nullptr), "");

  std::filesystem::current_path(previous);
  InvalidatePathCache();
}

}  // namespace
}  // namespace qv
