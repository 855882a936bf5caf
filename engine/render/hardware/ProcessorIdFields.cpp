/*
 * Counts the distinct cores behind a list of recorded processor ids, using only values passed in.
 * The decoders turn register values into per-package counts, the form MakeProcessorIdFields takes;
 * its shift and mask then reduce each id to a core value in CountProcessorIdCores. Package bits
 * stay in that value, so cores with the same number in different packages count separately.
 */
#include "engine/render/hardware/ProcessorIdFields.h"

#include <algorithm>
#include <bit>

namespace qv {

uint32_t ProcessorIdWidth(uint32_t n) {
  if (n <= 1) return 0;
  // The largest id is n - 1: six cores use ids 0 to 5, and 5 needs 3 bits.
  return static_cast<uint32_t>(std::bit_width(n - 1));
}

uint32_t LogicalProcessorsPerPackage(uint32_t leaf1Ebx, uint32_t leaf1Edx) {
  if ((leaf1Edx & (1u << 28)) == 0) return 1;
  return (leaf1Ebx >> 16) & 0xFFu;
}

uint32_t IntelCoresPerPackage(uint32_t highestBasicLeaf, uint32_t leaf4Eax) {
  if (highestBasicLeaf < 4) return 1;
  return ((leaf4Eax >> 26) & 0x3Fu) + 1;
}

uint32_t AmdCoresPerPackage(bool hasLeaf80000008, uint32_t leaf80000008Ecx) {
  if (!hasLeaf80000008) return 1;
  const uint32_t idBits = (leaf80000008Ecx >> 12) & 0xFu;
  if (idBits != 0) return 1u << idBits;
  return (leaf80000008Ecx & 0xFFu) + 1;
}

ProcessorIdFields MakeProcessorIdFields(uint32_t logicalPerPackage, uint32_t coresPerPackage) {
  const uint32_t cores = std::max<uint32_t>(coresPerPackage, 1);
  ProcessorIdFields fields;
  // With 16 logical processors and 8 cores, the quotient 2 gives 1 thread bit, 3 core bits and the
  // mask 0xFE. Fewer logical processors than cores divide to 0, which gives no thread bits.
  fields.threadBits = ProcessorIdWidth(logicalPerPackage / cores);
  fields.coreBits = ProcessorIdWidth(cores);
  fields.coreAndPackageMask = fields.threadBits >= 8 ? 0 : static_cast<uint8_t>(0xFFu << fields.threadBits);
  return fields;
}

uint32_t ProcessorIdCoreValue(uint8_t id, const ProcessorIdFields& fields) {
  if (fields.threadBits >= 8) return 0;
  return static_cast<uint32_t>(id & fields.coreAndPackageMask) >> fields.threadBits;
}

ProcessorIdCores CountProcessorIdCores(const std::vector<uint8_t>& ids, uint64_t systemMask,
                                       uint64_t processMask, const ProcessorIdFields& fields) {
  ProcessorIdCores cores;
  std::vector<uint32_t> values;  // distinct core values, first appearance first
  std::vector<bool> inProcess;   // per distinct value: a logical processor in the process mask
  const std::vector<uint8_t> single = {0};
  const std::vector<uint8_t>& recorded = systemMask == 1 ? single : ids;
  size_t next = 0;
  for (uint32_t bit = 0; bit < 64 && next < recorded.size(); ++bit) {
    const uint64_t logical = uint64_t{1} << bit;
    if ((systemMask & logical) == 0) continue;
    // next advances only on set mask bits, so a system mask of binary 1010 pairs the first id with
    // bit 1 and the second with bit 3.
    const uint32_t value = ProcessorIdCoreValue(recorded[next++], fields);
    auto found = std::find(values.begin(), values.end(), value);
    size_t index = static_cast<size_t>(found - values.begin());
    if (found == values.end()) {
      // The three lists grow together, so the index taken before the push is the new entry's place
      // in each.
      values.push_back(value);
      inProcess.push_back(false);
      cores.coreMasks.push_back(0);
    }
    if ((processMask & logical) != 0) {
      inProcess[index] = true;
      cores.coreMasks[index] |= logical;
    }
  }
  cores.systemCores = static_cast<uint32_t>(values.size());
  cores.processCores = static_cast<uint32_t>(std::count(inProcess.begin(), inProcess.end(), true));
  return cores;
}

}  // namespace qv
