// The bit-field arithmetic of the processor-id way of counting cores: each logical processor's
// 8-bit initial processor id splits into thread bits (lowest), core bits and package bits, sized by
// the logical processors and cores per package that the processor's id leaves report.
//
// The engine does not run that enumeration itself: it would pin the thread to every logical
// processor in turn, and no affinity is ever changed here (CpuTopology.h reads the kernel's
// topology instead). What remains is the arithmetic over ids recorded elsewhere, kept as pure
// functions.
//
// Threads: any (pure functions).
#pragma once

#include <cstdint>
#include <vector>

namespace qv {

// The number of bits needed to hold n - 1 (0 for n of 0 or 1).
uint32_t ProcessorIdWidth(uint32_t n);

// Logical processors per package from leaf 1: EBX bits 16-23 when EDX bit 28 is set, else 1.
uint32_t LogicalProcessorsPerPackage(uint32_t leaf1Ebx, uint32_t leaf1Edx);
// Intel: leaf 4 EAX bits 26-31 plus 1 when the highest basic leaf is 4 or more, else 1.
uint32_t IntelCoresPerPackage(uint32_t highestBasicLeaf, uint32_t leaf4Eax);
// AMD: with extended leaf 0x80000008, 1 << ECX bits 12-15 when those are not 0, else ECX bits 0-7
// plus 1; without it 1.
uint32_t AmdCoresPerPackage(bool hasLeaf80000008, uint32_t leaf80000008Ecx);

struct ProcessorIdFields {
  uint32_t threadBits = 0;
  uint32_t coreBits = 0;
  uint8_t coreAndPackageMask = 0xFF;  // the id's bits above the thread bits
};

// Thread bits = width(logical / cores), core bits = width(cores); a core count of 0 counts as 1.
ProcessorIdFields MakeProcessorIdFields(uint32_t logicalPerPackage, uint32_t coresPerPackage);

// (id & core-and-package mask) >> thread bits.
uint32_t ProcessorIdCoreValue(uint8_t id, const ProcessorIdFields& fields);

struct ProcessorIdCores {
  uint32_t systemCores = 0;
  uint32_t processCores = 0;
  // Per distinct core value, in order of first appearance: the process-affinity bits of its
  // logical processors (0 for a core with none in the process affinity).
  std::vector<uint64_t> coreMasks;
};

// `ids` holds the initial processor id recorded for each set bit of `systemMask`, lowest bit first
// (extra ids are ignored, missing ones end the count). A system mask of 1 is one processor with
// id 0 whatever was recorded.
ProcessorIdCores CountProcessorIdCores(const std::vector<uint8_t>& ids, uint64_t systemMask,
                                       uint64_t processMask, const ProcessorIdFields& fields);

}  // namespace qv
