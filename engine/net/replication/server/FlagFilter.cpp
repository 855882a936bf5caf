/*
 * Decides which fields of a replicated object go into a record. FilterReplFlags turns a client
 * entry's pending bits into the bits to write and the sticky bits the entry keeps; it reads
 * nothing but its input. InitialCreationFlags builds the starting flag word of a creation from the
 * object and the hooks. The remaining functions are hook defaults that write minimal records.
 */
#include "engine/net/replication/format/ReplicationFormat.h"
#include "engine/net/replication/movement/ObjectUpdates.h"
#include "engine/net/replication/server/ReplicationNode.h"
#include "engine/net/replication/server/ReplicationServer.h"

namespace qv {
namespace {

// Leaves out bit 7 and bits 15-19, so the movement stream's pending bits (0x8000-0x40000) are
// masked off before any filtering.
constexpr uint32_t kFilterMask = 0x107F7F;
constexpr uint32_t kEngineFlagClientPhysicsOnly = 0x1000;
constexpr uint32_t kEngineFlagSendExtents = 0x400;
constexpr uint32_t kWhiteFullAlpha = 0xFFFFFFFFu;

bool IsIdentity(const Quaternion& q) { return q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 1.0f; }

}  // namespace

ReplFilteredFlags FilterReplFlags(const ReplFilterInput& in) {
  const uint32_t pending = in.pending;
  const uint32_t classFlags = in.classFlags;
  const bool modelInstance = in.objectKind == kReplKindModelInstance;
  uint32_t d = pending & kFilterMask;

  if (!in.local) {
    if ((classFlags & kReplClassNoPosition) != 0) d &= ~kReplPosition;
    if ((classFlags & kReplClassNoRotation) != 0) d &= ~(kReplRotation | kReplInitialRotation);
    if ((classFlags & kReplClassNoModelTrackerUpdates) != 0 && modelInstance) d &= ~kReplTrackersUpdate;
    d &= ~kReplUserValue;
  }
  // Comes after the class tests, so a complete tracker request restores an update bit they
  // cleared; kReplClassNoTrackers below still removes it.
  if ((d & kReplTrackersComplete) != 0) d |= kReplTrackersUpdate;
  if ((d & kReplInitial) != 0) {
    d &= ~kReplModelFile;
    // An initial record needs a transform even for classes that filter position or rotation, so
    // this must follow those tests.
    d |= kReplPosition | kReplRotation;
    if ((in.engineFlags & kReplEngineFlagMask) != 0 || in.userFlags != 0) d |= kReplFlagWords;
  }
  if ((in.engineFlags & kEngineFlagClientPhysicsOnly) != 0) d &= ~(kReplPosition | kReplRotation);
  // Gives a local client its position back even after the physics-only test; the later-position
  // and attachment tests can still drop it.
  if (in.local && (pending & kReplPositionSent) != 0) d |= kReplPosition;
  if ((d & kReplInitial) == 0) {
    if ((classFlags & kReplClassNoLaterPosition) != 0) d &= ~(kReplPosition | kReplInitialPosition);
    if ((classFlags & kReplClassNoLaterRotation) != 0) d &= ~(kReplRotation | kReplInitialRotation);
  }
  if ((classFlags & kReplClassNoTrackers) != 0) d &= ~kReplTrackersUpdate;
  if (in.objectKind == kReplKindPlain) d &= ~kReplAppearance;
  if ((in.engineFlags & kEngineFlagSendExtents) == 0) d &= ~kReplHalfExtents;
  if ((d & kReplInitial) == 0 && (in.objectState & kObjectStateAttached) != 0) {
    d &= ~(kReplPosition | kReplRotation | kReplInitialPosition | kReplInitialRotation);
  }

  // Sticky bits come from pending, not d, so a filtered change is still remembered. Example: a
  // remote, unattached, non-initial entry with kReplPosition pending and kReplClassNoPosition
  // writes no position but keeps kReplMovePosition and kReplPositionSent.
  uint32_t sticky = 0;
  if ((classFlags & kReplClassNoPosition) != 0 && (pending & kReplPosition) != 0) sticky |= kReplMovePosition;
  if ((classFlags & kReplClassNoRotation) != 0 && (pending & kReplRotation) != 0) sticky |= kReplMoveRotation;
  if ((classFlags & kReplClassNoModelTrackerUpdates) != 0 && modelInstance &&
      (pending & kReplTrackersUpdate) != 0) {
    sticky |= kReplMoveTrackers;
  }
  if (in.userValue != 0 && (pending & kReplUserValue) != 0) sticky |= kReplMoveUserValue;
  if ((pending & kReplPosition) != 0 && (in.objectState & kObjectStateAttached) == 0)
    sticky |= kReplPositionSent;
  return {d, sticky};
}

uint32_t InitialCreationFlags(const CEngineObject& object, IReplServerHooks& hooks) {
  auto& mutableObject = const_cast<CEngineObject&>(object);
  // A rotation that is not exactly identity adds 0x400; (0, 0, 0, -1) counts as rotated too.
  uint32_t flags = IsIdentity(object.GetRotation()) ? 0x201u : 0x601u;
  if (object.GetScale() != 1.0f) flags |= kReplScale;
  const uint8_t kind = object.GetKind();
  bool appearance = object.GetColor32() != kWhiteFullAlpha;
  if ((kind == kReplKindModelInstance || kind == kReplKindWorldModel) &&
      hooks.GetRenderVariant(&mutableObject) != 0) {
    appearance = true;
  }
  if (appearance) flags |= kReplAppearance;
  if (kind == kReplKindModelInstance) flags |= kReplTrackersComplete;
  bool attachments = object.attachments != nullptr;
  if (kind == kReplKindModelInstance) {
    // Either value being nonzero requests attachments even when the object's own pointer is null.
    uint32_t values[2] = {0, 0};
    hooks.GetAttachValues(&mutableObject, values);
    if (values[0] != 0 || values[1] != 0) attachments = true;
  }
  if (attachments) flags |= kReplAttachments;
  return flags;
}

void IReplServerHooks::WriteTrackers(CEngineObject* /*object*/, CMessageWriter& writer) {
  WriteTrackerList({}, writer);
}

// Without a body layer there is nothing to tell: no owner, and an update whose properties and
// transform bits are both clear.
void IReplServerHooks::WriteRigidBodyCreation(void* /*body*/, CMessageWriter& writer) {
  EncodeRigidBodyCreation(writer, RigidBodyCreationRecord{});
  writer.WriteBits(0, 2);
}

void IReplServerHooks::WriteRigidBodyUpdate(void* /*body*/, uint32_t /*flags*/, CMessageWriter& writer) {
  writer.WriteBits(0, 2);
}

}  // namespace qv
