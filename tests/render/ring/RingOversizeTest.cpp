// The largest posts that callers make, on rings of several sizes, with a render thread consuming
// and in single-thread mode: each arrives whole (or cut where the caller asked for a cut) or is
// refused at once; none waits for room that can never come. In threaded mode the render thread
// is held inside a command for the whole post, so a post that waited for it would never return.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/console/RenderConsoleVars.h"
#include "engine/render/ring/RenderCommandQueue.h"

namespace qv {
namespace {

// What the routines saw; written on the thread that runs the commands, read after a Sync.
struct Arrivals {
  std::vector<std::string> texts;
  int commands = 0;
};
Arrivals g_arrivals;

void ReceiveText(const char* text) {
  ++g_arrivals.commands;
  g_arrivals.texts.push_back(text);
}

void ReceiveArguments(CRenderCommandQueue& ring, int count) {
  ++g_arrivals.commands;
  for (int i = 0; i < count; ++i) g_arrivals.texts.push_back(ring.ReadString());
}

std::atomic<bool> g_gateReached{false};
std::atomic<bool> g_gateRelease{false};
void Gate() {
  g_gateReached = true;
  while (!g_gateRelease) std::this_thread::yield();
}

// The render thread, started in threaded mode only.
class Consumer {
 public:
  Consumer(CRenderCommandQueue& ring, bool threaded) : ring_(ring) {
    ring_.ClaimProducer();
    if (!threaded) return;
    ring_.SetSingleThreadMode(false);
    thread_ = std::thread([this] {
      CRenderCommandQueue::SetThreadKind(kThreadKindRender);
      while (ring_.ExecuteOne()) {
      }
    });
  }
  ~Consumer() {
    if (thread_.joinable()) {
      ring_.PostStop();
      thread_.join();
    }
    ring_.ReleaseProducer();
  }
  // Keeps the render thread inside a command until Release.
  void Hold() {
    if (!thread_.joinable()) return;
    g_gateReached = false;
    g_gateRelease = false;
    ASSERT_TRUE(ring_.PostCall(&Gate));
    ASSERT_TRUE(ring_.Kick());
    while (!g_gateReached) std::this_thread::yield();
  }
  void ReleaseAndSync() {
    g_gateRelease = true;
    ring_.Sync(true);
  }

 private:
  CRenderCommandQueue& ring_;
  std::thread thread_;
};

constexpr size_t kArgumentCut = kRenderCommandMaxArgumentLength;

std::string Letters(int index, size_t length) { return std::string(length, static_cast<char>('A' + index % 26)); }

struct OversizeCase {
  const char* name;
  size_t ringSize;
  int arguments;          // 0: one text through a builder; else a hand-written command of this many texts
  size_t textLength;      // each text's length
  size_t cut;             // at most this many characters of each text are copied
  bool arrives;           // else refused
};

const OversizeCase kOversizeCases[] = {
    {"LongNameOnTheProcessRingSize", CRenderCommandQueue::kDefaultRingSize, 0, 2 << 20, SIZE_MAX, false},
    {"LongNameCutOnTheProcessRingSize", CRenderCommandQueue::kDefaultRingSize, 0, 2 << 20, kArgumentCut, true},
    {"LongNameCutOnA64KRing", 65536, 0, 2 << 20, kArgumentCut, true},
    {"LongNameCutOnA4KRing", 4096, 0, 2 << 20, kArgumentCut, false},
    {"NameUnderAQuarterOfA4KRing", 4096, 0, 900, SIZE_MAX, true},
    // 64 texts of 4 KB: over a quarter of a small ring each, or more than the whole ring together.
    {"SixtyFourLongArgumentsOnTheProcessRingSize", CRenderCommandQueue::kDefaultRingSize, 64, 65536, kArgumentCut,
     true},
    {"SixtyFourLongArgumentsOnA64KRing", 65536, 64, 65536, kArgumentCut, false},
    {"SixtyFourLongArgumentsOnA4KRing", 4096, 64, 65536, kArgumentCut, false},
};

class RingOversizeTest : public ::testing::TestWithParam<std::tuple<OversizeCase, bool>> {};

TEST_P(RingOversizeTest, ArrivesWholeOrIsRefusedAtOnce) {
  const auto& [c, threaded] = GetParam();
  auto ring = std::make_unique<CRenderCommandQueue>(c.ringSize);
  g_arrivals = {};
  std::vector<std::string> texts;
  for (int i = 0; i < std::max(c.arguments, 1); ++i) texts.push_back(Letters(i, c.textLength));
  {
    Consumer consumer(*ring, threaded);
    // Some traffic first, so that the post does not start at the ring's first byte.
    for (int i = 0; i < 5; ++i) {
      ASSERT_TRUE(ring->PostCall(&ReceiveText, RingText{"before"}));
      ASSERT_TRUE(ring->Kick());
    }
    ASSERT_NO_FATAL_FAILURE(consumer.Hold());
    bool written = true;
    if (c.arguments == 0) {
      written = ring->PostCall(&ReceiveText, RingText{texts[0].c_str(), c.cut});
    } else {
      written = ring->PostCall(&ReceiveArguments, c.arguments);
      for (int i = 0; i < c.arguments && written; ++i) written = ring->QueueString(texts[i].c_str(), c.cut) != nullptr;
    }
    const bool kicked = ring->Kick();
    EXPECT_EQ(kicked, c.arrives);
    EXPECT_EQ(written, c.arrives);
    EXPECT_EQ(ring->GetRefusedCount(), c.arrives ? 0u : 1u);
    // The ring goes on either way.
    ASSERT_TRUE(ring->PostCall(&ReceiveText, RingText{"after"}));
    ASSERT_TRUE(ring->Kick());
    consumer.ReleaseAndSync();
  }

  std::vector<std::string> expected(5, "before");
  if (c.arrives) {
    for (const std::string& text : texts) expected.push_back(text.substr(0, c.cut));
  }
  expected.push_back("after");
  EXPECT_EQ(g_arrivals.commands, 5 + (c.arrives ? 1 : 0) + 1);
  ASSERT_EQ(g_arrivals.texts.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(g_arrivals.texts[i], expected[i]) << "text " << i;
}

INSTANTIATE_TEST_SUITE_P(Posts, RingOversizeTest,
                         ::testing::Combine(::testing::ValuesIn(kOversizeCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<OversizeCase, bool>>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "WithRenderThread" : "SingleThreaded");
                         });

// The handler of a render-thread console command, on the process ring.
std::vector<std::string> g_handlerArgs;
bool RecordArguments(int argc, const char* const* argv) {
  g_handlerArgs.assign(argv, argv + argc);
  return true;
}

// A render-thread console command given far more and far longer arguments than a command carries
// (the biggest post a console line can make), and a string variable given a value longer than the
// ring: the command's handler gets 64 arguments cut to the argument length, the variable's render
// copy the whole value (it travels as a counted reference, not inline).
TEST(RingOversizeConsoleTest, RenderConsoleVariablesOnTheProcessRing) {
  for (const bool threaded : {true, false}) {
    SCOPED_TRACE(threaded ? "with a render thread" : "single-threaded");
    CRenderCommandQueue& ring = GetRenderCommandQueue();
    CRenderConsoleCommand command("Test.Oversize.Command", &RecordArguments, "");
    CRenderConsoleVarString name("Test.Oversize.Name", "", "");
    std::vector<std::string> texts;
    for (int i = 0; i < 100; ++i) texts.push_back(Letters(i, 16384 + i));
    std::vector<const char*> argv;
    for (const std::string& text : texts) argv.push_back(text.c_str());
    const std::string longValue(3 << 20, 'v');
    const char* value[] = {longValue.c_str()};
    g_handlerArgs.clear();
    {
      Consumer consumer(ring, threaded);
      ASSERT_NO_FATAL_FAILURE(consumer.Hold());
      EXPECT_TRUE(command.Execute(static_cast<int>(argv.size()), argv.data()));
      EXPECT_TRUE(name.Execute(1, value));
      consumer.ReleaseAndSync();
    }
    EXPECT_EQ(ring.GetRefusedCount(), 0u);
    ASSERT_EQ(g_handlerArgs.size(), static_cast<size_t>(kRenderCommandMaxArguments));
    for (int i = 0; i < kRenderCommandMaxArguments; ++i) EXPECT_EQ(g_handlerArgs[i], Letters(i, kArgumentCut));
    EXPECT_EQ(name.GetRender(), longValue);
  }
}

}  // namespace
}  // namespace qv
