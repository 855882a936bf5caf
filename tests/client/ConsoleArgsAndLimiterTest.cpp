#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/client/ConsoleArgs.h"
#include "engine/client/FrameLimiter.h"

namespace qv {
namespace {

TEST(ConsoleArgs, Table) {
  struct Case {
    std::vector<const char*> args;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {{"quorvane", "-x", "1", "+connect", "a", "b", "-y", "+bind", "c"},
       {"(connect) (a) (b) ", "(bind) (c) "}},
      {{"quorvane", "a", "b"}, {}},
      {{"+quit"}, {"(quit) "}},
      {{"+a", "+b", "x"}, {"(a) ", "(b) (x) "}},
      {{"+set", "-5", "x"}, {"(set) (-5) (x) "}},  // a dash and a digit is not a switch
      {{"+set", "-", "x"}, {"(set) (-) (x) "}},
      {{"+set", "-v", "x", "+go"}, {"(set) ", "(go) "}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildConsoleArgLines(c.args.size(), c.args.data()), c.lines);
  }
}

TEST(ConsoleArgs, LinesAreCutAtTheBuffer) {
  const std::string longArg(2000, 'x');
  const char* args[] = {"+say", longArg.c_str(), "more"};
  const auto lines = BuildConsoleArgLines(3, args);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), kConsoleArgLineSize - 1);
  EXPECT_EQ(lines[0].substr(0, 7), "(say) (");

  // A cut never splits a UTF-8 character.
  std::string wide = std::string(1015, 'a');
  for (int i = 0; i < 10; ++i) wide += "\xC3\xA9";
  const char* args2[] = {"+say", wide.c_str()};
  const auto lines2 = BuildConsoleArgLines(2, args2);
  ASSERT_EQ(lines2.size(), 1u);
  // "(say) (" and 1015 letters take 1022 bytes: the first two-byte character no longer fits.
  EXPECT_EQ(lines2[0].size(), kConsoleArgLineSize - 2);
  EXPECT_EQ(lines2[0].back(), 'a');
}

double g_now = 0.0;
uint32_t g_sleeps = 0;
double Now() { return g_now; }
uint32_t Ms() { return 0; }
void Sleep(uint32_t ms) {
  g_now += ms / 1000.0;
  ++g_sleeps;
}

TEST(FrameLimiter, Table) {
  const ClientClock clock{&Ms, &Now, &Sleep};
  struct Case {
    float maxFps;
    double frameTook;
    uint32_t sleeps;
  };
  const Case cases[] = {
      {0.0f, 0.001, 0},    // off
      {-10.0f, 0.001, 0},  // negative: off
      {10.0f, 0.2, 0},     // the frame already took longer than 1/10 s
      {8.0f, 0.125, 0},    // exactly the frame time: no wait
      {10.0f, 0.05, 50},   // 50 ms left: about fifty 1 ms sleeps
      {100.0f, 0.0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxFps);
    g_now = 100.0;
    g_sleeps = 0;
    const double start = g_now;
    g_now += c.frameTook;
    const uint32_t sleeps = LimitFrameRate(c.maxFps, start, clock);
    EXPECT_EQ(sleeps, g_sleeps);
    // The fake clock adds 1 ms per sleep in floating point: the last step may round either way.
    EXPECT_NEAR(static_cast<double>(sleeps), static_cast<double>(c.sleeps), c.sleeps == 0 ? 0.0 : 1.0);
    EXPECT_GE(g_now - start, c.sleeps == 0 ? c.frameTook : 1.0 / c.maxFps - 1e-9);
  }
}

}  // namespace
}  // namespace qv
