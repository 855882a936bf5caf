/*
 * Checks that the registry provides a command-line object under its default name and that it can
 * be filled and queried through the interface.
 */
#include <gtest/gtest.h>

#include "engine/core/cmdline/CommandLineArgs.h"
#include "engine/core/registry/InterfaceRegistry.h"

namespace qv {
namespace {

TEST(CommandLineRegistrationTest, TheDefaultObjectIsRegistered) {
  TInterfaceHolder<ICommandLineArgs> holder("ICommandLineArgs.Default");
  ASSERT_TRUE(holder);
  EXPECT_STREQ(holder->GetClassName(), "ICommandLineArgsCommonImp");
  const char* argv[] = {"quorvane", "-caption", "Test"};
  ASSERT_TRUE(holder->SetFromArgv(3, argv));
  EXPECT_STREQ(holder->GetValue("caption"), "Test");
  // Empties the list again, so the test leaves no arguments behind in the object.
  EXPECT_TRUE(holder->SetFromArgv(0, argv));
}

}  // namespace
}  // namespace qv
