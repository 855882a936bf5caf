/*
 * Checks how arguments get into the list and how they are looked up. Parse splits one text by
 * quoting rules, while SetFromArgv takes arguments that are already split and leaves quotes and
 * backslashes alone; both replace the earlier contents and cut an argument to 259 characters.
 * GetArg then reads by index, and GetValue returns the argument that follows a named switch.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/cmdline/CommandLineArgs.h"

namespace qv {
namespace {

// Copies the list into strings, so that a whole result can be compared at once and a failure
// prints every argument.
std::vector<std::string> ArgsOf(const ICommandLineArgs& args) {
  std::vector<std::string> out;
  for (int i = 0; i < args.GetCount(); ++i) out.emplace_back(args.GetArg(i));
  return out;
}

struct ParseCase {
  const char* name;
  std::string text;
  std::vector<std::string> args;
};

// Backslashes are special only in front of a quote: each pair gives one backslash, and an odd one
// left over makes the quote literal. Three backslashes and a quote therefore give one backslash
// and a quote character, and since no quoted part was opened, the next space splits. Elsewhere
// backslashes stay as they are. When a quoted argument is cut at 259 characters, the rest is still
// consumed up to its closing quote, so it does not turn into further arguments.
TEST(CommandLineParseTest, SplitsTextAsWindowsDoes) {
  const std::string longArg(300, 'x');
  const ParseCase cases[] = {
      {"plain", "game.exe -shell game.so", {"game.exe", "-shell", "game.so"}},
      {"white space", " \t a \r\n\v b\f ", {"a", "b"}},
      {"quoted space", "\"C:\\Program Files\\game.exe\" -x", {"C:\\Program Files\\game.exe", "-x"}},
      {"quotes inside", "a\"b c\"d e", {"ab cd", "e"}},
      {"empty quotes", "\"\" x \"\"", {"", "x", ""}},
      {"unclosed quote", "\"open to the end  ", {"open to the end  "}},
      {"one backslash quote", "\\\"a", {"\"a"}},
      {"two backslashes quote", "\\\\\"a b\" c", {"\\a b", "c"}},
      {"three backslashes quote", "\\\\\\\"a b", {"\\\"a", "b"}},
      {"four backslashes quote", "\\\\\\\\\"a b\"", {"\\\\a b"}},
      {"literal quote in quotes", "\"say \\\"hi\\\"\"", {"say \"hi\""}},
      {"backslashes elsewhere", "C:\\dir\\\\sub\\ x\\", {"C:\\dir\\\\sub\\", "x\\"}},
      {"trailing backslashes", "a\\\\", {"a\\\\"}},
      {"high bytes are not space", "caf\xc3\xa9\xa0x y", {"caf\xc3\xa9\xa0x", "y"}},
      {"long argument cut", "-a " + longArg + " -b", {"-a", std::string(259, 'x'), "-b"}},
      {"cut inside quotes", "\"" + longArg + " tail\" next", {std::string(259, 'x'), "next"}},
      {"empty", "", {}},
      {"only space", "  \t\n ", {}},
  };
  // One object serves all the cases, so each case also shows that nothing of the one before
  // remains.
  ICommandLineArgsCommonImp args;
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(args.Parse(c.text.c_str()));
    EXPECT_EQ(ArgsOf(args), c.args);
  }
}

TEST(CommandLineParseTest, NullTextAndReparseEmptyTheList) {
  ICommandLineArgsCommonImp args;
  ASSERT_TRUE(args.Parse("a b c"));
  ASSERT_TRUE(args.Parse("d"));
  EXPECT_EQ(ArgsOf(args), std::vector<std::string>{"d"});
  EXPECT_TRUE(args.Parse(nullptr));
  EXPECT_EQ(args.GetCount(), 0);
  EXPECT_EQ(args.GetArg(0), nullptr);
}

TEST(CommandLineParseTest, GetArgOutsideTheListIsNull) {
  ICommandLineArgsCommonImp args;
  ASSERT_TRUE(args.Parse("zero one"));
  EXPECT_STREQ(args.GetArg(1), "one");
  EXPECT_EQ(args.GetArg(2), nullptr);
  EXPECT_EQ(args.GetArg(-1), nullptr);
  EXPECT_STREQ(args.GetClassName(), "ICommandLineArgsCommonImp");
}

TEST(CommandLineParseTest, SetFromArgvKeepsArgumentsVerbatim) {
  const std::string longArg(300, 'y');
  // The count passed below is 7, which leaves out the closing null pointer. Parse would have
  // changed several of these texts, for instance by dropping the empty one or unescaping the
  // quotes.
  const char* argv[] = {"/opt/quorvane/quorvane", "say \"hi\"", "C:\\dir\\\"x", "a\\\\\"b", "",
                        longArg.c_str(),          "-caption",   nullptr};
  ICommandLineArgsCommonImp args;
  ASSERT_TRUE(args.Parse("left over"));
  ASSERT_TRUE(args.SetFromArgv(7, argv));
  EXPECT_EQ(ArgsOf(args), (std::vector<std::string>{"/opt/quorvane/quorvane", "say \"hi\"", "C:\\dir\\\"x",
                                                    "a\\\\\"b", "", std::string(259, 'y'), "-caption"}));
  // The switch is the last argument, so it is found but has no value: the result is an empty
  // string, not null.
  EXPECT_STREQ(args.GetValue("caption"), "");

  // A count of 0 empties the list even though the array holds entries.
  ASSERT_TRUE(args.SetFromArgv(0, argv));
  EXPECT_EQ(args.GetCount(), 0);
}

struct ValueCase {
  const char* name;
  const char* value;  // null: absent
};

// The name is given without its dash, matches in any case, and the first match wins, so -ARCH
// two.arch04 is not reached. The next argument is the value even if it looks like a switch itself:
// caption yields -workingdir. An argument without a dash is never matched as a name.
TEST(CommandLineValueTest, FindsTheArgumentAfterTheFirstSwitch) {
  ICommandLineArgsCommonImp args;
  ASSERT_TRUE(args.Parse(
      "game.exe -Shell game.so -arch one.arch04 -ARCH two.arch04 -caption -workingdir +echo -userconfig"));
  const ValueCase cases[] = {
      {"shell", "game.so"},    {"SHELL", "game.so"}, {"arch", "one.arch04"}, {"caption", "-workingdir"},
      {"workingdir", "+echo"}, {"userconfig", ""},   {"missing", nullptr},   {"game.exe", nullptr},
      {"game.so", nullptr},    {"", nullptr},        {"-shell", nullptr},    {nullptr, nullptr},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
    const char* value = args.GetValue(c.name);
    if (c.value == nullptr) {
      EXPECT_EQ(value, nullptr);
    } else {
      ASSERT_NE(value, nullptr);
      EXPECT_STREQ(value, c.value);
    }
  }
}

TEST(CommandLineValueTest, ProgramPathMatchesOnlyWhenItLooksLikeASwitch) {
  ICommandLineArgsCommonImp args;
  const char* plain[] = {"quorvane", "quorvane"};
  ASSERT_TRUE(args.SetFromArgv(2, plain));
  EXPECT_EQ(args.GetValue("quorvane"), nullptr);

  // The first argument gets no special treatment: with a dash in front it is a switch like the
  // others.
  const char* dashed[] = {"-quorvane", "value"};
  ASSERT_TRUE(args.SetFromArgv(2, dashed));
  EXPECT_STREQ(args.GetValue("quorvane"), "value");
}

}  // namespace
}  // namespace qv
