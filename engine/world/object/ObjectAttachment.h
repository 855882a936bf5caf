// Attachments: records that fasten one object (the child) to another (the parent) at an offset.
// Each parent heads a singly linked list of its attachments, newest first; both ends are named by
// the side's 16-bit object ids, so a record never points at an object that may be gone (users
// resolve the ids through the side). Records come from one process-wide pool shared by both sides,
// growing 16 records at a time.
//
// Threads: main thread only.
#pragma once

#include <cstdint>

#include "engine/core/math/Math.h"

namespace qv {

class CEngineObject;

struct ObjectAttachment {
  RigidTransform offset;
  uint16_t childId = 0xFFFF;
  uint16_t parentId = 0xFFFF;
  uint32_t value = 0;  // the parent's node (bone, socket) or -1 for its placement
  ObjectAttachment* next = nullptr;
};

// A new record {offset, child id, parent's id, value} at the front of the parent's list. Null
// (nothing changes) for a null parent, when the child id is the parent's own id, or when the pool
// is exhausted.
ObjectAttachment* AddObjectAttachment(CEngineObject* parent, uint16_t childId, uint32_t value,
                                      const RigidTransform& offset);
// Removes the first (newest) record with that child id; false when there is none.
bool RemoveObjectAttachment(CEngineObject* parent, uint16_t childId);
// Removes that very record from the parent's list; false when the list does not hold it.
bool RemoveObjectAttachmentRecord(CEngineObject* parent, const ObjectAttachment* record);
// Frees every record of the parent (the engine object's destructor calls it).
void ClearObjectAttachments(CEngineObject* parent);

// Gives the pool back at exit (it is made again on next use). Records still out become invalid.
void DestroyObjectAttachmentPool();

}  // namespace qv
