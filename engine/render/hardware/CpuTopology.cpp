/*
 * Counts processor cores by joining two inputs: the topology numbers under a sysfs root and the
 * list of logical processors the process may use. Both constructors go through Build, which reads
 * the logical processors, groups them by core and keeps one mask for each group the affinity
 * touches. A read that fails leaves its processor or list out and raises no error, and an empty
 * processor list ends in the default answer.
 */
#include "engine/render/hardware/CpuTopology.h"

#include <dirent.h>
#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace qv {

namespace {

// Sysfs files hold one decimal number and a newline; anything else is refused.
bool ReadNumberFile(const std::string& path, int64_t* value) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char text[64];
  const size_t length = std::fread(text, 1, sizeof text, file);
  std::fclose(file);
  // A full buffer is refused too, since the text might go on past the 64 bytes read.
  if (length == 0 || length == sizeof text) return false;
  size_t end = length;
  while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == ' ')) --end;
  if (end == 0) return false;
  // The whole text must be used up: "12x" parses as 12 but stops short of the end, so it is
  // refused. A number too large for 64 bits comes back as an error.
  const auto [stop, error] = std::from_chars(text, text + end, *value);
  return error == std::errc() && stop == text + end;
}

// "cpuN" with N only digits (cpufreq, cpuidle and the like are not processors).
bool ParseCpuFolder(const char* name, uint32_t* number) {
  if (std::char_traits<char>::compare(name, "cpu", 3) != 0 || name[3] == '\0') return false;
  const char* digits = name + 3;
  const char* end = digits + std::char_traits<char>::length(digits);
  // "cpu12" gives 12, while "cpufreq" fails at its first letter after the prefix and "cpu1x" stops
  // before the end.
  const auto [stop, error] = std::from_chars(digits, end, *number);
  return error == std::errc() && stop == end;
}

struct LogicalProcessor {
  uint32_t number = 0;
  std::pair<int64_t, int64_t> core;  // package, core id
};

std::vector<LogicalProcessor> ReadLogicalProcessors(const std::string& root) {
  std::vector<LogicalProcessor> processors;
  DIR* folder = opendir(root.c_str());
  if (folder == nullptr) return processors;
  while (const dirent* entry = readdir(folder)) {
    uint32_t number = 0;
    if (!ParseCpuFolder(entry->d_name, &number)) continue;
    const std::string topology = root + "/" + entry->d_name + "/topology/";
    LogicalProcessor processor;
    processor.number = number;
    if (!ReadNumberFile(topology + "physical_package_id", &processor.core.first) ||
        !ReadNumberFile(topology + "core_id", &processor.core.second)) {
      continue;
    }
    processors.push_back(processor);
  }
  closedir(folder);
  // readdir promises no order, and Build numbers the cores by first appearance, so the sort is
  // what makes the numbering stable.
  std::sort(processors.begin(), processors.end(),
            [](const LogicalProcessor& a, const LogicalProcessor& b) { return a.number < b.number; });
  return processors;
}

// Shifting a 64-bit value by 64 or more is undefined, so higher processors give no bit. A core
// made up only of such processors still counts as a process core, with mask 0.
uint64_t MaskBit(uint32_t processor) { return processor < 64 ? uint64_t{1} << processor : 0; }

}  // namespace

std::vector<uint32_t> ReadProcessAffinity() {
  std::vector<uint32_t> processors;
  // Machines may have more processors than a cpu_set_t holds: grow until the kernel accepts.
  for (int count = 1024; count <= 1 << 16; count *= 2) {
    cpu_set_t* set = CPU_ALLOC(count);
    if (set == nullptr) return processors;
    const size_t size = CPU_ALLOC_SIZE(count);
    CPU_ZERO_S(size, set);
    if (sched_getaffinity(0, size, set) == 0) {
      for (int cpu = 0; cpu < count; ++cpu) {
        if (CPU_ISSET_S(cpu, size, set)) processors.push_back(static_cast<uint32_t>(cpu));
      }
      CPU_FREE(set);
      return processors;
    }
    // errno is saved first because freeing the set may change it. Only EINVAL means the set was
    // too small; a larger one would not cure other errors.
    const int error = errno;
    CPU_FREE(set);
    if (error != EINVAL) return processors;
  }
  return processors;
}

CCpuTopology::CCpuTopology(bool forceProcessorId) {
  Build(kSysfsCpuRoot, forceProcessorId ? std::vector<uint32_t>{} : ReadProcessAffinity(), forceProcessorId);
}

CCpuTopology::CCpuTopology(const std::string& sysfsRoot, const std::vector<uint32_t>& affinity,
                           bool forceProcessorId) {
  Build(sysfsRoot, affinity, forceProcessorId);
}

void CCpuTopology::Build(const std::string& sysfsRoot, const std::vector<uint32_t>& affinity,
                         bool forceProcessorId) {
  uint64_t processMask = 0;
  for (uint32_t processor : affinity) processMask |= MaskBit(processor);
  const std::vector<LogicalProcessor> processors =
      forceProcessorId ? std::vector<LogicalProcessor>{} : ReadLogicalProcessors(sysfsRoot);
  if (processors.empty()) {
    default_ = true;
    systemCores_ = 1;
    // One entry is stored even for an empty affinity, so the process core count is 1 here as well.
    processCoreMasks_ = {processMask};
    return;
  }
  default_ = false;
  // The binary search below needs sorted input, and the caller's list may come in any order.
  std::vector<uint32_t> allowed = affinity;
  std::sort(allowed.begin(), allowed.end());
  // Cores in the order of their lowest logical processor (the list is sorted by number).
  std::vector<std::pair<int64_t, int64_t>> cores;
  std::vector<bool> inProcess;
  std::vector<uint64_t> masks;
  for (const LogicalProcessor& processor : processors) {
    auto found = std::find(cores.begin(), cores.end(), processor.core);
    // The index is taken before push_back can invalidate the iterator. For a new core it equals
    // the old size, which is the slot the three pushes fill.
    const size_t index = static_cast<size_t>(found - cores.begin());
    if (found == cores.end()) {
      cores.push_back(processor.core);
      inProcess.push_back(false);
      masks.push_back(0);
    }
    // If processors 0 and 2 share one core, 1 and 3 another, and the affinity is {0, 2}, the first
    // core gets mask 5 and the second stays out: 2 system cores, 1 process core.
    if (std::binary_search(allowed.begin(), allowed.end(), processor.number)) {
      inProcess[index] = true;
      masks[index] |= MaskBit(processor.number);
    }
  }
  systemCores_ = static_cast<uint32_t>(cores.size());
  processCoreMasks_.clear();
  for (size_t i = 0; i < cores.size(); ++i) {
    if (inProcess[i]) processCoreMasks_.push_back(masks[i]);
  }
}

}  // namespace qv
