// The replication record of one replicated engine object (CEngineObject::replicationNode points
// at it): the class data the game module pre-packed for creations, the replication class flags
// that filter what is sent, the object's client slot (client side) and its state handle.
// Nodes come from one pool of 64 nodes per chunk. Main thread only.
#pragma once

#include <cstdint>

namespace qv {

class CEngineObject;

// Replication class flags (ReplicationNode::classFlags).
inline constexpr uint16_t kReplClassNoModelTrackerUpdates = 0x1;  // model instances only
inline constexpr uint16_t kReplClassNoPosition = 0x2;
inline constexpr uint16_t kReplClassNoRotation = 0x4;
inline constexpr uint16_t kReplClassNoLaterPosition = 0x8;
inline constexpr uint16_t kReplClassNoLaterRotation = 0x10;
inline constexpr uint16_t kReplClassNoTrackers = 0x20;

inline constexpr uint32_t kReplNodeClassDataBytes = 256;

struct ReplicationNode {
  // Class data bits for the creation record (the first classDataBits bits of classData).
  uint8_t classData[kReplNodeClassDataBytes] = {};
  uint16_t classDataBits = 0;
  uint16_t classFlags = 0;
  uint16_t clientSlot = 0xFFFF;
  int32_t stateHandle = -1;
};

// A cleared node from the pool; null only when memory ran out.
ReplicationNode* AllocReplicationNode();
// Null is ignored.
void FreeReplicationNode(ReplicationNode* node);
class CMessageReader;

// For servers whose engine objects' replicationNode points at a ReplicationNode: the node's
// class flags (0 without a node) and its class data as a reader (false without any).
uint16_t ReplicationNodeClassFlags(const CEngineObject* object);
bool ReplicationNodeClassData(const CEngineObject* object, CMessageReader& classData);

// The object's node, null when it has none.
inline ReplicationNode* GetReplicationNode(const CEngineObject* object);

}  // namespace qv

#include "engine/world/object/EngineObject.h"

namespace qv {

inline ReplicationNode* GetReplicationNode(const CEngineObject* object) {
  return object != nullptr ? static_cast<ReplicationNode*>(object->replicationNode) : nullptr;
}

}  // namespace qv
