// Registration, lookup, dispatch and output of the console repository.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/console/ConsoleVars.h"
#include "modules/console/ConsoleRepository.h"
#include "tests/core/console/ConsoleTestSupport.h"

namespace qv {
namespace {

IConsoleRepository& Repo() { return GetConsoleRepository(); }

bool Set(const char* name, const char* value) { return Repo().Execute(name, 1, &value); }

TEST(ConsoleRepository, IsOneInstance) { EXPECT_EQ(&GetConsoleRepository(), &GetConsoleRepository()); }

TEST(ConsoleRepository, ExecutesRegisteredVariablesByCaseInsensitiveName) {
  CConsoleVarInt var("Net.Trace.Mesh", 0, "");
  EXPECT_TRUE(Set("Net.Trace.Mesh", "1"));
  EXPECT_EQ(var.Get(), 1);
  EXPECT_TRUE(Set("NET.TRACE.MESH", "2"));
  EXPECT_TRUE(Set("net.trace.mesh", "3"));
  EXPECT_EQ(var.Get(), 3);
  // Only ASCII letters fold; other characters must match exactly.
  EXPECT_FALSE(Set("Net_Trace_Mesh", "4"));
  EXPECT_FALSE(Set("Net.Trace.Mesh ", "4"));
  EXPECT_FALSE(Set("Net.Trace", "4"));
  EXPECT_EQ(var.Get(), 3);
}

TEST(ConsoleRepository, HandledDoesNotDependOnTheVariablesAnswer) {
  CConsoleVarBool var("Test.Flag", false, "");
  CConsoleOutputCapture capture;
  EXPECT_TRUE(Repo().Execute("Test.Flag", 0, nullptr));  // printed only: still handled
  EXPECT_TRUE(Set("Test.Flag", "yes"));                  // refused value: still handled
  EXPECT_EQ(test::DescribeOutput(capture),
            "V:Test.Flag = 0\nW:Warning: Bool was expecting 0 or 1 as input. Leaving variable unchanged.");
}

TEST(ConsoleRepository, UnknownAndMalformedCommandsAreNotHandled) {
  CConsoleOutputCapture capture;
  const char* args[] = {"1"};
  EXPECT_FALSE(Repo().Execute("No.Such.Variable", 1, args));
  Repo().Unhandled("No.Such.Variable", 1, args);
  EXPECT_FALSE(Repo().Execute(nullptr, 1, args));
  Repo().Unhandled(nullptr, 0, nullptr);
  EXPECT_EQ(test::DescribeOutput(capture), "");  // unhandled commands are the caller's settings
}

TEST(ConsoleRepository, NullArgumentArrayCountsAsNoArguments) {
  CConsoleVarInt var("Test.Number", 5, "");
  CConsoleOutputCapture capture;
  EXPECT_TRUE(Repo().Execute("Test.Number", 3, nullptr));
  EXPECT_TRUE(Repo().Execute("Test.Number", -2, nullptr));
  EXPECT_EQ(var.Get(), 5);
  EXPECT_EQ(test::DescribeOutput(capture), "V:Test.Number = 5\nV:Test.Number = 5");
}

TEST(ConsoleRepository, DestroyedVariableIsNoLongerReached) {
  auto var = std::make_unique<CConsoleVarInt>("Test.Gone", 0, "");
  EXPECT_TRUE(Set("Test.Gone", "1"));
  var.reset();  // the freed record must not be touched again (AddressSanitizer watches)
  EXPECT_FALSE(Set("Test.Gone", "2"));
  EXPECT_FALSE(Repo().Execute("test.gone", 0, nullptr));
}

TEST(ConsoleRepository, NewestOfOneNameTakesCommandsAndTheOlderComesBack) {
  CConsoleVarInt first("Test.Shared", 0, "");
  {
    auto second = std::make_unique<CConsoleVarInt>("TEST.shared", 0, "");
    auto third = std::make_unique<CConsoleVarInt>("test.SHARED", 0, "");
    EXPECT_TRUE(Set("Test.Shared", "3"));
    EXPECT_EQ(third->Get(), 3);
    second.reset();  // an older one leaving changes nothing
    EXPECT_TRUE(Set("Test.Shared", "4"));
    EXPECT_EQ(third->Get(), 4);
    third.reset();
  }
  EXPECT_TRUE(Set("Test.Shared", "5"));
  EXPECT_EQ(first.Get(), 5);
}

// A record whose typed part is built and destroyed by the test, to register it more than once.
class ManualVar final : public CConsoleVar {
 public:
  explicit ManualVar(const char* name) : CConsoleVar(name, "", __FILE__, __LINE__) {}
  bool Execute(int, const char* const*) override {
    ++calls;
    return true;
  }
  const char* GetTypeName() const override { return "Program"; }
  int calls = 0;
};

TEST(ConsoleRepository, RegisteringTwiceOrUnknownRecordsChangesNothing) {
  ManualVar var("Test.Manual");
  Repo().Register(&var);  // already registered by its constructor
  Repo().Unregister(&var);
  EXPECT_FALSE(Repo().Execute("Test.Manual", 0, nullptr));  // one Unregister removes it
  Repo().Unregister(&var);                                  // unknown now: ignored
  Repo().Register(nullptr);
  Repo().Unregister(nullptr);
  Repo().Register(&var);
  EXPECT_TRUE(Repo().Execute("Test.Manual", 0, nullptr));
  EXPECT_EQ(var.calls, 1);
}

TEST(ConsoleRepository, NamelessRecordIsRefused) {
  ManualVar var(nullptr);
  EXPECT_FALSE(Repo().Execute("", 0, nullptr));
}

// A command may print and register or unregister records while it runs: the repository holds no
// lock during the call.
std::unique_ptr<CConsoleVarInt> g_madeByCommand;

bool ReshapingCommand(int argc, const char* const* argv) {
  GetConsoleRepository().Print(kConsoleColourValue, 0, "running %d", argc);
  CConsoleVarBool temporary("Test.Temporary", true, "");
  GetConsoleRepository().Execute("Test.Temporary", 0, nullptr);
  g_madeByCommand = std::make_unique<CConsoleVarInt>("Test.Made", 9, "");
  return true;
}

TEST(ConsoleRepository, CommandMayPrintAndChangeRegistrations) {
  CConsoleCommand command("Test.Reshape", &ReshapingCommand, "");
  CConsoleOutputCapture capture;
  EXPECT_TRUE(Repo().Execute("Test.Reshape", 0, nullptr));
  EXPECT_EQ(test::DescribeOutput(capture), "V:running 0\nV:Test.Temporary = 1");
  EXPECT_TRUE(Set("Test.Made", "10"));
  EXPECT_EQ(g_madeByCommand->Get(), 10);
  g_madeByCommand.reset();
  EXPECT_FALSE(Repo().Execute("Test.Temporary", 0, nullptr));
}

// A command that destroys its own record while it runs.
std::unique_ptr<CConsoleCommand> g_selfDestroying;

bool DestroyOwnRecord(int, const char* const*) {
  g_selfDestroying.reset();
  return true;
}

TEST(ConsoleRepository, CommandMayDestroyItsOwnRecord) {
  g_selfDestroying = std::make_unique<CConsoleCommand>("Test.SelfDestroy", &DestroyOwnRecord, "");
  EXPECT_TRUE(Repo().Execute("Test.SelfDestroy", 0, nullptr));
  EXPECT_EQ(g_selfDestroying, nullptr);
  EXPECT_FALSE(Repo().Execute("Test.SelfDestroy", 0, nullptr));
}

TEST(ConsoleRepository, PrintFormatsInFullAndReachesEverySink) {
  CConsoleOutputCapture first;
  std::string longText(1500, 'x');  // longer than the stack buffer
  {
    CConsoleOutputCapture second;
    Repo().Print(0xffffffffu, 0, "%s-%d-%s", "a", 42, longText.c_str());
    EXPECT_EQ(test::DescribeOutput(second), "ffffffff:a-42-" + longText);
  }
  Repo().Print(kConsoleColourWarning, 0, "%s", "only the first");
  Repo().Print(kConsoleColourValue, 0, nullptr);  // ignored
  EXPECT_EQ(test::DescribeOutput(first), "ffffffff:a-42-" + longText + "\nW:only the first");
}

// A sink that prints from inside its callback: the nested print is dropped, not deadlocked.
class EchoingSink final : public IConsoleOutputSink {
 public:
  void OnConsoleOutput(uint32_t, const char* text) override {
    seen += text;
    GetConsoleRepository().Print(kConsoleColourValue, 0, "echo of %s", text);
  }
  std::string seen;
};

TEST(ConsoleRepository, SinkThatPrintsDoesNotDeadlock) {
  EchoingSink sink;
  Repo().AddOutputSink(&sink);
  Repo().AddOutputSink(&sink);  // once only
  Repo().Print(kConsoleColourValue, 0, "hello");
  Repo().RemoveOutputSink(&sink);
  Repo().Print(kConsoleColourValue, 0, "after");
  EXPECT_EQ(sink.seen, "hello");
}

TEST(ConsoleStringRef, SharesImmutableText) {
  CConsoleStringRef empty;
  EXPECT_STREQ(empty.Get(), "");
  EXPECT_STREQ(CConsoleStringRef(nullptr).Get(), "");
  EXPECT_EQ(CConsoleStringRef("").Length(), 0u);

  CConsoleStringRef a("alpha");
  CConsoleStringRef b(a);
  EXPECT_EQ(a.Get(), b.Get());  // one shared block
  const char* held = b.Get();
  a = CConsoleStringRef("beta");
  EXPECT_STREQ(a.Get(), "beta");
  EXPECT_STREQ(held, "alpha");  // the old text lives while b holds it
  a = a;
  EXPECT_STREQ(a.Get(), "beta");
  CConsoleStringRef moved(std::move(a));
  EXPECT_STREQ(moved.Get(), "beta");
  EXPECT_EQ(moved.Length(), 4u);
  b = moved;
  EXPECT_STREQ(b.Get(), "beta");
}

}  // namespace
}  // namespace qv
