// The process-wide pools of the object manager (internal to this folder).
#pragma once

#include "engine/core/memory/IntrusiveRing.h"

namespace qv {

class CEngineObject;

// One pending deletion, in the manager's ring.
struct DeletionNode : RingLink {
  CEngineObject* object = nullptr;
  bool fromHeap = false;
};

// From the pool, else from the heap; null only when neither has memory.
DeletionNode* NewDeletionNode();
void DeleteDeletionNode(DeletionNode* node);

}  // namespace qv
