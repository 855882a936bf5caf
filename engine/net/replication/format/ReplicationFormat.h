// The replication batch on the wire: the section framing and every record of it as a plain
// struct, with one encoder (struct -> bits) and one decoder (bits -> struct) per record.
//
// What it is for
// - The server replication (engine/net/replication/server) fills these structs and encodes them;
//   the client replication (engine/net/replication/client) decodes them and applies the result.
//   Both sides share this one definition, so writer and reader cannot drift apart.
// - A batch is eight sections in this order (ReplSection): object removals, world removals,
//   bundle removals, bundle additions, world additions, world updates, creations, updates. Every
//   record is preceded by a 1 bit; a section ends with a 0 bit (WriteRecordMarker /
//   WriteSectionEnd / ReadRecordMarker). Handles and world record indices are packed
//   (WritePackedUInt), every other value has a fixed width, least significant bit first.
// - Section records:
//   1 object removal     packed handle
//   2 world removal      packed world record index
//   3 bundle removal     32-bit bundle key
//   4 bundle addition    bundle name, 8-bit string
//   5 world addition     packed index, 32-bit world id, 32-bit version id, placement 7 x float
//   6 world update       packed index
//   7 creation           packed handle, 1 bit kind (0 object, 1 rigid body), 16-bit serial, then
//                        an object creation record (+ game data + an update record) or a
//                        rigid-body creation record (+ a rigid-body update)
//   8 update             packed handle, then an object update record or a rigid-body update
// - Object creation record (ObjectCreationRecord): kind byte (kind in bits 0-5, bit 6 class data
//   follow, bit 7 the class-data length is 16 bits), 16-bit object id, packed world record
//   index, 32-bit name hash, 32-bit world id, explicit-name bit (name string, 16-bit list entry,
//   16-bit second value), class data (length 8/16 bits + bits), model instance: model file
//   string / world model: 16-bit world-model index, the game-data bit. The game data themselves
//   (written by the game module, no length) and the initial update record follow.
// - Object update record (ReplObjectUpdate), fields in this order when their flag is set: flag
//   word (8 bits; when any of bits 8-14 is set, bits 0-6 with bit 7 set, then bits 8-15), 0x800
//   model file (model instance), 0x1000|0x20 animation trackers (model instance), 0x8 engine flags
//   + user flags, 0x40 colour bit (+ RGBA bytes) then the 2-bit render variant / setting (model
//   instance / world model), 0x10 scale float (+ model instance physics state: 1 + 3 bits or
//   0 + 16 bits), 0x2|0x200 position 3 x float, 0x4|0x400 rotation (yaw byte when the object's
//   engine flag 0x8 is set, else compressed when compression applies, else 4 x float), 0x100
//   attachments (1 bit per child: 16-bit id, 32-bit value, offset position bit + vector, offset
//   rotation bit + rotation; 0 bit; model instance: two 32-bit values), 0x2000 half extents
//   3 x float, 0x4000 32-bit user value, and always the game-data bit (game data follow without
//   a length). Compression applies when the link is remote and the object's engine flag 0x2 is
//   clear; engine flags read in the same record (0x8) count for the fields after them.
// - Rigid-body records: creation = owner as a server object reference (2-bit kind; 1: packed
//   handle + 16-bit serial; 2: 16-bit slot), body-index bit (+ 16 bits), then the body's update.
//   The body update itself has one writer and one reader, the body's own
//   (CPhysicsRigidBody::WriteUpdate / ReadUpdate, and ReadPhysicsBodyUpdate to skip one).
// - Animation trackers inside an update record keep the movement stream's tracker-list layout;
//   this folder does not parse them itself: ObjectUpdateDecodeContext::skipTrackers (by default
//   the movement stream's tracker reader) finds where the list ends, and the record keeps the
//   list's exact bits (ReplObjectUpdate::trackerBits) for the caller to apply with
//   ReadTrackerList.
//
// Who calls it, on which thread
// - Plain functions without state: any thread, one writer/reader per thread at a time.
//
// Outside input (decoders): the batch comes from a server that may be hostile.
// - Every decoder returns false for a record that is truncated, over a cap or malformed, and
//   then the caller stops reading the batch. On false the output struct is unspecified.
// - Caps: handles < kMaxReplHandles (2^20), world record indices < kMaxReplWorlds (4096),
//   attachments per record <= kMaxReplAttachments. Packed integers must be in the form the
//   writer makes (no over-long or zero-padded continuation).
// - Strings are read into terminated fixed buffers and fail when longer than the buffer allows
//   (object name 32, model file 254, bundle name 260 characters). Names that become resource
//   paths (model files, bundle names) must be relative and clean (IsSafeResourceName): no drive
//   letter, no leading '/' or '\', no ".." segment, no control characters, not empty.
// - Every float (positions, rotations, scale, extents, offsets, friction, placements, the major
//   of a compressed vector) must be finite; a compressed vector must have an axis 0-2.
// - A decoded record encodes back to exactly the bits it was read from.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math/Quaternion.h"
#include "engine/core/math/Transform.h"
#include "engine/core/math/Vec.h"
#include "engine/net/compress/ICompress.h"
#include "engine/net/message/Message.h"

namespace qv {

// ---- caps and sizes --------------------------------------------------------------------------

inline constexpr uint32_t kMaxReplHandles = 1u << 20;
inline constexpr uint32_t kMaxReplWorlds = 4096;
inline constexpr uint32_t kMaxReplAttachments = 256;
inline constexpr uint32_t kReplObjectNameSize = 33;   // 32 characters + terminator
inline constexpr uint32_t kReplModelFileSize = 255;   // 254 characters + terminator
inline constexpr uint32_t kReplBundleNameSize = 261;  // 260 characters + terminator

// Engine object kinds as the records name them.
inline constexpr uint8_t kReplKindPlain = 0;
inline constexpr uint8_t kReplKindModelInstance = 1;
inline constexpr uint8_t kReplKindWorldModel = 2;

// ---- update flag word (pending change flags) -------------------------------------------------

inline constexpr uint32_t kReplInitial = 0x1;
inline constexpr uint32_t kReplPosition = 0x2;
inline constexpr uint32_t kReplRotation = 0x4;
inline constexpr uint32_t kReplFlagWords = 0x8;
inline constexpr uint32_t kReplScale = 0x10;
inline constexpr uint32_t kReplTrackersUpdate = 0x20;
inline constexpr uint32_t kReplAppearance = 0x40;
inline constexpr uint32_t kReplExtensionMarker = 0x80;
inline constexpr uint32_t kReplAttachments = 0x100;
inline constexpr uint32_t kReplInitialPosition = 0x200;
inline constexpr uint32_t kReplInitialRotation = 0x400;
inline constexpr uint32_t kReplModelFile = 0x800;
inline constexpr uint32_t kReplTrackersComplete = 0x1000;
inline constexpr uint32_t kReplHalfExtents = 0x2000;
inline constexpr uint32_t kReplUserValue = 0x4000;
inline constexpr uint32_t kReplMovePosition = 0x8000;    // kept for the movement stream
inline constexpr uint32_t kReplMoveRotation = 0x10000;   // kept for the movement stream
inline constexpr uint32_t kReplMoveTrackers = 0x20000;   // kept for the movement stream
inline constexpr uint32_t kReplMoveUserValue = 0x40000;  // kept for the movement stream
inline constexpr uint32_t kReplPositionSent = 0x80000;   // the batch sent the position
inline constexpr uint32_t kReplGameData = 0x100000;
// The bits that travel in an update record.
inline constexpr uint32_t kReplRecordFlags = 0x7FFF;
// Engine flags that travel in the 0x8 field; the object's own bits outside it are kept.
inline constexpr uint32_t kReplEngineFlagMask = 0x3EFF;
// Object engine flags the record layout depends on.
inline constexpr uint32_t kReplEngineFlagNoCompression = 0x2;
inline constexpr uint32_t kReplEngineFlagYaw = 0x8;

// ---- framing ---------------------------------------------------------------------------------

enum class ReplSection : uint8_t {
  kObjectRemovals = 0,
  kWorldRemovals,
  kBundleRemovals,
  kBundleAdditions,
  kWorldAdditions,
  kWorldUpdates,
  kCreations,
  kUpdates,
};
inline constexpr uint32_t kReplSectionCount = 8;

inline void WriteRecordMarker(CMessageWriter& writer) { writer.WriteBits(1, 1); }
inline void WriteSectionEnd(CMessageWriter& writer) { writer.WriteBits(0, 1); }
// The bit before a record: `more` = a record follows. False when the reader has no bit left.
bool ReadRecordMarker(CMessageReader& reader, bool& more);

// Packed integers the writer's way; the reader fails on truncation, on an over-long run and on a
// zero-padded continuation (a form no writer makes), and on values >= limit.
bool ReadCheckedPackedUInt(CMessageReader& reader, uint32_t& value, uint64_t limit = 1ull << 32);

// True for a non-empty relative resource name: no drive letter ("c:"), no leading '/' or '\',
// no ".." path segment (between separators '/' or '\'), no control characters (< 0x20, 0x7F).
bool IsSafeResourceName(const char* name);

// ---- sections 1-6: simple records ------------------------------------------------------------

// Sections 1 (handle), 2 and 6 (world record index): one packed number.
void EncodeObjectRemoval(CMessageWriter& writer, uint32_t handle);
bool DecodeObjectRemoval(CMessageReader& reader, uint32_t& handle);
void EncodeWorldRemoval(CMessageWriter& writer, uint32_t worldIndex);
bool DecodeWorldRemoval(CMessageReader& reader, uint32_t& worldIndex);
void EncodeWorldUpdate(CMessageWriter& writer, uint32_t worldIndex);
bool DecodeWorldUpdate(CMessageReader& reader, uint32_t& worldIndex);

// Section 3: the 32-bit bundle key.
void EncodeBundleRemoval(CMessageWriter& writer, uint32_t bundleKey);
bool DecodeBundleRemoval(CMessageReader& reader, uint32_t& bundleKey);

// Section 4.
struct BundleAdditionRecord {
  char name[kReplBundleNameSize] = {};
};
void EncodeBundleAddition(CMessageWriter& writer, const BundleAdditionRecord& record);
bool DecodeBundleAddition(CMessageReader& reader, BundleAdditionRecord& record);

// Section 5.
struct WorldAdditionRecord {
  uint32_t worldIndex = 0;
  uint32_t worldId = 0;
  uint32_t versionId = 0;  // version id of the world's object resource
  RigidTransform placement;
};
void EncodeWorldAddition(CMessageWriter& writer, const WorldAdditionRecord& record);
bool DecodeWorldAddition(CMessageReader& reader, WorldAdditionRecord& record);

// ---- sections 7 and 8: heads -----------------------------------------------------------------

inline constexpr uint8_t kReplHandleKindObject = 0;
inline constexpr uint8_t kReplHandleKindRigidBody = 1;

struct CreationHead {
  uint32_t handle = 0;
  uint8_t kind = kReplHandleKindObject;  // 1 bit on the wire
  uint16_t serial = 0;
};
void EncodeCreationHead(CMessageWriter& writer, const CreationHead& head);
bool DecodeCreationHead(CMessageReader& reader, CreationHead& head);

// Section 8 head: the packed handle; the record that follows depends on the handle's kind.
void EncodeUpdateHead(CMessageWriter& writer, uint32_t handle);
bool DecodeUpdateHead(CMessageReader& reader, uint32_t& handle);

// ---- object creation record ------------------------------------------------------------------

struct ObjectCreationRecord {
  uint8_t objectKind = 0;  // 0 plain, 1 model instance, 2 world model (bits 0-5; > 2 fails)
  uint16_t objectId = 0xFFFF;
  uint32_t worldIndex = 0;  // world record index (packed, < kMaxReplWorlds)
  uint32_t nameHash = 0;    // ComputeNameHash of the name, 0 for none
  uint32_t worldId = 0;
  bool explicitName = false;  // the object was not spawned from its world's object list
  char name[kReplObjectNameSize] = {};
  uint16_t listEntry = 0;    // index of its entry in the world's object resource
  uint16_t secondValue = 0;  // the object's second 16-bit value
  bool hasClassData = false;
  // Bit 7 of the kind byte: the length field has 16 bits. The encoder also sets it whenever the
  // data have 256 bits or more (the decoder keeps what it read so that records re-encode to the
  // same bits).
  bool classDataWideLength = false;
  // Exactly the class-data bits (a window on the batch after decoding; no copy is made).
  CMessageReader classData;
  char modelFile[kReplModelFileSize] = {};  // model instance; must be a safe resource name
  uint16_t worldModelIndex = 0;             // world model
  bool hasGameData = false;
  // Encoding only: the game module's creation bits, appended when hasGameData. Decoding stops
  // after the game-data bit: the caller lets the game module consume the game data and then
  // decodes the initial update record.
  CMessageReader gameData;
};
void EncodeObjectCreation(CMessageWriter& writer, const ObjectCreationRecord& record);
bool DecodeObjectCreation(CMessageReader& reader, ObjectCreationRecord& record);

// ---- object update record --------------------------------------------------------------------

// Rotation as it travels.
enum class ReplRotationForm : uint8_t { kYaw = 0, kCompressed = 1, kFull = 2 };

struct ReplRotation {
  ReplRotationForm form = ReplRotationForm::kFull;
  int8_t yaw = 0;                      // kYaw
  CompressedRotation compressed = {};  // kCompressed: 3 bytes when IsShortRotation, else 6
  Quaternion full;                     // kFull
};

// A vector as it travels: compressed (72 bits) or three floats.
struct ReplVector {
  bool compressed = false;
  CompressedVector packed;  // compressed
  Vec3 full{0.0f, 0.0f, 0.0f};
};

struct ReplAttachment {
  uint16_t childId = 0;
  uint32_t value = 0;
  bool hasOffsetPosition = false;  // absent: zero offset
  ReplVector offsetPosition;
  bool hasOffsetRotation = false;  // absent: identity
  ReplRotation offsetRotation;
};

// Reads past one animation-tracker list in the movement stream's layout (ReadTrackerList of
// engine/net/replication/movement); false when it is malformed.
bool SkipReplTrackerList(CMessageReader& reader);

// What the layout of an update record depends on: the object and the link.
struct ObjectUpdateDecodeContext {
  uint8_t objectKind = 0;
  // The object's engine flags before the record (0x8 read from the record replaces them for the
  // fields that follow).
  uint32_t engineFlags = 0;
  // The link to the server is remote (compression applies unless the object's flag 0x2 is set).
  bool remote = true;
  // Reads past one animation-tracker list; false when it is malformed. Null: a record with
  // trackers fails.
  bool (*skipTrackers)(CMessageReader& reader) = &SkipReplTrackerList;
};

// What the writer needs to choose the layout.
struct ObjectUpdateEncodeContext {
  uint8_t objectKind = 0;
  uint32_t engineFlags = 0;  // the object's flags before the record's 0x8 field
  bool remote = true;
};

struct ReplObjectUpdate {
  uint16_t flags = 0;  // bits 0-6 and 8-15 as written; bit 7 is never stored here
  // The flag word took two bytes (the encoder also uses two whenever any of bits 8-14 is set).
  bool wideFlags = false;
  char modelFile[kReplModelFileSize] = {};  // 0x800, model instance
  CMessageReader trackerBits;               // 0x1000 | 0x20, model instance: the exact list bits
  uint32_t engineFlags = 0;                 // 0x8 (written masked with 0x3EFF)
  uint32_t userFlags = 0;                   // 0x8
  bool hasColour = false;                   // 0x40: absent = white, full alpha
  uint8_t red = 0xFF, green = 0xFF, blue = 0xFF, alpha = 0xFF;
  uint8_t renderVariant = 0;                // 0x40, model instance (variant) / world model (setting)
  float scale = 1.0f;                       // 0x10
  bool physicsStateShort = true;            // 0x10, model instance: 3-bit form (values 0..7)
  uint16_t physicsState = 0;                // 0xFFFF stands for -1
  Vec3 position{0.0f, 0.0f, 0.0f};          // 0x2 | 0x200
  ReplRotation rotation;                    // 0x4 | 0x400
  std::vector<ReplAttachment> attachments;  // 0x100
  uint32_t attachValues[2] = {0, 0};        // 0x100, model instance
  Vec3 halfExtents{0.0f, 0.0f, 0.0f};       // 0x2000
  uint32_t userValue = 0;                   // 0x4000
  bool hasGameData = false;
  // Encoding only: the game module's update bits, appended when hasGameData. Decoding stops
  // after the game-data bit, the reader positioned on the game data.
  CMessageReader gameData;
};

// Which fields a flag word carries, for an object of that kind.
bool UpdateHasModelFile(uint32_t flags, uint8_t objectKind);
bool UpdateHasTrackers(uint32_t flags, uint8_t objectKind);
bool UpdateHasPosition(uint32_t flags);
bool UpdateHasRotation(uint32_t flags);
// The rotation form for an object with these engine flags (after any 0x8 field of the record).
ReplRotationForm RotationFormFor(uint32_t engineFlags, bool remote);

void EncodeObjectUpdate(CMessageWriter& writer, const ObjectUpdateEncodeContext& context,
                        const ReplObjectUpdate& record);
bool DecodeObjectUpdate(CMessageReader& reader, const ObjectUpdateDecodeContext& context,
                        ReplObjectUpdate& record);

// Conversions between the wire forms and values (compression through "ICompress.Default").
ReplRotation MakeReplRotation(const Quaternion& rotation, ReplRotationForm form);
Quaternion ReplRotationValue(const ReplRotation& rotation);
ReplVector MakeReplVector(const Vec3& v, bool compressed);
Vec3 ReplVectorValue(const ReplVector& v);

// ---- rigid bodies ----------------------------------------------------------------------------

// A server object reference as it travels (kind 0 none, 1 handle + serial, 2 client slot in
// `serial`, 3 nothing follows).
inline constexpr uint8_t kReplObjectRefNone = 0;
inline constexpr uint8_t kReplObjectRefHandle = 1;
inline constexpr uint8_t kReplObjectRefSlot = 2;
struct ReplObjectRef {
  uint8_t kind = 0;
  uint32_t handle = 0;
  uint16_t serial = 0;
};

struct RigidBodyCreationRecord {
  ReplObjectRef owner;
  bool hasBodyIndex = false;  // set for a model instance's body other than 0
  uint16_t bodyIndex = 0;
};
void EncodeRigidBodyCreation(CMessageWriter& writer, const RigidBodyCreationRecord& record);
bool DecodeRigidBodyCreation(CMessageReader& reader, RigidBodyCreationRecord& record);


}  // namespace qv
