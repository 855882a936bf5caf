// Small helpers of the property-track tests: one-clip data sets written with the writer, accepted
// into a table of the test's own, and plans built on them.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/animation/engineanim/EngineAnimationImpl.h"
#include "engine/core/memory/EngineMemory.h"
#include "engine/core/string/NameHash.h"
#include "tools/anix/AnixWriter.h"

namespace qv::test {

inline constexpr uint32_t kTestDataSet = 0x5E7;

// A block the table may take (and free).
inline uint8_t* CopyToBlock(const std::vector<uint8_t>& bytes) {
  auto* block = static_cast<uint8_t*>(MemAlloc(bytes.size()));
  std::memcpy(block, bytes.data(), bytes.size());
  return block;
}

inline std::vector<uint8_t> Write(const tools::AnixFileDesc& desc) {
  std::string why;
  std::vector<uint8_t> bytes = tools::WriteAnixFile(desc, &why);
  EXPECT_FALSE(bytes.empty()) << why;
  return bytes;
}

// One clip "clip" with one track "t" whose slots are `slots`, one chunk per entry of `chunks`.
inline tools::AnixFileDesc OneTrackFile(std::vector<tools::AnixSlotDesc> slots,
                                        std::vector<tools::AnixChunkDesc> chunks) {
  tools::AnixFileDesc desc;
  desc.dataSetId = kTestDataSet;
  tools::AnixClipDesc clip;
  clip.name = "clip";
  clip.stream.tracks = {{"t", std::move(slots)}};
  clip.stream.chunks = std::move(chunks);
  desc.clips.push_back(std::move(clip));
  return desc;
}

// Plans of one test, in one block.
class PlanBlock {
 public:
  explicit PlanBlock(uint32_t size = 4096) : bytes_(size), allocator_{bytes_.data(), size, 0} {}
  PlanBlockAllocator* Allocator() { return &allocator_; }

 private:
  std::vector<uint8_t> bytes_;
  PlanBlockAllocator allocator_;
};

}  // namespace qv::test
