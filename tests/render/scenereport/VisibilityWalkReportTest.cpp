// The views sampled along a run: the first and the last, each change of the section count, and
// views spread over the run, never more than kVisibilityReportSamples, in frame order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/scenereport/VisibilityWalkReport.h"

namespace qv {
namespace {

std::vector<unsigned long long> SampledFrames(const std::string& line) {
  std::vector<unsigned long long> frames;
  // The searched word is seven characters long with its spaces, so the number starts at at + 7,
  // and stoull stops at the colon behind it. "walk: frame 7: 2 sections" gives 7.
  for (size_t at = line.find(" frame "); at != std::string::npos; at = line.find(" frame ", at + 1)) {
    frames.push_back(std::stoull(line.substr(at + 7)));
  }
  return frames;
}

class VisibilityWalkReportTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearVisibilityReport(); }
  void TearDown() override { ClearVisibilityReport(); }
  // Frames 1..n; the section count of each frame from `sections`.
  static void Record(uint64_t n, uint32_t (*sections)(uint64_t)) {
    // The values are the frame, sections, objects, batches and state changes, in that order. Only
    // the section count varies, so it alone can cause extra samples.
    for (uint64_t f = 1; f <= n; ++f) RecordVisibilityView({f, sections(f), 3, 4, 2});
  }
};

TEST_F(VisibilityWalkReportTest, NothingRecordedPrintsNothing) { EXPECT_EQ(FormatVisibilityReport(), ""); }

TEST_F(VisibilityWalkReportTest, OneViewIsItsOwnFirstAndLast) {
  RecordVisibilityView({7, 2, 5, 9, 4});
  EXPECT_EQ(FormatVisibilityReport(),
            "[render] visibility along the walk: frame 7: 2 sections, 5 objects, 9 batches, 4 state changes "
            "(1 views gathered)");
}

TEST_F(VisibilityWalkReportTest, SamplesTheEndsTheSectionChangesAndTheSpread) {
  struct Case {
    const char* what;
    uint64_t frames;
    uint32_t (*sections)(uint64_t);
    std::vector<unsigned long long> expected;
  };
  // Over 101 frames the quarters lie 25 apart: 1, 26, 51, 76, 101. A change is sampled at the
  // first frame with the new count, here 40. When every frame changes, frames 2 to 7 and the two
  // ends fill all eight places and the quarters drop out.
  const Case cases[] = {
      {"steady: the ends and the quarters", 101, [](uint64_t) { return 1u; }, {1, 26, 51, 76, 101}},
      {"one change: it is sampled",
       101,
       [](uint64_t f) { return f < 40 ? 1u : 2u; },
       {1, 26, 40, 51, 76, 101}},
      {"many changes: capped, the earliest kept",
       101,
       [](uint64_t f) { return static_cast<uint32_t>(f % 2); },
       {1, 2, 3, 4, 5, 6, 7, 101}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The recorder is shared, so each case has to start empty or the views of the last one would
    // be counted in.
    ClearVisibilityReport();
    Record(c.frames, c.sections);
    const std::string line = FormatVisibilityReport();
    EXPECT_EQ(SampledFrames(line), c.expected) << line;
    EXPECT_NE(line.find("(" + std::to_string(c.frames) + " views gathered)"), std::string::npos) << line;
  }
}

TEST_F(VisibilityWalkReportTest, ALongRunStaysBoundedAndEndsAtItsLastKeptView) {
  const uint64_t n = 100000;
  Record(n, [](uint64_t) { return 1u; });
  const std::string line = FormatVisibilityReport();
  const std::vector<unsigned long long> frames = SampledFrames(line);
  ASSERT_FALSE(frames.empty()) << line;
  EXPECT_EQ(frames.front(), 1u);
  // The bound is 100000 - 100 = 99900. The last sample may fall short of the final frame, while
  // the number of views gathered must still be exact.
  EXPECT_GT(frames.back(), n - n / 1000) << "the last kept view is near the end: " << line;
  EXPECT_NE(line.find("(100000 views gathered)"), std::string::npos) << line;
}

}  // namespace
}  // namespace qv
