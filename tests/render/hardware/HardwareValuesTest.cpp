// The hardware report's pure parts: the display-memory text, megabyte rounding, shader version
// numbers, the processor-id bit fields over recorded ids, and the fill rate's passes and combining
// rules over scripted elapsed times.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/render/hardware/DisplayMemory.h"
#include "engine/render/hardware/FillRate.h"
#include "engine/render/hardware/HardwareReport.h"
#include "engine/render/hardware/ProcessorIdFields.h"
#include "kits/device/DeviceTypes.h"

namespace qv {
namespace {

constexpr uint64_t kMiB = 1048576;

TEST(HardwareValuesTest, DisplayMemoryTextGivesBytes) {
  struct Row {
    std::string text;
    uint64_t bytes;
  };
  const std::vector<Row> rows = {
      {"512.0 MB", 512 * kMiB},
      {"1.5 GB", 1536 * kMiB},
      {"262144 KB", 256 * kMiB},
      {"  +64 MB", 64 * kMiB},
      {"2048", 2048 * kMiB},        // no unit: megabytes
      {"3 KB and 1 GB", 3 * 1024},  // KB is looked for first
      {"1e3 MB", 1000 * kMiB},
      {"0.5 KB", 512},
      {"MB 512", 0},  // the number must come first
      {"", 0},
      {"-1 GB", 0},
      {"inf GB", 0},
      {"nan MB", 0},
      {"1e30 GB", 0},                                 // beyond 64 bits
      {"17179869184 GB", 0},                          // 2^64 after scaling
      {"17179869183.5 GB", 18446744073172680704ull},  // just below it
      {std::string("12\0 GB", 6), 12ull << 30},       // read to the length given, not to the zero
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ParseDisplayMemoryText(row.text), row.bytes) << '"' << row.text << '"';
  }
  EXPECT_EQ(BytesToMegabytes(ParseDisplayMemoryText("512.0 MB")), 512u);
  EXPECT_EQ(BytesToMegabytes(ParseDisplayMemoryText("1.5 GB")), 1536u);
  EXPECT_EQ(BytesToMegabytes(ParseDisplayMemoryText("262144 KB")), 256u);
}

TEST(HardwareValuesTest, MegabytesRoundToNearest) {
  const std::vector<std::pair<uint64_t, uint32_t>> rows = {
      {0, 0},
      {524287, 0},
      {524288, 1},
      {kMiB + 524287, 1},
      {kMiB + 524288, 2},
      {uint64_t{24} << 30, 24576},
      {(uint64_t{4096} << 30) - 1, 4194304},
      {uint64_t{1} << 52, UINT32_MAX},  // more megabytes than 32 bits hold
      {UINT64_MAX, UINT32_MAX},         // no overflow in the rounding
  };
  for (const auto& [bytes, megabytes] : rows) EXPECT_EQ(BytesToMegabytes(bytes), megabytes) << bytes;
}

TEST(HardwareValuesTest, ShaderVersionsAreMajorPlusTenthsOfMinor) {
  using devicekit::PixelShaderVersion;
  using devicekit::VertexShaderVersion;
  const std::vector<std::pair<uint32_t, float>> rows = {
      {PixelShaderVersion(3, 0), 3.0f},
      {PixelShaderVersion(2, 0), 2.0f},
      {PixelShaderVersion(1, 4), 1.4f},
      {PixelShaderVersion(2, 12), 2.999f},  // minor 12 stops short of the next major
      {VertexShaderVersion(3, 0), 3.0f},
      {VertexShaderVersion(1, 1), 1.1f},
      {0u, 0.0f},
  };
  for (const auto& [version, number] : rows) {
    EXPECT_FLOAT_EQ(ShaderVersionNumber(version), number) << std::hex << version;
  }
}

TEST(HardwareValuesTest, ProcessorIdRegistersDecode) {
  EXPECT_EQ(LogicalProcessorsPerPackage(0x00100800u, 1u << 28), 16u);  // EBX bits 16-23
  EXPECT_EQ(LogicalProcessorsPerPackage(0x00100800u, 0), 1u);          // without the HTT bit
  EXPECT_EQ(IntelCoresPerPackage(0xB, 0x1C004121u), 8u);               // EAX bits 26-31 = 7
  EXPECT_EQ(IntelCoresPerPackage(3, 0x1C004121u), 1u);                 // leaf 4 not there
  EXPECT_EQ(AmdCoresPerPackage(true, 0x0000700Fu), 128u);              // 1 << 7
  EXPECT_EQ(AmdCoresPerPackage(true, 0x00000005u), 6u);                // bits 0-7 plus 1
  EXPECT_EQ(AmdCoresPerPackage(false, 0x0000700Fu), 1u);
}

TEST(HardwareValuesTest, ProcessorIdWidthsAndMasks) {
  const std::vector<std::pair<uint32_t, uint32_t>> widths = {{0, 0}, {1, 0}, {2, 1}, {3, 2},  {4, 2},
                                                             {5, 3}, {8, 3}, {9, 4}, {256, 8}};
  for (const auto& [n, width] : widths) EXPECT_EQ(ProcessorIdWidth(n), width) << n;

  struct Row {
    uint32_t logical;
    uint32_t cores;
    uint32_t threadBits;
    uint32_t coreBits;
    uint8_t mask;
  };
  const std::vector<Row> rows = {
      {16, 8, 1, 3, 0xFE},                      // two threads a core
      {8, 8, 0, 3, 0xFF},                       // one thread a core
      {1, 1, 0, 0, 0xFF},  {4, 0, 2, 0, 0xFC},  // a core count of 0 counts as 1
      {6, 3, 1, 2, 0xFE},
  };
  for (const Row& row : rows) {
    const ProcessorIdFields fields = MakeProcessorIdFields(row.logical, row.cores);
    EXPECT_EQ(fields.threadBits, row.threadBits) << row.logical << "/" << row.cores;
    EXPECT_EQ(fields.coreBits, row.coreBits) << row.logical << "/" << row.cores;
    EXPECT_EQ(fields.coreAndPackageMask, row.mask) << row.logical << "/" << row.cores;
  }
}

TEST(HardwareValuesTest, ProcessorIdCoresCountDistinctCoreValues) {
  struct Row {
    const char* what;
    std::vector<uint8_t> ids;
    uint64_t systemMask;
    uint64_t processMask;
    ProcessorIdFields fields;
    uint32_t systemCores;
    uint32_t processCores;
    std::vector<uint64_t> masks;
  };
  const ProcessorIdFields smt = MakeProcessorIdFields(2, 1);
  const ProcessorIdFields plain = MakeProcessorIdFields(1, 1);
  const std::vector<Row> rows = {
      {"two threads on each of two cores",
       {0, 1, 2, 3},
       0xF,
       0xF,
       MakeProcessorIdFields(4, 2),
       2,
       2,
       {0x3, 0xC}},
      {"process on one thread of each core",
       {0, 1, 2, 3},
       0xF,
       0x5,
       MakeProcessorIdFields(4, 2),
       2,
       2,
       {0x1, 0x4}},
      {"process on one core only", {0, 1, 2, 3}, 0xF, 0x3, MakeProcessorIdFields(4, 2), 2, 1, {0x3, 0x0}},
      {"ids out of order", {2, 0, 3, 1}, 0xF, 0xF, smt, 2, 2, {0x5, 0xA}},
      {"a gap in the system mask", {0, 1, 2}, 0x13, 0x13, plain, 3, 3, {0x1, 0x2, 0x10}},
      {"a second package", {0, 1, 16, 17}, 0xF, 0xF, smt, 2, 2, {0x3, 0xC}},
      {"one processor, whatever was recorded", {7}, 0x1, 0x1, plain, 1, 1, {0x1}},
      {"fewer ids than processors", {0, 2}, 0xF, 0xF, smt, 2, 2, {0x1, 0x2}},
  };
  for (const Row& row : rows) {
    const ProcessorIdCores cores =
        CountProcessorIdCores(row.ids, row.systemMask, row.processMask, row.fields);
    EXPECT_EQ(cores.systemCores, row.systemCores) << row.what;
    EXPECT_EQ(cores.processCores, row.processCores) << row.what;
    EXPECT_EQ(cores.coreMasks, row.masks) << row.what;
  }
}

// Answers scripted elapsed times in order (the last one again once used up) and records the list
// counts asked for.
class ScriptedAttempts {
 public:
  explicit ScriptedAttempts(std::vector<double> elapsed) : elapsed_(std::move(elapsed)) {}
  double operator()(uint32_t lists) {
    lists_.push_back(lists);
    const double answer = elapsed_[next_];
    if (next_ + 1 < elapsed_.size()) ++next_;
    return answer;
  }
  const std::vector<uint32_t>& Lists() const { return lists_; }

 private:
  std::vector<double> elapsed_;
  size_t next_ = 0;
  std::vector<uint32_t> lists_;
};

constexpr double kPixelsPerList = 256.0 * 65536.0;

TEST(HardwareValuesTest, FillRatePassesCombine) {
  struct Row {
    const char* what;
    std::vector<double> elapsed;  // one per attempt
    double rate;
    uint32_t passes;
  };
  // Every attempt here is valid and draws 2 lists: rate = 2 x 16777216 / elapsed.
  const double r = 2 * kPixelsPerList;
  const std::vector<Row> rows = {
      {"steady: pass 6 is within 1 % and stops", {1.0}, r, 7},
      {"the first six passes keep the least", {1.0, 0.5, 0.25, 2.0, 1.0, 4.0, 4.0}, r / 4, 7},
      {"within 10 %: the mean, then within 1 % of it",
       {1, 1, 1, 1, 1, 1, 1.0 / 1.05, 1.0 / 1.025},
       r * 1.025,
       8},
      {"beyond 10 %: the lesser, on to the last pass", {1, 1, 1, 1, 1, 1, 0.5, 2.0, 1.0}, r / 2, 32},
  };
  for (const Row& row : rows) {
    ScriptedAttempts attempts(row.elapsed);
    FillRateRun run;
    const double rate = RunFillRatePasses(std::ref(attempts), &run);
    EXPECT_DOUBLE_EQ(rate, row.rate) << row.what;
    EXPECT_DOUBLE_EQ(run.pixelsPerSecond, row.rate) << row.what;
    EXPECT_EQ(run.passes, row.passes) << row.what;
    EXPECT_EQ(run.attempts, row.passes) << row.what;
    EXPECT_FALSE(run.abandoned) << row.what;
  }
}

TEST(HardwareValuesTest, InvalidAttemptsDoubleTheListsEveryFourth) {
  // Invalid: a failed query (negative), too short, not a number. Then one valid at 8 lists.
  ScriptedAttempts attempts({-1.0, 1e-7, NAN, 0.0, -1.0, -1.0, -1.0, -1.0, 0.5, 1.0});
  FillRateRun run;
  RunFillRatePasses(std::ref(attempts), &run);
  const std::vector<uint32_t> first(attempts.Lists().begin(), attempts.Lists().begin() + 10);
  EXPECT_EQ(first, (std::vector<uint32_t>{2, 2, 2, 2, 4, 4, 4, 4, 8, 2}));
  // Pass 0 measured 8 lists in 0.5 s; the next passes 2 lists in 1 s, a quarter of it, and pass 6
  // matches them.
  EXPECT_DOUBLE_EQ(run.pixelsPerSecond, 2 * kPixelsPerList);
  EXPECT_EQ(run.passes, 7u);
}

TEST(HardwareValuesTest, FillRateWithoutAValidAttemptIsZero) {
  ScriptedAttempts attempts({-1.0});
  FillRateRun run;
  EXPECT_EQ(RunFillRatePasses(std::ref(attempts), &run), 0.0);
  // Each pass: four attempts at each of 2, 4, 8, 16 and 32 lists.
  EXPECT_EQ(run.passes, 32u);
  EXPECT_EQ(run.attempts, 32u * 20u);
  EXPECT_EQ(attempts.Lists()[19], 32u);
  EXPECT_EQ(attempts.Lists()[20], 2u);
}

TEST(HardwareValuesTest, AnAbandonedAttemptEndsTheMeasurementWithWhatItHas) {
  ScriptedAttempts attempts({1.0, 1.0, kFillAttemptAbandoned});
  FillRateRun run;
  EXPECT_DOUBLE_EQ(RunFillRatePasses(std::ref(attempts), &run), 2 * kPixelsPerList);
  EXPECT_TRUE(run.abandoned);
  EXPECT_EQ(run.attempts, 3u);

  ScriptedAttempts never({kFillAttemptAbandoned});
  EXPECT_EQ(RunFillRatePasses(std::ref(never), &run), 0.0);
  EXPECT_EQ(run.attempts, 1u);
}

}  // namespace
}  // namespace qv
