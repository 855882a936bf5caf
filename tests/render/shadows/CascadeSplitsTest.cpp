// The cascade bookkeeping: split distances, the cascade count, when cascades run at all, and the
// shadow-light table's slots.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/render/shadows/CascadeSplits.h"
#include "engine/render/shadows/ShadowLightTable.h"

namespace qv {
namespace {

// Pins the numeric rules of cascaded shadows with tables of small cases. The split tests check the
// distances that divide the view range, c + 1 of them for c cascades, first with exact
// expectations and then with inputs that strain the logarithm. The count and condition tests cover
// how many cascades are used and whether they run at all. The table tests then hand out shadow-map
// slots, where a null object stands for the cascades and other pointers stand for single lights.
TEST(CascadeSplits, BlendEndsAndTheCarriedStart) {
  struct Case {
    const char* what;
    uint32_t c;
    float blend, nearDistance, farDistance, start;
    std::vector<float> expected;
  };
  // A linear split adds equal steps: from 1 to 101 in 4 parts, each is 25. A logarithmic one
  // multiplies by equal factors: from 4 to 64 in 2 parts the factor is the square root of 16, so
  // the middle is 16. With near 0 and start 1 the range 0 to 99 is shifted by 1 to 1 to 100, split
  // at 3.16228, 10 and 31.6228, and shifted back.
  const Case cases[] = {
      {"blend 0 is linear", 4, 0.0f, 1.0f, 101.0f, 0.0f, {1, 26, 51, 76, 101}},
      {"blend 1 is logarithmic", 4, 1.0f, 1.0f, 10000.0f, 0.0f, {1, 10, 100, 1000, 10000}},
      {"a start above near moves the range up and back: log of [1, 100] less 1",
       4,
       1.0f,
       0.0f,
       99.0f,
       1.0f,
       {0, 2.16228f, 9, 30.6228f, 99}},
      {"a linear spread does not change with the start",
       4,
       0.0f,
       0.5f,
       100.5f,
       10.5f,
       {0.5f, 25.5f, 50.5f, 75.5f, 100.5f}},
      {"a start below near is ignored", 2, 1.0f, 4.0f, 64.0f, 2.0f, {4, 16, 64}},
      {"one cascade spans the range", 1, 0.5f, 2.0f, 50.0f, 0.0f, {2, 50}},
  };
  for (const Case& c : cases) {
    // Filled with -1, which no case expects, so a split left unwritten shows up as a failure.
    std::vector<float> out(c.c + 1, -1.0f);
    ComputeCascadeSplits(out.data(), c.c, c.blend, c.nearDistance, c.farDistance, c.start);
    for (uint32_t i = 0; i <= c.c; ++i) {
      // The tolerance is relative above 1 and absolute below: 1.0 at a split of 10000, but 0.0001
      // at a split of 0, where a relative one would allow nothing.
      EXPECT_NEAR(out[i], c.expected[i], 1e-4f * std::max(1.0f, c.expected[i])) << c.what << ", split " << i;
    }
  }
}

TEST(CascadeSplits, NearZeroWithoutStartStaysFiniteAndOrdered) {
  // A near distance of 0 has no logarithm and far / near divides by zero, so these blends reach
  // the hard case. NaN and 7 lie outside the 0 to 1 range and must still give usable splits.
  for (float blend : {1.0f, 0.95f, std::numeric_limits<float>::quiet_NaN(), 7.0f}) {
    float out[5];
    ComputeCascadeSplits(out, 4, blend, 0.0f, 1000.0f, 0.0f);
    // The ends are compared exactly: rounding in the blend may not move the range's borders.
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[4], 1000.0f);
    for (uint32_t i = 1; i <= 4; ++i) {
      EXPECT_TRUE(std::isfinite(out[i])) << "blend " << blend << ", split " << i;
      EXPECT_GT(out[i], out[i - 1]) << "blend " << blend << ", split " << i;
    }
  }
}

TEST(CascadeCount, ClampedToFourAndToTheSlots) {
  struct Case {
    uint32_t parameter, override, slots, expected;
  };
  // An override of 0 means none; any other replaces the parameter before the limits apply. So {1,
  // 9, 16} takes 9 and is cut to 4, {4, 2, 16} gives 2, and {7, 0, 3} is cut to the 3 slots.
  const Case cases[] = {{7, 0, 16, 4}, {7, 0, 3, 3},  {3, 0, 16, 3}, {2, 0, 1, 1},
                        {0, 0, 16, 0}, {1, 9, 16, 4}, {4, 2, 16, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(ResolveCascadeCount(c.parameter, c.override, c.slots), c.expected)
        << c.parameter << " with override " << c.override << " on " << c.slots << " slots";
  }
}

TEST(CascadeCount, WhenCascadesRun) {
  CascadeConditions base;
  base.count = 4;
  base.slotsFit = true;
  base.viewNear = 1.0f;
  base.shadowDistance = 200.0f;
  base.strength = 1.0f;
  base.direction = {0.3f, -1.0f, 0.2f};
  base.depthBias = 0.001f;
  // The base must run; otherwise the cases expecting false could pass for a reason other than
  // their own edit.
  ASSERT_TRUE(CascadesEnabled(base));
  struct Case {
    const char* what;
    void (*edit)(CascadeConditions&);
    bool runs;
  };
  const Case cases[] = {
      {"shadow distance at the near distance", [](CascadeConditions& c) { c.shadowDistance = 1.0f; }, false},
      {"shadow distance below it", [](CascadeConditions& c) { c.shadowDistance = 0.5f; }, false},
      {"strength just under 0.01", [](CascadeConditions& c) { c.strength = 0.0099f; }, false},
      {"strength 0.01", [](CascadeConditions& c) { c.strength = 0.01f; }, true},
      {"no cascades", [](CascadeConditions& c) { c.count = 0; }, false},
      {"slots do not fit", [](CascadeConditions& c) { c.slotsFit = false; }, false},
      {"no direction", [](CascadeConditions& c) { c.direction = {}; }, false},
      {"a bias that is not a number", [](CascadeConditions& c) { c.depthBias = std::nanf(""); }, false},
      {"a strength that is not a number", [](CascadeConditions& c) { c.strength = std::nanf(""); }, false},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so one edit cannot leak into the next.
    CascadeConditions conditions = base;
    c.edit(conditions);
    EXPECT_EQ(CascadesEnabled(conditions), c.runs) << c.what;
  }
}

TEST(ShadowLightTable, SlotsAreGivenWhileTheMapAndTheTableHaveRoom) {
  // Made-up addresses that serve only as identities; no object lives there, so the table may
  // compare them but not read through them.
  const auto* a = reinterpret_cast<const CSceneObject*>(0x10);
  const auto* b = reinterpret_cast<const CSceneObject*>(0x20);
  ShadowLightTable table;
  EXPECT_EQ(AllocShadowSlots(table, 6, nullptr, 4), 0) << "the cascades first";
  EXPECT_EQ(AllocShadowSlots(table, 6, a, 1), 4) << "two slots left: the light gets the next";
  // Slots 0 to 4 are taken, so two more would need 7 of 6. The refusal must leave the table as it
  // was, since the next call still gets slot 5.
  EXPECT_EQ(AllocShadowSlots(table, 6, b, 2), -1) << "two more do not fit in one";
  EXPECT_EQ(AllocShadowSlots(table, 6, b, 1), 5);
  EXPECT_EQ(AllocShadowSlots(table, 6, b, 1), -1) << "the map is full";
  EXPECT_EQ(table.count, 6u);
  // The cascades hold slots 0 to 3 under one key, and the find answers the first of them.
  EXPECT_EQ(FindShadowSlot(table, nullptr), 0);
  EXPECT_EQ(FindShadowSlot(table, a), 4);
  EXPECT_EQ(FindShadowSlot(table, b), 5);
  EXPECT_EQ(FindShadowSlot(table, reinterpret_cast<const CSceneObject*>(0x30)), -1);
  EXPECT_EQ(AllocShadowSlots(table, 6, a, 0), -1) << "no slots asked, none given";
  table = ShadowLightTable();
  EXPECT_EQ(FindShadowSlot(table, nullptr), -1) << "a reset view holds no cascades";
}

TEST(ShadowLightTable, NeverMoreThanSixteenLightsWhateverTheSlotCount) {
  ShadowLightTable table;
  // Multiples of 16 give distinct, non-null keys from 16 to 256; the later 0x1000 is none of them,
  // so its refusal comes from the limit of 16 and not from the 64 slots.
  for (uintptr_t i = 1; i <= 16; ++i) {
    EXPECT_EQ(AllocShadowSlots(table, 64, reinterpret_cast<const CSceneObject*>(i * 16), 1),
              static_cast<int32_t>(i - 1));
  }
  EXPECT_EQ(AllocShadowSlots(table, 64, reinterpret_cast<const CSceneObject*>(0x1000), 1), -1)
      << "the 17th light";
  EXPECT_EQ(table.count, 16u);
  ShadowLightTable cascades;
  EXPECT_EQ(AllocShadowSlots(cascades, 64, nullptr, 17), -1);
  // A request that is too large is refused whole, not granted in part.
  EXPECT_EQ(cascades.count, 0u);
}

}  // namespace
}  // namespace qv
