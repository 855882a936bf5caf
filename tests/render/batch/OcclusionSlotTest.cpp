// The occlusion-query slot on the null device, whose occlusion queries answer scripted pixel
// counts when they end (and "not ready" while begun): the Update table, and the result read on
// another thread while the render side measures (also under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/render/world/OcclusionQuerySlot.h"
#include "tests/render/device/NullDeviceFixture.h"

namespace qv {
namespace {

class OcclusionSlot : public test::NullDeviceTest {
 protected:
  void Start(const std::vector<uint32_t>& counts) {
    test::null::NullScript script;
    script.occlusionResults = counts;
    Use(script);
    ASSERT_TRUE(Create(test::SettingsOf(64, 64), true));
  }
  // Runs a list of steps: F flip, bN / eN begin / end query N, C clear pending, U update.
  static void Run(COcclusionQuerySlot& slot, const std::string& steps) {
    std::istringstream in(steps);
    std::string step;
    while (in >> step) {
      if (step == "F")
        slot.Flip();
      else if (step == "C")
        slot.ClearPending();
      else if (step == "U")
        slot.Update();
      else if (step[0] == 'b')
        slot.Begin(static_cast<uint32_t>(step[1] - '0'));
      else if (step[0] == 'e')
        slot.End(static_cast<uint32_t>(step[1] - '0'));
      else
        ADD_FAILURE() << "unknown step " << step;
    }
  }
};

struct UpdateCase {
  const char* name;
  std::vector<uint32_t> counts;  // pixel counts answered by the ended queries, in order
  const char* steps;
  float expected;
};

TEST_F(OcclusionSlot, UpdateTable) {
  // A draw is "F b0 e0 b1 e1 C"; the pair it fills is read by the Update after the next draw.
  const UpdateCase cases[] = {
      {"never flipped gives 0", {}, "U", 0.0f},
      {"one draw: the other pair was never issued", {30, 120}, "F b0 e0 b1 e1 C U", 0.0f},
      {"ready gives the ratio", {30, 120, 1, 1}, "F b0 e0 b1 e1 C F b0 e0 b1 e1 C U", 0.25f},
      {"second query counted 0 gives 1", {0, 0, 1, 1}, "F b0 e0 b1 e1 C F b0 e0 b1 e1 C U", 1.0f},
      {"pending keeps the last result",
       {30, 120, 5, 10},
       "F b0 e0 b1 e1 C F b0 e0 b1 e1 C U F b0 e0 b1 e1 U",
       0.25f},
      {"not ready keeps the last result",
       {30, 120, 5, 10, 7, 1, 1},
       "F b0 e0 b1 e1 C F b0 e0 b1 e1 C U F b0 e0 b1 C F b0 e0 b1 e1 C U",
       0.25f},
      {"a pair is read once: an update with no draw between gives 0",
       {30, 120, 5, 10},
       "F b0 e0 b1 e1 C F b0 e0 b1 e1 C U U",
       0.0f},
  };
  for (const UpdateCase& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.counts);
    {
      COcclusionQuerySlot slot;
      ASSERT_TRUE(slot.CreateQueries());
      Run(slot, c.steps);
      EXPECT_FLOAT_EQ(slot.GetResult(), c.expected);
    }
    GetRenderDevice().Release();
  }
}

TEST_F(OcclusionSlot, ReleaseAndCreateClearTheMeasurement) {
  Start({30, 120, 5, 10});
  COcclusionQuerySlot slot;
  ASSERT_TRUE(slot.CreateQueries());
  Run(slot, "F b0 e0 b1 e1 C F b0 e0 b1 e1 C U");
  ASSERT_FLOAT_EQ(slot.GetResult(), 0.25f);
  slot.ReleaseQueries();
  EXPECT_FALSE(slot.HasQueries());
  EXPECT_EQ(slot.GetResult(), 0.0f);
  EXPECT_EQ(slot.GetParity(), 0u);
  // A begin makes a missing query again, so a slot whose queries went keeps working.
  Run(slot, "F b0 e0");
  EXPECT_FALSE(slot.HasQueries()) << "only the query that was begun";
  EXPECT_TRUE(slot.CreateQueries());
  EXPECT_TRUE(slot.HasQueries());
}

TEST_F(OcclusionSlot, ResultIsReadOnAnotherThreadWhileTheRenderSideMeasures) {
  std::vector<uint32_t> counts;
  for (uint32_t i = 0; i < 4000; ++i) counts.push_back(i % 2 == 0 ? 1 : 4);  // every pair: 1 of 4
  Start(counts);
  COcclusionQuerySlot slot;
  ASSERT_TRUE(slot.CreateQueries());
  std::atomic<bool> done{false};
  std::thread render([&] {
    for (int frame = 0; frame < 2000; ++frame) {
      Run(slot, "F b0 e0 b1 e1 C U");
    }
    done.store(true, std::memory_order_release);
  });
  // The game side: only ever 0 (before the first pair is read) or the measured fraction.
  bool sawMeasurement = false;
  while (!done.load(std::memory_order_acquire)) {
    const float result = slot.GetResult();
    ASSERT_TRUE(result == 0.0f || result == 0.25f) << result;
    sawMeasurement = sawMeasurement || result == 0.25f;
    std::this_thread::yield();
  }
  render.join();
  EXPECT_FLOAT_EQ(slot.GetResult(), 0.25f);
  (void)sawMeasurement;  // how often the reader caught it depends on scheduling
}

}  // namespace
}  // namespace qv
