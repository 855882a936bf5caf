/*
 * Hands out link nodes by id from chunks kept until the pool is destroyed. Free nodes form a
 * last-in, first-out list through nextOfObject, the field that chains an object's links while in
 * use.
 */
#include "engine/render/world/SectionLinkPool.h"

#include <new>

#include "engine/core/memory/EngineMemory.h"
#include "engine/render/worldclient/SectionRecords.h"

namespace qv {

CSectionLinkPool::~CSectionLinkPool() {
  for (SectionLinkNode* chunk : chunks_) MemFree(chunk);
}

bool CSectionLinkPool::AddChunk() {
  // Ids must stay below kNoIndex.
  if (chunks_.size() >= (kNoIndex >> kChunkShift)) return false;
  auto* chunk = static_cast<SectionLinkNode*>(MemAlloc(sizeof(SectionLinkNode) * kNodesPerChunk));
  if (chunk == nullptr) return false;
  // Read before the push, so the first chunk's ids start at 0.
  const auto base = static_cast<uint32_t>(chunks_.size()) << kChunkShift;
  chunks_.push_back(chunk);
  // Chained so that the lowest id is taken first.
  for (uint32_t i = 0; i < kNodesPerChunk; ++i) {
    SectionLinkNode* node = new (&chunk[i]) SectionLinkNode();
    node->nextOfObject = i + 1 < kNodesPerChunk ? base + i + 1 : freeHead_;
  }
  freeHead_ = base;
  return true;
}

uint32_t CSectionLinkPool::Allocate() {
  if (freeHead_ == kNoIndex && !AddChunk()) return kNoIndex;
  const uint32_t id = freeHead_;
  // The node keeps this stale link; LinkQueried overwrites it.
  freeHead_ = (*this)[id].nextOfObject;
  ++inUse_;
  return id;
}

void CSectionLinkPool::Free(uint32_t id) {
  SectionLinkNode& node = (*this)[id];
  node.object = nullptr;
  node.data = nullptr;
  // This overwrites the object's chain, so callers such as FreeChain read the successor first.
  node.nextOfObject = freeHead_;
  freeHead_ = id;
  --inUse_;
}

}  // namespace qv
