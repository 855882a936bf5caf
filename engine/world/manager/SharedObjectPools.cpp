#include "engine/world/manager/SharedObjectPools.h"

#include <new>

#include "engine/core/memory/FixedPool.h"
#include "engine/world/manager/ObjectMgr.h"

namespace qv {

namespace {

constexpr size_t kDeletionNodesPerChunk = 64;

CFixedPool& DeletionNodePool() {
  static CFixedPool pool(sizeof(DeletionNode), kDeletionNodesPerChunk);
  return pool;
}


}  // namespace

DeletionNode* NewDeletionNode() {
  if (void* storage = DeletionNodePool().Alloc()) return new (storage) DeletionNode();
  // A request to delete has no way to report failure, so an exhausted pool borrows from the heap
  // rather than leave the object undeleted.
  DeletionNode* node = new (std::nothrow) DeletionNode();
  if (node != nullptr) node->fromHeap = true;
  return node;
}

void DeleteDeletionNode(DeletionNode* node) {
  if (node == nullptr) return;
  if (node->fromHeap) {
    delete node;
    return;
  }
  node->~DeletionNode();
  DeletionNodePool().Free(node);
}

void RecreateSharedObjectPools() {
  DeletionNodePool().Create(sizeof(DeletionNode), kDeletionNodesPerChunk);
  RecreateAnimationTrackerPool();
}

}  // namespace qv
