/*
 * Keeps attachment records in a singly linked list headed in the parent object, with storage from
 * one pool made on first use. Adding fills a pool record and pushes it at the head; removing walks
 * the list, unlinks the record and hands it back to the pool. Parents should be cleared before the
 * pool is destroyed, because destroying it leaves their list heads unchanged.
 */
#include "engine/world/object/ObjectAttachment.h"

#include <new>

#include "engine/core/memory/FixedPool.h"
#include "engine/world/object/EngineObject.h"

namespace qv {
namespace {

constexpr size_t kAttachmentsPerChunk = 16;

// Constant-initialised, so it is valid before any initialiser runs.
CFixedPool g_attachmentPool;
bool g_attachmentPoolMade = false;

CFixedPool& AttachmentPool() {
  if (!g_attachmentPoolMade) {
    g_attachmentPool.Create(sizeof(ObjectAttachment), kAttachmentsPerChunk);
    g_attachmentPoolMade = true;
  }
  return g_attachmentPool;
}

}  // namespace

ObjectAttachment* AddObjectAttachment(CEngineObject* parent, uint16_t childId, uint32_t value,
                                      const RigidTransform& offset) {
  if (parent == nullptr || childId == parent->objectId) return nullptr;
  void* storage = AttachmentPool().Alloc();
  if (storage == nullptr) return nullptr;
  auto* record = new (storage) ObjectAttachment();
  record->offset = offset;
  record->childId = childId;
  record->parentId = parent->objectId;
  record->value = value;
  // Takes the old head before the record becomes the head; the other order would lose the rest of
  // the list.
  record->next = parent->attachments;
  parent->attachments = record;
  return record;
}

bool RemoveObjectAttachment(CEngineObject* parent, uint16_t childId) {
  if (parent == nullptr) return false;
  // Walks the links themselves, so removing the head needs no special case. With children 7, 5, 7,
  // removing 7 leaves 5, 7.
  for (ObjectAttachment** at = &parent->attachments; *at != nullptr; at = &(*at)->next) {
    ObjectAttachment* record = *at;
    if (record->childId != childId) continue;
    *at = record->next;
    AttachmentPool().DeleteObject(record);
    return true;
  }
  return false;
}

bool RemoveObjectAttachmentRecord(CEngineObject* parent, const ObjectAttachment* record) {
  if (parent == nullptr || record == nullptr) return false;
  for (ObjectAttachment** at = &parent->attachments; *at != nullptr; at = &(*at)->next) {
    // Compares addresses only, so a record outside this list is never read.
    if (*at != record) continue;
    ObjectAttachment* found = *at;
    *at = found->next;
    AttachmentPool().DeleteObject(found);
    return true;
  }
  return false;
}

void ClearObjectAttachments(CEngineObject* parent) {
  if (parent == nullptr) return;
  while (ObjectAttachment* record = parent->attachments) {
    parent->attachments = record->next;
    AttachmentPool().DeleteObject(record);
  }
}

void DestroyObjectAttachmentPool() {
  // Uses the pool directly, since AttachmentPool() could create it first.
  g_attachmentPool.Destroy();
  g_attachmentPoolMade = false;
}

}  // namespace qv
