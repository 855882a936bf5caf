// Processor topology from fake sysfs trees: shared cores, packages, the process's affinity, and
// trees the kernel could not have written; and the machine's own tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/hardware/CpuTopology.h"
#include "tests/core/platform/PlatformTestSupport.h"

namespace qv {
namespace {

// A logical processor of the fake tree: its number and its two files' contents (null: no file).
struct FakeCpu {
  // Becomes the folder name, so 10 stands for cpu10.
  uint32_t number;
  const char* package;
  const char* core;
};

struct Row {
  const char* what;
  std::vector<FakeCpu> cpus;
  std::vector<uint32_t> affinity;
  bool isDefault;
  // Counts the cores of the whole tree, including those the affinity leaves out.
  uint32_t systemCores;
  std::vector<uint64_t> processCoreMasks;  // one per process core
};

// Lays out one fake tree. Two of the extra folders begin with "cpu" but have no number after it,
// so a reader that matches the prefix alone would take them for processors. A null text leaves the
// file out while the topology folder is still made.
void WriteTree(const test::TempTestFolder& folder, const std::vector<FakeCpu>& cpus) {
  folder.MakeFolder("cpufreq");  // folders that are not processors
  folder.WriteFile("cpuidle/current_driver", "none\n");
  folder.WriteFile("online", "0-3\n");
  for (const FakeCpu& cpu : cpus) {
    const std::string topology = "cpu" + std::to_string(cpu.number) + "/topology/";
    folder.MakeFolder(topology);
    if (cpu.package != nullptr) folder.WriteFile(topology + "physical_package_id", cpu.package);
    if (cpu.core != nullptr) folder.WriteFile(topology + "core_id", cpu.core);
  }
}

TEST(CpuTopologyTest, CoresFromFakeTrees) {
  // Bit n of a mask stands for processor n. In the first row processors 0 and 4 share package 0
  // and core 0, giving 0x11. A core is known by package and core id together, so the second row
  // has four. Affinity {3, 1} yields 0x2 and 0x8, while the third core counts for the system
  // alone. Cores are listed by processor number, not core id: 1, 2 and 10 give 0x2, 0x4 and 0x400.
  // The default puts the whole affinity in one mask, so 0, 1 and 5 make 0x23.
  const std::vector<Row> rows = {
      {"four cores, two threads each",
       {{0, "0\n", "0\n"},
        {1, "0\n", "1\n"},
        {2, "0\n", "2\n"},
        {3, "0\n", "3\n"},
        {4, "0\n", "0\n"},
        {5, "0\n", "1\n"},
        {6, "0\n", "2\n"},
        {7, "0\n", "3\n"}},
       {0, 1, 2, 3, 4, 5, 6, 7},
       false,
       4,
       {0x11, 0x22, 0x44, 0x88}},
      {"two packages reuse core ids",
       {{0, "0\n", "0\n"}, {1, "0\n", "1\n"}, {2, "1\n", "0\n"}, {3, "1\n", "1\n"}},
       {0, 1, 2, 3},
       false,
       4,
       {0x1, 0x2, 0x4, 0x8}},
      {"affinity on one thread of two cores",
       {{0, "0\n", "0\n"}, {1, "0\n", "0\n"}, {2, "0\n", "1\n"}, {3, "0\n", "1\n"}, {4, "0\n", "2\n"}},
       {3, 1},
       false,
       3,
       {0x2, 0x8}},
      {"a processor without topology files (offline) is left out",
       {{0, "0\n", "0\n"}, {1, nullptr, nullptr}, {2, "0\n", "2\n"}},
       {0, 1, 2},
       false,
       2,
       {0x1, 0x4}},
      {"one missing file or a text that is no number leaves that processor out",
       {{0, "0\n", "0\n"}, {1, "0\n", nullptr}, {2, "zero\n", "2\n"}, {3, "0\n", "3x\n"}, {4, "0\n", ""}},
       {0, 1, 2, 3, 4},
       false,
       1,
       {0x1}},
      {"processor numbers sort numerically, not as text",
       {{10, "0\n", "5\n"}, {2, "0\n", "1\n"}, {1, "0\n", "9\n"}},
       {1, 2, 10},
       false,
       3,
       {0x2, 0x4, 0x400}},
      {"processors past 63 count but have no mask bit",
       {{0, "0\n", "0\n"}, {64, "0\n", "1\n"}},
       {0, 64},
       false,
       2,
       {0x1, 0x0}},
      {"nothing readable: the default, one core with the whole affinity",
       {{0, nullptr, "0\n"}, {1, "x", "y"}},
       {0, 1, 5},
       true,
       1,
       {0x23}},
      {"an empty tree: the default", {}, {0, 1}, true, 1, {0x3}},
  };
  for (const Row& row : rows) {
    // A fresh folder for each row, so that no file of an earlier tree is found in a later one.
    test::TempTestFolder folder;
    ASSERT_TRUE(folder.Valid());
    WriteTree(folder, row.cpus);
    // Root and affinity are both passed in, which keeps the result independent of the machine
    // running the test.
    const CCpuTopology topology(folder.Native(), row.affinity);
    EXPECT_EQ(topology.IsDefault(), row.isDefault) << row.what;
    EXPECT_EQ(topology.NumberOfSystemCores(), row.systemCores) << row.what;
    // Stops the test on a mismatch, because the loop below uses the expected count to index the
    // cores.
    ASSERT_EQ(topology.NumberOfProcessCores(), row.processCoreMasks.size()) << row.what;
    for (uint32_t n = 0; n < row.processCoreMasks.size(); ++n) {
      EXPECT_EQ(topology.CoreAffinityMask(n), row.processCoreMasks[n]) << row.what << ", core " << n;
    }
    // An index one past the last core gives an empty mask.
    EXPECT_EQ(topology.CoreAffinityMask(topology.NumberOfProcessCores()), 0u) << row.what;
  }
}

TEST(CpuTopologyTest, AMissingRootOrTheForcedProcessorIdWayGiveTheDefault) {
  // Without a tree the given affinity is still used: processors 0 and 1 form the single core's
  // mask, 0x3.
  const CCpuTopology missing("/nonexistent/qv-cpu-root", {0, 1});
  EXPECT_TRUE(missing.IsDefault());
  EXPECT_EQ(missing.NumberOfSystemCores(), 1u);
  EXPECT_EQ(missing.CoreAffinityMask(0), 0x3u);

  // No affinity is passed here, so the mask would depend on the machine and just the counts are
  // checked.
  const CCpuTopology forced(true);
  EXPECT_TRUE(forced.IsDefault());
  EXPECT_EQ(forced.NumberOfSystemCores(), 1u);
  EXPECT_EQ(forced.NumberOfProcessCores(), 1u);
}

// The machine's own tree: every core the process may use is a core of the machine, and no more
// cores than logical processors.
TEST(CpuTopologyTest, TheMachinesOwnTopologyIsConsistent) {
  // Read separately from the topology below, which makes it an independent list to compare the
  // masks with.
  const std::vector<uint32_t> affinity = ReadProcessAffinity();
  ASSERT_FALSE(affinity.empty());
  const CCpuTopology topology;
  EXPECT_GE(topology.NumberOfSystemCores(), 1u);
  EXPECT_GE(topology.NumberOfProcessCores(), 1u);
  EXPECT_LE(topology.NumberOfProcessCores(), topology.NumberOfSystemCores());
  EXPECT_LE(topology.NumberOfProcessCores(), affinity.size());
  uint64_t allowed = 0;
  // Processors from 64 up add no bit, as in the masks themselves; shifting a 64-bit value that far
  // would also be undefined.
  for (uint32_t cpu : affinity) allowed |= cpu < 64 ? uint64_t{1} << cpu : 0;
  uint64_t seen = 0;
  for (uint32_t n = 0; n < topology.NumberOfProcessCores(); ++n) {
    const uint64_t mask = topology.CoreAffinityMask(n);
    // The two checks keep each mask within the affinity and apart from the masks before it, since
    // a processor belongs to one core.
    EXPECT_EQ(mask & ~allowed, 0u) << "core " << n;
    EXPECT_EQ(mask & seen, 0u) << "core " << n << " shares a processor";
    seen |= mask;
  }
  // With the masks disjoint and inside the affinity, equality here means that no allowed processor
  // below 64 was lost. The one-core default meets this too.
  EXPECT_EQ(seen, allowed);
}

}  // namespace
}  // namespace qv
