// The object helpers the engine interfaces of both sides share: flag access by flag set, the world
// box test, the transform of an attachment, extents, activity, rigid-transform streaming, object
// moves and rotations with physics placement and notification, and the clean-up after worlds are
// unloaded. Each side's IEngineClient / server interface wraps them; they hold no state.
//
// - Flag sets: 0 is the engine flag word, 1 the user flag word; any other set reads 0 and writes
//   nothing.
// - The world box is (-500000, -300000, -500000) .. (500000, 300000, 500000), faces inside.
// - A move goes through the side's IObjectMover: the mover learns that a move starts, says over
//   how many milliseconds bodies are driven to the new placement, and takes the change notices.
// - Attachments name their objects by id; the side resolves them (IAttachmentObjectResolver).
//
// Threads: main thread only, for every function here (they touch engine objects and worlds).
#pragma once

#include <cstdint>

#include "engine/core/math/Math.h"
#include "engine/core/stream/Stream.h"

namespace qv {

class CEngineObject;
struct ObjectAttachment;

inline constexpr uint32_t kFlagSetEngine = 0;
inline constexpr uint32_t kFlagSetUser = 1;

// MoveObject flags.
inline constexpr uint32_t kMoveNotify = 0x1;  // tell the mover (mask 2, and 0x200 when snapping)
inline constexpr uint32_t kMoveSnap = 0x2;    // teleport the bodies instead of driving them

// Results shared with the engine interfaces.
inline constexpr int32_t kHelperOk = 0;
inline constexpr int32_t kHelperNullArgument = 60;
inline constexpr int32_t kHelperMissing = 73;
inline constexpr int32_t kHelperFailed = 1;
inline constexpr int32_t kHelperNotFound = 61;
// The attachment value that names the parent's placement instead of one of its nodes.
inline constexpr uint32_t kAttachmentToPlacement = 0xFFFFFFFFu;

// Engine flags for set 0, user flags for set 1, 0 otherwise (and for a null object).
uint32_t GetObjectFlags(const CEngineObject* object, uint32_t set);
// Set 0 through the object's SetFlags (so each kind reacts), set 1 through SetUserFlags; other
// sets and a null object change nothing.
void SetObjectFlags(CEngineObject* object, uint32_t set, uint32_t value);
// 60 for a null object (out untouched); else the engine flags are written and 0 returned.
int32_t GetObjectFlagsChecked(const CEngineObject* object, uint32_t* out);
// The getters both sides' engine interfaces share: 60 for a null object or out pointer, else 0.
int32_t GetObjectPositionChecked(const CEngineObject* object, Vec3* out);
int32_t GetObjectRotationChecked(const CEngineObject* object, Quaternion* out);
// The object's name; "" for a null object or one without a name.
const char* GetObjectNameOrEmpty(const CEngineObject* object);

const Aabb& GetWorldBox();
bool IsOutsideWorldBounds(const Vec3& point);

// The side's view of attachments: resolves the record's parent and child ids to live objects.
class IAttachmentObjectResolver {
 public:
  // 0 with both objects, 73 when either is gone.
  virtual int32_t GetAttachmentObjects(const ObjectAttachment* attachment, CEngineObject** parent,
                                       CEngineObject** child) = 0;

 protected:
  ~IAttachmentObjectResolver() = default;
};

// The attachment's transform: the parent's node (a model instance's bone or socket), else its
// placement, composed with the attachment's offset. worldSpace false: model space for a node, and
// zero position and identity rotation with the parent's scale for a placement. 60 for a null
// attachment or out, the resolver's failure (73) when an object is gone, else 0.
int32_t GetAttachmentTransform(IAttachmentObjectResolver& resolver, const ObjectAttachment* attachment,
                               ScaledTransform* out, bool worldSpace);

// CEngineObject::SetExtents; true.
bool SetObjectExtents(CEngineObject* object, const Vec3& halfExtents);
// The inactive bit becomes !active; when it changed, the object moves to the active or inactive
// end of its world's list.
void SetObjectActive(CEngineObject* object, bool active);

// Position, then rotation, through a stream (reads on an input, writes on an output); non-zero
// when the stream failed.
template <StreamDirection Stream>
int TransferRigidTransform(Stream& stream, RigidTransform& transform) {
  int failed = TransferVec3(stream, transform.position);
  failed |= TransferQuaternion(stream, transform.rotation);
  return failed;
}

struct ObjectMoveContext;

// The side's mover, in slot order after its destructor.
class IObjectMover {
 public:
  virtual ~IObjectMover() = default;
  virtual void Notify(CEngineObject* object, uint32_t changeMask) = 0;
  virtual void BeginMove(const ObjectMoveContext& context) = 0;
  // Milliseconds over which a body is driven to a new placement.
  virtual uint32_t GetMoveTime() = 0;
};

struct ObjectMoveContext {
  IObjectMover* mover = nullptr;
  CEngineObject* object = nullptr;
};

// Nothing for a static object (state 0x8). Else: SetPosition; BeginMove; kMoveSnap snaps the
// physics placement, otherwise it is driven over GetMoveTime(); kMoveNotify tells the mover
// mask 2, and 0x200 as well when snapping.
void MoveObject(const ObjectMoveContext& context, const Vec3& position, uint32_t flags);
// Nothing for a static object. Else: SetRotation; BeginMove; the placement is driven over
// GetMoveTime().
void RotateObject(const ObjectMoveContext& context, const Quaternion& rotation);

// After worlds are unloaded (and at client shutdown): drops the unused model files, then the
// resources whose unlock was queued.
void PurgeUnusedModelsAndResources();

}  // namespace qv
