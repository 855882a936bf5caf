/*
 * Looks up the server's console state by its registered name and checks that it keeps one table
 * across calls, in which values are found regardless of case.
 */
#include <gtest/gtest.h>

#include "engine/server/clients/ServerClients.h"

namespace qv {
namespace {

TEST(ServerConsoleState, RegisteredUnderItsNameWithItsOwnTable) {
  TInterfaceHolder<IServerConsoleState> holder("IServerConsoleState.Default");
  ASSERT_TRUE(holder);
  EXPECT_STREQ(holder->GetClassName(), "CServerConsoleState");
  CConsoleState* state = holder->GetConsoleState();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state, holder->GetConsoleState());
  ExecuteConsoleLine(*state, "ServerOnlyValue 42");
  ASSERT_NE(state->FindValue("serveronlyvalue"), nullptr);
  EXPECT_STREQ(state->FindValue("ServerOnlyValue")->GetText(), "42");
  // Empties the table so that the value is not left behind in the registered state.
  state->Clear();
}

}  // namespace
}  // namespace qv
