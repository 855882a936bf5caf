// Commands posted from inside a command that single-thread mode runs inline: the inner command
// runs at once, nested in the outer one, while the outer routine still uses its record and its
// inline data in the ring. Render-side code posts this way whenever no render thread runs
// (before a threaded start, and after the stop).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/render/ring/RenderCommandQueue.h"

namespace qv {
namespace {

struct NestedLog {
  CRenderCommandQueue* ring = nullptr;
  std::vector<int> ran;             // inner commands, in the order they ran
  std::vector<bool> kicked;         // what each inner Kick answered
  std::string outerTextAfter;       // the outer command's text, read after its inner posts
  long outerRefsAfter = 0;          // the outer record's counted argument, seen after them
  bool innerIsRenderThread = false;

  void Inner(int id, const char*) {
    ran.push_back(id);
    innerIsRenderThread = ring->IsRenderThread();
  }
};

NestedLog* g_log = nullptr;

// Posts `count` inner commands, each with a text of `innerText` characters, then looks at its
// own text and counted argument again.
void Outer(const char* text, const std::shared_ptr<int>& counted, int count, uint32_t innerText) {
  const std::string filler(innerText, 'i');
  for (int id = 0; id < count; ++id) {
    g_log->ring->PostCall(g_log, &NestedLog::Inner, id, RingText{filler.c_str()});
    g_log->kicked.push_back(g_log->ring->Kick());
  }
  g_log->outerTextAfter = text;
  g_log->outerRefsAfter = counted.use_count();
}

class RingNestedKickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_.ring = &ring_;
    g_log = &log_;
    ring_.ClaimProducer();
    ASSERT_TRUE(ring_.IsSingleThreadMode());
  }
  void TearDown() override { g_log = nullptr; }

  CRenderCommandQueue ring_{256};
  NestedLog log_;
};

// Inner commands that together pass the ring's size would reach around to the outer command's
// record and text while it still runs. Those that fit run at once, in order; the rest are refused
// rather than overwrite the outer command (or wait for room that nobody but this thread could
// make). Afterwards the ring is whole: the outer argument was released and later posts run.
TEST_F(RingNestedKickTest, InnerPostsNeverReachTheRunningOuterCommand) {
  struct Case {
    const char* name;
    int innerCount;
    uint32_t innerText;  // inner command: 40-byte record + text piece
  };
  const Case cases[] = {
      {"a few small inner posts", 3, 7},       // 48 bytes each: all fit behind the outer one
      {"more than a lap of inner posts", 12, 23},  // 64 bytes each: wraps round to the outer one
      {"inner posts of the largest piece", 6, 63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.ran.clear();
    log_.kicked.clear();
    auto counted = std::make_shared<int>(7);
    const std::string text = "outer command text";
    ASSERT_TRUE(ring_.PostCall(&Outer, RingText{text.c_str()}, counted, c.innerCount, c.innerText));
    ASSERT_TRUE(ring_.Kick());

    EXPECT_EQ(log_.outerTextAfter, text);
    EXPECT_EQ(log_.outerRefsAfter, 2);  // this test's and the record's copy
    EXPECT_EQ(counted.use_count(), 1);  // the record's copy went after the call
    ASSERT_EQ(log_.kicked.size(), static_cast<size_t>(c.innerCount));
    // Each inner command ran exactly when its Kick answered true, and in posting order.
    std::vector<int> expected;
    for (int id = 0; id < c.innerCount; ++id) {
      if (log_.kicked[id]) expected.push_back(id);
    }
    EXPECT_EQ(log_.ran, expected);
    EXPECT_FALSE(log_.ran.empty());
    EXPECT_TRUE(log_.innerIsRenderThread);
    EXPECT_TRUE(ring_.IsDrained());

    // The ring goes on at top level.
    log_.ran.clear();
    ASSERT_TRUE(ring_.PostCall(&log_, &NestedLog::Inner, 99, RingText{"top"}));
    ASSERT_TRUE(ring_.Kick());
    EXPECT_EQ(log_.ran, std::vector<int>{99});
    EXPECT_TRUE(ring_.IsDrained());
  }
}

// A routine may post before it reads its own inline pieces: the inner command is read where it
// was written, and the outer routine's reading goes on where it stood.
void PostsThenReads(CRenderCommandQueue& ring) {
  ring.PostCall(g_log, &NestedLog::Inner, 1, RingText{"inner"});
  g_log->kicked.push_back(ring.Kick());
  const std::string first = ring.ReadString();
  g_log->outerTextAfter = first + "+" + ring.ReadString();
}

// An empty Kick inside a command has nothing to run and returns; so does one two levels down.
void KicksEmpty(CRenderCommandQueue& ring, int depth) {
  g_log->kicked.push_back(ring.Kick());
  if (depth > 0) {
    ring.PostCall(&KicksEmpty, depth - 1);
    g_log->kicked.push_back(ring.Kick());
  }
  g_log->ran.push_back(depth);
}

TEST_F(RingNestedKickTest, InnerKicksRunOnlyTheirOwnCommand) {
  ASSERT_TRUE(ring_.PostCall(&PostsThenReads));
  ASSERT_NE(ring_.QueueString("first"), nullptr);
  ASSERT_NE(ring_.QueueString("second"), nullptr);
  ASSERT_TRUE(ring_.Kick());
  EXPECT_EQ(log_.outerTextAfter, "first+second");
  EXPECT_EQ(log_.ran, std::vector<int>{1});
  EXPECT_EQ(log_.kicked, std::vector<bool>{true});

  log_.ran.clear();
  log_.kicked.clear();
  ASSERT_TRUE(ring_.PostCall(&KicksEmpty, 2));
  ASSERT_TRUE(ring_.Kick());
  EXPECT_EQ(log_.ran, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(log_.kicked, std::vector<bool>(5, true));
  EXPECT_TRUE(ring_.IsDrained());
}

}  // namespace
}  // namespace qv
