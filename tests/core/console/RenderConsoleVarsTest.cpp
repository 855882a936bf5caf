// Render-thread variants: the render copy changes only when the posted update runs.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/console/RenderConsoleVars.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "tests/core/console/ConsoleTestSupport.h"

namespace qv {
namespace {

// The test thread owns the process ring in threaded mode and stands in for the render thread:
// posted updates wait in the ring until Drain runs them.
class RenderConsoleVarsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ring_.SetSingleThreadMode(false);
    ring_.ClaimProducer();
  }
  void TearDown() override {
    Drain();
    ring_.SetSingleThreadMode(true);
    ring_.ReleaseProducer();
  }
  size_t Drain() {
    size_t count = 0;
    for (; !ring_.IsDrained(); ++count) ring_.ExecuteOne();
    return count;
  }
  static bool Run(CConsoleVar& var, std::vector<const char*> args) {
    return var.Execute(static_cast<int>(args.size()), args.data());
  }

  CRenderCommandQueue& ring_ = GetRenderCommandQueue();
};

TEST_F(RenderConsoleVarsTest, ScalarCopiesFollowThroughThePostedUpdate) {
  CRenderConsoleVarBool flag("Test.RenderFlag", false, "");
  CRenderConsoleVarUInt count("Test.RenderCount", 3u, "");
  CRenderConsoleVarFloat scale("Test.RenderScale", 1.0f, "");
  EXPECT_STREQ(count.GetTypeName(), "UInt");

  EXPECT_TRUE(Run(flag, {"1"}));
  EXPECT_TRUE(Run(count, {"0x20"}));
  EXPECT_TRUE(Run(scale, {"0.5"}));
  EXPECT_TRUE(flag.Get());
  EXPECT_EQ(count.Get(), 32u);
  EXPECT_EQ(scale.Get(), 0.5f);
  EXPECT_FALSE(flag.GetRender());
  EXPECT_EQ(count.GetRender(), 3u);
  EXPECT_EQ(scale.GetRender(), 1.0f);

  EXPECT_EQ(Drain(), 3u);
  EXPECT_TRUE(flag.GetRender());
  EXPECT_EQ(count.GetRender(), 32u);
  EXPECT_EQ(scale.GetRender(), 0.5f);

  count.Set(4u);
  EXPECT_EQ(count.GetRender(), 32u);
  Drain();
  EXPECT_EQ(count.GetRender(), 4u);
}

TEST_F(RenderConsoleVarsTest, RefusedOrPrintedValuesPostNothing) {
  CRenderConsoleVarBool flag("Test.RenderFlag", false, "");
  CRenderConsoleVarUInt count("Test.RenderCount", 3u, "");
  CConsoleOutputCapture capture;
  EXPECT_FALSE(Run(flag, {"2"}));
  EXPECT_FALSE(Run(count, {"-1"}));
  EXPECT_FALSE(Run(count, {}));
  EXPECT_EQ(test::DescribeOutput(capture),
            "W:Warning: Bool was expecting 0 or 1 as input. Leaving variable unchanged.\n"
            "W:Warning: UInt was expecting unsigned input. Leaving variable unchanged.\n"
            "V:Test.RenderCount = 3");
  EXPECT_EQ(Drain(), 0u);
}

TEST_F(RenderConsoleVarsTest, StringCopyHoldsItsOwnText) {
  CRenderConsoleVarString name("Test.RenderName", "old", "");
  EXPECT_TRUE(Run(name, {"first"}));
  EXPECT_TRUE(Run(name, {"second"}));
  EXPECT_STREQ(name.Get(), "second");
  EXPECT_STREQ(name.GetRender(), "old");
  // Each posted update carries the text it was posted with, even though the value moved on.
  ring_.ExecuteOne();
  EXPECT_STREQ(name.GetRender(), "first");
  Drain();
  EXPECT_STREQ(name.GetRender(), "second");
}

std::string g_renderCall;

bool RenderHandler(int argc, const char* const* argv) {
  g_renderCall = std::to_string(argc) + ":";
  for (int i = 0; i < argc; ++i) g_renderCall += argv[i] != nullptr ? argv[i] : "(null)";
  EXPECT_EQ(argv[argc], nullptr);
  return true;
}

TEST_F(RenderConsoleVarsTest, CommandRunsLaterWithAtMost64CopiedArguments) {
  CRenderConsoleCommand command("Test.RenderCommand", &RenderHandler, "");
  std::vector<std::string> texts;
  for (int i = 0; i < 70; ++i) texts.push_back(std::string(1, static_cast<char>('0' + i % 10)));
  std::vector<const char*> args;
  for (const std::string& text : texts) args.push_back(text.c_str());

  g_renderCall.clear();
  EXPECT_TRUE(Run(command, args));
  texts.assign(texts.size(), "gone");  // the console line is gone before the render thread runs
  EXPECT_EQ(g_renderCall, "");
  Drain();
  std::string expected = "64:";
  for (int i = 0; i < 64; ++i) expected += static_cast<char>('0' + i % 10);
  EXPECT_EQ(g_renderCall, expected);

  EXPECT_TRUE(Run(command, {nullptr, "x"}));
  Drain();
  EXPECT_EQ(g_renderCall, "2:(null)x");

  CRenderConsoleCommand noHandler("Test.RenderNothing", nullptr, "");
  EXPECT_FALSE(Run(noHandler, {}));
  EXPECT_EQ(Drain(), 0u);
}

TEST_F(RenderConsoleVarsTest, LongArgumentsAreCutOnACharacterBoundary) {
  CRenderConsoleCommand command("Test.RenderCommand", &RenderHandler, "");
  const std::string longText(5000, 'a');
  std::string accented(kRenderCommandMaxArgumentLength - 1, 'b');
  accented += "\xC3\xA9";  // a two-byte character across the limit
  EXPECT_TRUE(Run(command, {longText.c_str(), accented.c_str()}));
  Drain();
  EXPECT_EQ(g_renderCall, "2:" + std::string(kRenderCommandMaxArgumentLength, 'a') +
                              std::string(kRenderCommandMaxArgumentLength - 1, 'b'));
}

std::atomic<bool> g_gateReached{false};
std::atomic<bool> g_gateRelease{false};
void Gate() {
  g_gateReached = true;
  while (!g_gateRelease) std::this_thread::yield();
}

// The handler of a render-thread command, seen from the test thread.
std::atomic<int> g_handlerCalls{0};
std::atomic<bool> g_handlerOnRenderThread{false};
std::string g_handlerArgs;  // written by the handler, read after the render thread was synced
bool RecordOnRenderThread(int argc, const char* const* argv) {
  g_handlerOnRenderThread = CRenderCommandQueue::GetThreadKind() == kThreadKindRender;
  g_handlerArgs.clear();
  for (int i = 0; i < argc; ++i) g_handlerArgs += argv[i];
  ++g_handlerCalls;
  return true;
}

TEST(RenderConsoleVarsOnRenderThread, RenderCopyChangesOnlyOnceTheRingDrains) {
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  CRenderConsoleVarBool flag("Test.RenderFlag", false, "");
  CRenderConsoleVarUInt count("Test.RenderCount", 3u, "");
  CRenderConsoleVarFloat scale("Test.RenderScale", 1.0f, "");
  CRenderConsoleVarString name("Test.RenderName", "old", "");
  CRenderConsoleCommand command("Test.RenderCommand", &RecordOnRenderThread, "");
  ring.ClaimProducer();
  ring.SetSingleThreadMode(false);
  std::thread render([&] {
    CRenderCommandQueue::SetThreadKind(kThreadKindRender);
    while (ring.ExecuteOne()) {
    }
  });
  // Hold the render thread inside a command, post the updates behind it.
  ASSERT_TRUE(ring.PostCall(&Gate));
  ASSERT_TRUE(ring.Kick());
  while (!g_gateReached) std::this_thread::yield();
  const char* args[] = {"7"};
  const char* one[] = {"1"};
  const char* words[] = {"draw", "now"};
  EXPECT_TRUE(flag.Execute(1, one));
  EXPECT_TRUE(count.Execute(1, args));
  EXPECT_TRUE(scale.Execute(1, args));
  EXPECT_TRUE(name.Execute(1, args));
  EXPECT_TRUE(command.Execute(2, words));
  EXPECT_TRUE(flag.Get());
  EXPECT_FALSE(flag.GetRender());
  EXPECT_EQ(count.GetRender(), 3u);
  EXPECT_EQ(scale.GetRender(), 1.0f);
  EXPECT_EQ(g_handlerCalls, 0);
  EXPECT_FALSE(ring.IsDrained());
  g_gateRelease = true;
  ring.Sync(true);
  EXPECT_TRUE(flag.GetRender());
  EXPECT_EQ(count.GetRender(), 7u);
  EXPECT_EQ(scale.GetRender(), 7.0f);
  EXPECT_STREQ(name.GetRender(), "7");
  EXPECT_EQ(g_handlerCalls, 1);
  EXPECT_TRUE(g_handlerOnRenderThread);
  EXPECT_EQ(g_handlerArgs, "drawnow");
  ring.PostStop();
  render.join();
  ring.ReleaseProducer();
}

// A variable set on the render thread itself (by a render-thread command's handler, say) takes
// effect there at once. Posting it instead makes the render thread claim the ring that the main
// thread owns from the client's start-up on: while the main thread waits for the render thread
// (any sync, the renderer's stop included) the two then wait for each other for good. Here the
// main thread lets the ring go while the command runs, so a wrong outcome shows as stale copies
// rather than a hang.
struct SeenOnRenderThread {
  bool flag = false;
  uint32_t count = 0;
  float scale = 0.0f;
  std::string name;
  int handlerCalls = 0;
};

TEST(RenderConsoleVarsOnRenderThread, SetOnTheRenderThreadTheyApplyAtOnce) {
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  CRenderConsoleVarBool flag("Test.RenderFlag", false, "");
  CRenderConsoleVarUInt count("Test.RenderCount", 3u, "");
  CRenderConsoleVarFloat scale("Test.RenderScale", 1.0f, "");
  CRenderConsoleVarString name("Test.RenderName", "old", "");
  CRenderConsoleCommand command("Test.RenderCommand", &RecordOnRenderThread, "");
  struct Setter {
    CRenderConsoleVarBool* flag;
    CRenderConsoleVarUInt* count;
    CRenderConsoleVarFloat* scale;
    CRenderConsoleVarString* name;
    CRenderConsoleCommand* command;
    SeenOnRenderThread seen;
    std::atomic<bool> done{false};
    void Run() {
      const char* seven[] = {"7"};
      const char* words[] = {"at", "once"};
      flag->Set(true);
      count->Execute(1, seven);
      scale->Set(2.5f);
      name->Execute(1, seven);
      const int callsBefore = g_handlerCalls;
      command->Execute(2, words);
      seen = {flag->GetRender(), count->GetRender(), scale->GetRender(), name->GetRender(),
              g_handlerCalls - callsBefore};
      done = true;
    }
  } setter{&flag, &count, &scale, &name, &command, {}};

  ring.ClaimProducer();
  ring.SetSingleThreadMode(false);
  std::thread render([&] {
    CRenderCommandQueue::SetThreadKind(kThreadKindRender);
    while (ring.ExecuteOne()) {
    }
  });
  ASSERT_TRUE(ring.PostCall(&setter, &Setter::Run));
  ASSERT_TRUE(ring.Kick());
  ring.ReleaseProducer();
  while (!setter.done) std::this_thread::yield();
  ring.ClaimProducer();
  ring.PostStop();
  render.join();
  ring.ReleaseProducer();

  EXPECT_TRUE(setter.seen.flag);
  EXPECT_EQ(setter.seen.count, 7u);
  EXPECT_EQ(setter.seen.scale, 2.5f);
  EXPECT_EQ(setter.seen.name, "7");
  EXPECT_EQ(setter.seen.handlerCalls, 1);
  EXPECT_EQ(g_handlerArgs, "atonce");
}

TEST(RenderConsoleVarsWithoutRing, UpdatesApplyAtOnce) {
  // Each test runs in its own process under ctest; run alone, an earlier test made the ring.
  if (FindRenderCommandQueue() != nullptr) GTEST_SKIP() << "the process ring exists already";
  CRenderConsoleVarFloat scale("Test.RenderScale", 1.0f, "");
  CRenderConsoleVarString name("Test.RenderName", "old", "");
  const char* args[] = {"2"};
  EXPECT_TRUE(scale.Execute(1, args));
  EXPECT_TRUE(name.Execute(1, args));
  EXPECT_EQ(scale.GetRender(), 2.0f);
  EXPECT_STREQ(name.GetRender(), "2");
}

}  // namespace
}  // namespace qv
