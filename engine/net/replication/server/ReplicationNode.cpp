/*
 * Creates and destroys replication nodes in pooled storage and reads class flags and class data
 * back through an object's node pointer.
 */
#include "engine/net/replication/server/ReplicationNode.h"

#include <new>

#include "engine/core/memory/FixedPool.h"
#include "engine/net/message/Message.h"

namespace qv {
namespace {

constexpr size_t kNodesPerChunk = 64;

CFixedPool& NodePool() {
  // Built on first use and shared by allocation and release, so a node must return through
  // FreeReplicationNode.
  static CFixedPool pool(sizeof(ReplicationNode), kNodesPerChunk);
  return pool;
}

}  // namespace

ReplicationNode* AllocReplicationNode() {
  void* storage = NodePool().Alloc();
  if (storage == nullptr) return nullptr;
  return new (storage) ReplicationNode();
}

void FreeReplicationNode(ReplicationNode* node) {
  if (node == nullptr) return;
  // Placement new built the node, so its destructor is run by hand before the storage goes back.
  node->~ReplicationNode();
  NodePool().Free(node);
}

uint16_t ReplicationNodeClassFlags(const CEngineObject* object) {
  const ReplicationNode* node = GetReplicationNode(object);
  return node != nullptr ? node->classFlags : 0;
}

bool ReplicationNodeClassData(const CEngineObject* object, CMessageReader& classData) {
  const ReplicationNode* node = GetReplicationNode(object);
  if (node == nullptr || node->classDataBits == 0) return false;
  // Caps the count at 2048 bits, the size of the array. For 13 bits, two bytes are opened and the
  // range then exposes exactly 13.
  const uint32_t bits =
      node->classDataBits < kReplNodeClassDataBytes * 8 ? node->classDataBits : kReplNodeClassDataBytes * 8;
  CMessageReader all;
  all.InitFromBytes(node->classData, (bits + 7) / 8);
  classData.InitRange(all, 0, bits);
  return true;
}

}  // namespace qv
