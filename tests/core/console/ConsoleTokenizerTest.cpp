// The console-line tokenizer: how lines become commands and tokens, and its limits.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/console/ConsoleTokenizer.h"

namespace qv {
namespace {

using Commands = std::vector<std::vector<std::string>>;

// The outcome of one whole line: its non-empty commands in order, and whether the reader reported
// lost input anywhere in it.
struct Split {
  Commands commands;
  bool dropped = false;
};

// Every command with at least one token, as the line executor runs them.
Split SplitLine(const std::string& line) {
  Split result;
  ConsoleLineReader reader(line.c_str());
  bool more = true;
  // The last command arrives together with a false result, so its tokens are collected before the
  // flag is tested again.
  while (more) {
    more = SplitConsoleCommand(reader);
    // Blank stretches such as the middle of "a 1;;b 2;" come back with no tokens and are skipped,
    // which is why the tables list no empty commands.
    if (reader.argc == 0) continue;
    std::vector<std::string>& tokens = result.commands.emplace_back();
    for (int i = 0; i < reader.argc; ++i) {
      // Each token must point into the reader's own buffer. The reader is local, so the text is
      // copied into strings before it goes away.
      EXPECT_GE(reader.argv[i], reader.tokens);
      EXPECT_LT(reader.argv[i], reader.tokens + kConsoleTokenBufferSize);
      tokens.emplace_back(reader.argv[i]);
    }
  }
  result.dropped = reader.dropped;
  return result;
}

struct TokenCase {
  const char* what;
  std::string line;
  Commands expected;
};

TEST(ConsoleTokenizer, SplitsLinesIntoCommandsAndTokens) {
  const TokenCase cases[] = {
      {"two commands", "Net.Port 27015; name Player", {{"Net.Port", "27015"}, {"name", "Player"}}},
      {"';;' gives no empty command", "a 1;;b 2;", {{"a", "1"}, {"b", "2"}}},
      {"blanks around tokens", "   a    b   ", {{"a", "b"}}},
      {"quotes keep spaces and ';'", "say \"hello;  world\" x", {{"say", "hello;  world", "x"}}},
      {"quotes inside a token", "ab\"c d\"e", {{"abc d", "e"}}},
      {"an unclosed quote runs to the end", "say \"open text", {{"say", "open text"}}},
      {"a group of two words is one token", "bind (left arrow) jump", {{"bind", "left arrow", "jump"}}},
      {"a ';' in a group is copied", "alias (a;b)", {{"alias", "a;b"}}},
      {"'((word))' keeps one pair", "((word))", {{"(word)"}}},
      {"a group inside quotes is copied", "\"f(x) = y\"", {{"f(x) = y"}}},
      {"a quote inside a group closes it", "(a\"b) c", {{"a", "b)", "c"}}},
      {"'%;' is a literal ';'", "echo a%;b", {{"echo", "a;b"}}},
      {"'%' escapes quotes, groups, spaces and itself", "%\"x%(%)%%% y", {{"\"x()% y"}}},
      {"a '%' at the end ends the token", "a b%", {{"a", "b"}}},
      {"an empty \"\" ends the line", "a \"\" b; c", {{"a"}}},
      {"an empty () ends the line", "a () b", {{"a"}}},
      {"a stray ')' is ordinary", "a ) b)", {{"a", ")", "b)"}}},
      {"a tab separates commands", "name\tvalue", {{"name"}, {"value"}}},
      {"a tab ends a quoted token too", "x \"a\tb\"", {{"x", "a"}, {"b"}}},
      {"other control characters separate",
       "a\x7f"
       "b\x01"
       "c",
       {{"a"}, {"b"}, {"c"}}},
      {"high bytes are ordinary", "name \xc3\xa9t\xc3\xa9", {{"name", "\xc3\xa9t\xc3\xa9"}}},
      {"an empty line", "", {}},
  };
  // No case may set the dropped flag, not even "a \"\" b; c", where the empty quotes end the line
  // and b and c never appear. The flag stands for the size limits, not for text skipped by the
  // syntax.
  for (const TokenCase& test : cases) {
    const Split split = SplitLine(test.line);
    EXPECT_EQ(split.commands, test.expected) << test.what;
    EXPECT_FALSE(split.dropped) << test.what;
  }
}

// Puts the separator after the last token as well: Numbered(2) gives "t1 t2 ".
std::string Numbered(int count, const char* separator = " ") {
  std::string line;
  for (int i = 1; i <= count; ++i) line += "t" + std::to_string(i) + separator;
  return line;
}

// A command holds 64 tokens. Once it is full, whatever follows on the line is lost, including
// later commands, and the flag is set; a trailing blank alone does not count as lost.
TEST(ConsoleTokenizer, TheSixtyFifthTokenAndTheRestOfTheLineAreDropped) {
  // There is no 65th token here: the ';' and "next 1" after t64 are enough to count as dropped
  // input, so the second command never runs.
  Split split = SplitLine(Numbered(64) + "; next 1");
  ASSERT_EQ(split.commands.size(), 1u);
  EXPECT_EQ(split.commands[0].size(), 64u);
  EXPECT_EQ(split.commands[0].back(), "t64");
  EXPECT_TRUE(split.dropped);

  split = SplitLine(Numbered(70) + "; next 1");
  ASSERT_EQ(split.commands.size(), 1u);
  EXPECT_EQ(split.commands[0].size(), 64u);
  EXPECT_TRUE(split.dropped);

  // Exactly 64 tokens and nothing after them: nothing is lost.
  split = SplitLine(Numbered(64));
  EXPECT_EQ(split.commands[0].size(), 64u);
  EXPECT_FALSE(split.dropped);

  // The limit is per command.
  split = SplitLine(Numbered(40) + ";" + Numbered(40));
  // 80 tokens in all pass because neither command goes over 64.
  ASSERT_EQ(split.commands.size(), 2u);
  EXPECT_EQ(split.commands[1].size(), 40u);
  EXPECT_FALSE(split.dropped);
}

TEST(ConsoleTokenizer, TheTokenBufferCutsTheLastTokenAndDropsTheRest) {
  const std::string big(3000, 'x');
  Split split = SplitLine("a " + big + " " + big + " " + big + " b; c");
  ASSERT_EQ(split.commands.size(), 1u);
  // This refers into split, so it must not be used after split is assigned again below.
  const std::vector<std::string>& tokens = split.commands[0];
  ASSERT_EQ(tokens.size(), 4u);
  EXPECT_EQ(tokens[1], big);
  EXPECT_EQ(tokens[2], big);
  // 2 + 3001 + 3001 bytes are taken; the third big token keeps what fits before the last byte.
  EXPECT_EQ(tokens[3], std::string(kConsoleTokenBufferSize - 6004 - 1, 'x'));
  // One flag covers both losses: the shortened third big token, and b and c, which are missing
  // altogether.
  EXPECT_TRUE(split.dropped);

  split = SplitLine("name " + std::string(7000, 'v'));
  ASSERT_EQ(split.commands.size(), 1u);
  // "name" and its terminator take 5 bytes and the cut token's own terminator takes 1; the value
  // gets the rest of the buffer.
  EXPECT_EQ(split.commands[0][1].size(), kConsoleTokenBufferSize - 5 - 1);
  EXPECT_TRUE(split.dropped);
}

// Calls the single-token step directly. In "a;b" the ';' is reported as a result of its own
// between the two tokens, and the end of the line repeats however often it is asked for, so a
// caller may safely call once more.
TEST(ConsoleTokenizer, NextTokenReportsEndOfCommandAndEndOfLine) {
  ConsoleLineReader reader("a;b");
  const char* token = nullptr;
  ASSERT_EQ(NextConsoleToken(reader, &token), ConsoleTokenResult::kToken);
  EXPECT_STREQ(token, "a");
  EXPECT_EQ(NextConsoleToken(reader, &token), ConsoleTokenResult::kEndOfCommand);
  ASSERT_EQ(NextConsoleToken(reader, &token), ConsoleTokenResult::kToken);
  EXPECT_STREQ(token, "b");
  EXPECT_EQ(NextConsoleToken(reader, &token), ConsoleTokenResult::kEndOfLine);
  EXPECT_EQ(NextConsoleToken(reader, &token), ConsoleTokenResult::kEndOfLine);

  // Begin lets the same reader be used again, and a null line reads as an empty one.
  reader.Begin(nullptr);
  EXPECT_EQ(NextConsoleToken(reader, &token), ConsoleTokenResult::kEndOfLine);
}

}  // namespace
}  // namespace qv
