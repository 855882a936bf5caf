/*
 * Empties and fills the tables a pose evaluation reads. Blocks are named by small slot numbers,
 * and lookups check the slot against blockCount, so an unset slot (255) yields null rather than a
 * stray read. Reset must come before registration, since it drops the slots handed out earlier.
 */
#include "engine/animation/pose/PoseContext.h"

#include <algorithm>
#include <cstring>

namespace qv {

void PoseContext::Reset() {
  for (PoseBlock& block : blocks) block = PoseBlock{};
  blockCount = 0;
  // A byte fill works because a slot is one byte wide, so each entry becomes 255.
  std::memset(maskSlot, kNoSlot, sizeof(maskSlot));
  std::memset(additive, 0, sizeof(additive));
  for (auto& layer : requests) {
    layer[kNextKeyRequest] = KeyRequest{};
    layer[kPreviousKeyRequest] = KeyRequest{};
  }
  // The order arrays keep their old bytes; a length of 0 hides them.
  orderLength = 0;
  std::memset(overrides, 0, sizeof(overrides));
  std::memset(underlays, 0, sizeof(underlays));
  lists.positionCount = 0;
  lists.rotationCount = 0;
  job = nullptr;
  baseSet = nullptr;
  baseAnimation = nullptr;
  includeRoot = 0;
  runControllers = 0;
  success = 0;
  cancelled = 0;
}

uint8_t PoseContext::RegisterBlock(const void* data, uint32_t size) {
  if (data == nullptr) return kNoSlot;
  // Searching before the full check lets a block already in the table keep its slot even when all
  // 64 are taken.
  for (uint32_t slot = 0; slot < blockCount; ++slot) {
    if (blocks[slot].data == data) return static_cast<uint8_t>(slot);
  }
  if (blockCount >= kPoseBlockSlots) return kNoSlot;
  blocks[blockCount] = PoseBlock{data, size};
  return static_cast<uint8_t>(blockCount++);
}

const void* PoseContext::Block(uint8_t slot, size_t minBytes) const {
  if (slot >= blockCount || blocks[slot].size < minBytes) return nullptr;
  return blocks[slot].data;
}

bool PoseContext::ComputeOrder(const Skeleton& skeleton, const BoneControllerTable* controllers,
                               const uint8_t* includeMask) {
  const int length = skeleton.ComputeOrder(controllers, includeMask, orderBones, orderParents, orderPositions);
  orderLength = length < 0 ? 0 : static_cast<uint32_t>(length);
  return length >= 0;
}

const BoneRecord* PoseContext::UsingBones(uint32_t* count) const {
  const KeyRequest& base = requests[0][kNextKeyRequest];
  size_t held = 0;
  const BoneRecord* bones = BlockArray<BoneRecord>(base.usingBones, &held);
  *count = static_cast<uint32_t>(std::min<size_t>(held, base.usingBoneCount));
  return bones;
}

}  // namespace qv
