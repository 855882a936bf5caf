// Parsing, printing and warnings of the six variable types, as one table of commands.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/console/ConsoleVars.h"
#include "tests/core/console/ConsoleTestSupport.h"

namespace qv {
namespace {

// The order matters: the values index the name arrays in Describe and in the type name test, which
// also casts 0 to 5 back to Kind. A new kind has to be added in all these places.
enum class Kind { Bool, Int, UInt, Float, String, Program };

std::string g_programCalls;  // what the test command saw: "argc:arg,arg"

// Records the call as text, so the arguments {"a", "b c"} give "2:a,b c". It answers false only
// when the first argument is "fail", which lets the table check that the handler's answer comes
// back through Execute.
bool RecordingCommand(int argc, const char* const* argv) {
  g_programCalls = std::to_string(argc) + ":";
  for (int i = 0; i < argc; ++i) {
    if (i > 0) g_programCalls += ',';
    g_programCalls += argv[i] != nullptr ? argv[i] : "(null)";
  }
  return !(argc > 0 && argv[0] != nullptr && std::string(argv[0]) == "fail");
}

// Defaults: Bool 1, Int 7, UInt 7, Float 2.5, String "start".
std::unique_ptr<CConsoleVar> MakeVariable(Kind kind) {
  // All kinds share this name, which is why each printed row of the table begins with "V:Test.Var
  // = ".
  const char* name = "Test.Var";
  switch (kind) {
    case Kind::Bool:
      return std::make_unique<CConsoleVarBool>(name, true, "");
    case Kind::Int:
      return std::make_unique<CConsoleVarInt>(name, 7, "");
    case Kind::UInt:
      return std::make_unique<CConsoleVarUInt>(name, 7u, "");
    case Kind::Float:
      return std::make_unique<CConsoleVarFloat>(name, 2.5f, "");
    case Kind::String:
      return std::make_unique<CConsoleVarString>(name, "start", "");
    case Kind::Program:
      return std::make_unique<CConsoleCommand>(name, &RecordingCommand, "");
  }
  return nullptr;
}

// Turns the current value into text so that one string column can serve all kinds. The casts are
// unchecked: kind must be the one that MakeVariable built var with.
std::string ValueText(Kind kind, CConsoleVar& var) {
  char text[64];
  switch (kind) {
    case Kind::Bool:
      return static_cast<CConsoleVarBool&>(var).Get() ? "1" : "0";
    case Kind::Int:
      return std::to_string(static_cast<CConsoleVarInt&>(var).Get());
    case Kind::UInt:
      return std::to_string(static_cast<CConsoleVarUInt&>(var).Get());
    case Kind::Float:
      // %g drops trailing zeros, so 2.5 is compared as "2.5" although the variable itself prints
      // "2.500000". Its six significant digits also hide float rounding, so 0.1f gives "0.1".
      std::snprintf(text, sizeof(text), "%g", static_cast<double>(static_cast<CConsoleVarFloat&>(var).Get()));
      return text;
    case Kind::String:
      return static_cast<CConsoleVarString&>(var).Get();
    // A command has no value of its own; the recorded call takes its place.
    case Kind::Program:
      return g_programCalls;
  }
  return "";
}

// One Execute call and all that it may affect. Empty args means a call without arguments, which
// prints a value variable and returns false; a null element is passed on as a null argument.
struct Case {
  Kind kind;
  std::vector<const char*> args;
  std::string value;  // value after Execute (for Program: the handler's call)
  bool result;
  std::string printed;
};

// The leading "W:" is the colour mark that DescribeOutput adds, not part of the printed message.
const std::string kBoolWarning = "W:Warning: Bool was expecting 0 or 1 as input. Leaving variable unchanged.";
const std::string kUIntWarning = "W:Warning: UInt was expecting unsigned input. Leaving variable unchanged.";

// Refused rows repeat the default in the value column, which shows that nothing was stored. The
// UInt sign check works on the clamped signed parse: "3000000000" becomes 2147483647 there, is not
// negative, and is then read again as unsigned, giving 3000000000. "-99999999999" becomes
// -2147483648 and is refused, while "-0" parses to 0 and is accepted.
const Case kCases[] = {
    // Bool: exactly one argument, "0" or "1".
    {Kind::Bool, {}, "1", false, "V:Test.Var = 1"},
    {Kind::Bool, {"0"}, "0", true, ""},
    {Kind::Bool, {"1"}, "1", true, ""},
    {Kind::Bool, {"true"}, "1", false, kBoolWarning},
    {Kind::Bool, {"2"}, "1", false, kBoolWarning},
    {Kind::Bool, {"10"}, "1", false, kBoolWarning},
    {Kind::Bool, {"00"}, "1", false, kBoolWarning},
    {Kind::Bool, {"1", "1"}, "1", false, kBoolWarning},
    {Kind::Bool, {"0", "0"}, "1", false, kBoolWarning},
    {Kind::Bool, {""}, "1", false, kBoolWarning},
    {Kind::Bool, {nullptr}, "1", false, kBoolWarning},
    // Int: strtol base 0 with a 32-bit long.
    {Kind::Int, {}, "7", false, "V:Test.Var = 7"},
    {Kind::Int, {"010"}, "8", true, ""},
    {Kind::Int, {"0x10"}, "16", true, ""},
    {Kind::Int, {"-5"}, "-5", true, ""},
    {Kind::Int, {" +42"}, "42", true, ""},
    {Kind::Int, {"12abc"}, "12", true, ""},
    {Kind::Int, {"abc"}, "0", true, ""},
    {Kind::Int, {nullptr}, "0", true, ""},
    {Kind::Int, {"3", "4"}, "3", true, ""},
    {Kind::Int, {"2147483647"}, "2147483647", true, ""},
    {Kind::Int, {"2147483648"}, "2147483647", true, ""},
    {Kind::Int, {"4294967295"}, "2147483647", true, ""},
    {Kind::Int, {"0xFFFFFFFF"}, "2147483647", true, ""},
    {Kind::Int, {"-2147483648"}, "-2147483648", true, ""},
    {Kind::Int, {"-99999999999"}, "-2147483648", true, ""},
    {Kind::Int, {"99999999999999999999999"}, "2147483647", true, ""},
    // UInt: refused when the signed parse is negative, else strtoul base 0 with a 32-bit long.
    {Kind::UInt, {}, "7", false, "V:Test.Var = 7"},
    {Kind::UInt, {"-1"}, "7", false, kUIntWarning},
    {Kind::UInt, {"-99999999999"}, "7", false, kUIntWarning},
    {Kind::UInt, {"0x10"}, "16", true, ""},
    {Kind::UInt, {"12abc"}, "12", true, ""},
    {Kind::UInt, {"-0"}, "0", true, ""},
    {Kind::UInt, {nullptr}, "0", true, ""},
    {Kind::UInt, {"3000000000"}, "3000000000", true, ""},
    {Kind::UInt, {"4294967295"}, "4294967295", true, ""},
    {Kind::UInt, {"0xFFFFFFFF"}, "4294967295", true, ""},
    {Kind::UInt, {"4294967296"}, "4294967295", true, ""},
    {Kind::UInt, {"99999999999"}, "4294967295", true, ""},
    {Kind::UInt, {"99999999999999999999999"}, "4294967295", true, ""},
    // Float: strtod, stored as float.
    {Kind::Float, {}, "2.5", false, "V:Test.Var = 2.500000"},
    {Kind::Float, {"1.5"}, "1.5", true, ""},
    {Kind::Float, {"-3e2"}, "-300", true, ""},
    {Kind::Float, {"0.1"}, "0.1", true, ""},
    {Kind::Float, {"abc"}, "0", true, ""},
    {Kind::Float, {nullptr}, "0", true, ""},
    // String: the first argument's text.
    {Kind::String, {}, "start", false, "V:Test.Var = start"},
    {Kind::String, {"hello world"}, "hello world", true, ""},
    {Kind::String, {"a", "b"}, "a", true, ""},
    {Kind::String, {""}, "", true, ""},
    {Kind::String, {nullptr}, "", true, ""},
    // Program: the handler gets every argument and decides the answer.
    {Kind::Program, {}, "0:", true, ""},
    {Kind::Program, {"a", "b c"}, "2:a,b c", true, ""},
    {Kind::Program, {"fail"}, "1:fail", false, ""},
};

// Names the failing row in the test output, for example "Int [0x10]"; brackets keep an empty
// argument visible.
std::string Describe(const Case& c) {
  static const char* const kNames[] = {"Bool", "Int", "UInt", "Float", "String", "Program"};
  std::string text = kNames[static_cast<int>(c.kind)];
  for (const char* arg : c.args) text += std::string(" [") + (arg != nullptr ? arg : "(null)") + "]";
  return text;
}

TEST(ConsoleVars, ExecuteTable) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(Describe(c));
    // The record is global, so it is emptied for each row; otherwise a command that never called
    // its handler could match the text of an earlier row.
    g_programCalls.clear();
    // A fresh variable for each row starts from the default, so the rows don't depend on their
    // order.
    std::unique_ptr<CConsoleVar> var = MakeVariable(c.kind);
    // Created before Execute so that it receives what the call prints, and anew for each row so
    // that no lines carry over.
    CConsoleOutputCapture capture;
    // For a row without arguments data() may be null, so Execute must not read argv when argc is
    // 0.
    bool result = var->Execute(static_cast<int>(c.args.size()), c.args.data());
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(ValueText(c.kind, *var), c.value);
    // Compared in full, so a row with empty printed text also proves that the call stayed silent.
    EXPECT_EQ(test::DescribeOutput(capture), c.printed);
  }
}

TEST(ConsoleVars, TypeNamesAndDeclaration) {
  const char* const kExpected[] = {"Bool", "Int", "UInt", "Float", "String", "Program"};
  // The bound is the number of kinds, and kExpected follows their order.
  for (int kind = 0; kind < 6; ++kind) {
    std::unique_ptr<CConsoleVar> var = MakeVariable(static_cast<Kind>(kind));
    EXPECT_STREQ(var->GetTypeName(), kExpected[kind]);
  }
  // The declaration has to stay on the very next line: a line put between the two, even a comment,
  // makes the expected number wrong. The variable records the place where it is declared, without
  // being passed it.
  int line = __LINE__ + 1;
  CConsoleVarInt declared("Test.Declared", 1, "help text");
  EXPECT_STREQ(declared.GetHelp(), "help text");
  EXPECT_EQ(declared.GetLine(), line);
  // Only the file name is searched for, as the path in front of it depends on how the build names
  // its sources.
  EXPECT_NE(std::string(declared.GetSourceFile()).find("ConsoleVarsTableTest.cpp"), std::string::npos);
}

TEST(ConsoleVars, OutputTraceIsRegisteredAndOff) {
  CConsoleOutputCapture capture;
  // Run by name through the repository, so it passes only if the variable is registered. The
  // repository answers true here, although in the table above a variable that only prints its
  // value answers false.
  EXPECT_TRUE(GetConsoleRepository().Execute("Console.Output.Trace", 0, nullptr));
  EXPECT_EQ(test::DescribeOutput(capture), "V:Console.Output.Trace = 0");
  EXPECT_STREQ(
      g_consoleOutputTrace.GetHelp(),
      "When set to true, all output that is sent through the console will also be echoed through the "
      "trace call so that it can be seen in the debugger on appropriate platforms");
}

}  // namespace
}  // namespace qv
