// The link nodes that tie scene objects to the sections they overlap, and the pool they come
// from. A node is addressed by a 32-bit id (chunk << 10 | slot), which is what sections' object
// lists and objects' sectionLinks hold; ids stay valid while the pool lives, since chunks never
// move. Nodes are taken from the pool's free chain, and a chunk of 1024 nodes is added only when
// the chain is empty, so a scene whose objects move allocates nothing once it has enough nodes.
//
// Threads: render thread only (the render world's).
#pragma once

#include <cstdint>
#include <vector>

namespace qv {

class CSceneObject;
class CWorldClientData;

struct SectionLinkNode {
  CSceneObject* object = nullptr;
  CWorldClientData* data = nullptr;  // the data whose section this node sits in
  uint32_t section = 0;              // index of that section in the data
  uint32_t nextOfObject = 0;         // the object's next node (kNoIndex: last); the free chain too
  uint32_t prevInSection = 0;        // kNoIndex: the node heads the section's list
  uint32_t nextInSection = 0;
  uint32_t list = 0;  // the section list (distance class) the node sits in
};

class CSectionLinkPool {
 public:
  static constexpr uint32_t kChunkShift = 10;
  static constexpr uint32_t kNodesPerChunk = 1u << kChunkShift;

  CSectionLinkPool() = default;
  ~CSectionLinkPool();
  CSectionLinkPool(const CSectionLinkPool&) = delete;
  CSectionLinkPool& operator=(const CSectionLinkPool&) = delete;

  // A free node's id, or kNoIndex when a new chunk was needed and memory ran out.
  uint32_t Allocate();
  void Free(uint32_t id);

  SectionLinkNode& operator[](uint32_t id) { return chunks_[id >> kChunkShift][id & (kNodesPerChunk - 1)]; }
  const SectionLinkNode& operator[](uint32_t id) const {
    return chunks_[id >> kChunkShift][id & (kNodesPerChunk - 1)];
  }

  uint32_t GetInUse() const { return inUse_; }
  uint32_t GetAllocated() const { return static_cast<uint32_t>(chunks_.size()) * kNodesPerChunk; }

 private:
  bool AddChunk();

  std::vector<SectionLinkNode*> chunks_;
  uint32_t freeHead_ = 0xFFFFFFFFu;
  uint32_t inUse_ = 0;
};

}  // namespace qv
