// CCpuTopology: how many processor cores the machine has, and how many of them the process may
// run on. Logical processors (hardware threads) that share a core count once.
//
// Where it comes from: the kernel's topology under sysfs, "cpuN/topology/core_id" and
// "cpuN/topology/physical_package_id" for every cpuN folder of the root; a core is one (package,
// core id) pair. Logical processors without both files (offline ones have no topology folder, or
// the text is not a number) are left out. The process's affinity (sched_getaffinity) says which
// logical processors the process may use; it is only read, never changed.
//
// When no logical processor can be read (no sysfs, an empty root), or when the processor-id way
// is asked for (`forceProcessorId`: that way pins the thread to each processor in turn, which the
// engine does not do; its arithmetic lives in ProcessorIdFields.h), the default implementation
// answers: 1 core for both counts, and core 0 owns the whole process affinity mask.
//
// Cores are numbered from 0 in the order of their lowest logical processor. Affinity masks hold
// logical processors 0 to 63 (bit n for processor n).
//
// Threads: any; the object is immutable once built.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

inline constexpr char kSysfsCpuRoot[] = "/sys/devices/system/cpu";

class CCpuTopology {
 public:
  // The machine's topology with the process's affinity.
  explicit CCpuTopology(bool forceProcessorId = false);
  // The topology under `sysfsRoot` with the logical processors in `affinity` as the process's
  // (tests read fake trees through this).
  CCpuTopology(const std::string& sysfsRoot, const std::vector<uint32_t>& affinity,
               bool forceProcessorId = false);

  bool IsDefault() const { return default_; }
  // Cores with at least one logical processor in the process affinity.
  uint32_t NumberOfProcessCores() const { return static_cast<uint32_t>(processCoreMasks_.size()); }
  uint32_t NumberOfSystemCores() const { return systemCores_; }
  // The process-affinity bits of the logical processors of the n-th process core (0 past the
  // last).
  uint64_t CoreAffinityMask(uint32_t n) const {
    return n < processCoreMasks_.size() ? processCoreMasks_[n] : 0;
  }

 private:
  void Build(const std::string& sysfsRoot, const std::vector<uint32_t>& affinity, bool forceProcessorId);

  bool default_ = true;
  uint32_t systemCores_ = 1;
  std::vector<uint64_t> processCoreMasks_;
};

// The logical processors the process may run on (sched_getaffinity); empty when it cannot be read.
std::vector<uint32_t> ReadProcessAffinity();

}  // namespace qv
