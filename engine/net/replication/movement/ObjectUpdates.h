// Object update records: the movement stream the server sends each client in engine message 8,
// written and read here so that both sides agree bit for bit.
//
// What it is for
// - The server's per-client send pass (engine/server/clients) ranks its update candidates with
//   UpdateCandidatePriority / SortUpdateCandidates and writes each chosen object with
//   WriteObjectUpdate, which picks the fields from the object's replication flags, its state and
//   the client's pending bits, writes the record and updates those bits.
// - The client replication (engine/net/replication/client) reads the stream with
//   ReadMovementStream (or entry by entry with ReadMovementEntry) into ObjectUpdateRecord and
//   applies what it decoded. Records for ids the client does not know are consumed in full,
//   trackers included, so the stream never loses its place.
//
// The stream, in order until the message ends (16-bit values least significant bit first):
// - u16 id. 0xFFFF introduces a server time record: u32 server time in ms.
// - Otherwise an object update record: the 5-bit field mask, then
//   position (4): three 32-bit floats x, y, z;
//   heading (8): an 8-bit heading; else rotation (2): four 32-bit floats x, y, z, w on a local
//   link, or a compressed rotation of 3 or 6 bytes on a remote link;
//   animation (1): the tracker list (below);
//   extra (0x10): the user value in 8-bit pieces, least significant first, each behind a 1 bit,
//   then a 0 bit.
// - Tracker list: per tracker a 1 bit, then restart-blend (1), form (1: animation id then the
//   looping bit; 0: animation id, looping implied), the 32-bit animation id, [looping (1)],
//   playing (1), a 2-bit width code (0: 4, 1: 10, 2: 16, 3: 24 bits) and the time in ms in that
//   width; every tracker after the first (the main tracker, id 255) then has its 8-bit id and its
//   blend slot (1 bit set: 8 bits, else 3 bits); then rate and weight, each as 1 bit set plus a
//   32-bit float when it is not 1.0. A 0 bit ends the list.
//
// Outside input
// - The stream comes from a server that may be a hostile player. Every read is bounds-checked: a
//   record cut short, a non-finite float, a user value of more than four pieces, a tracker list
//   of more than kMaxTrackerRecords trackers or an unknown width makes the record fail with a
//   MovementReadStatus, never a crash. ObjectUpdateRecord keeps
//   every wire choice (width codes, presence bits, piece counts, compressed bytes), so
//   EncodeObjectUpdateRecord gives back exactly the bits that were accepted.
//
// Threads: every function here works on the caller's objects only and may be called from any
// thread; in the engine the server's send pass and the client's message handling both run on the
// main thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/math/Quaternion.h"
#include "engine/core/math/Vec.h"
#include "engine/net/compress/ICompress.h"
#include "engine/net/message/Message.h"
#include "engine/net/replication/movement/UpdatePriority.h"

namespace qv {

class CEngineObject;

// Field mask bits of an object update record.
inline constexpr uint8_t kUpdateFieldAnimation = 0x1;
inline constexpr uint8_t kUpdateFieldRotation = 0x2;
inline constexpr uint8_t kUpdateFieldPosition = 0x4;
inline constexpr uint8_t kUpdateFieldHeading = 0x8;
inline constexpr uint8_t kUpdateFieldExtra = 0x10;
inline constexpr uint32_t kUpdateFieldMaskBits = 5;

// The id that introduces a server time record.
inline constexpr uint16_t kServerTimeRecordId = 0xFFFF;

// The client's pending bits for one object, kept by the server replication per client.
inline constexpr uint32_t kPendingPosition = 0x8000;
inline constexpr uint32_t kPendingRotation = 0x10000;
inline constexpr uint32_t kPendingAnimation = 0x20000;
inline constexpr uint32_t kPendingExtra = 0x40000;
inline constexpr uint32_t kPendingPositionSentOnce = 0x80000;
inline constexpr uint32_t kPendingFieldBits =
    kPendingPosition | kPendingRotation | kPendingAnimation | kPendingExtra;

// Replication flags of an object as the movement writer reads them.
inline constexpr uint32_t kMovementReplAnimation = 0x1;
inline constexpr uint32_t kMovementReplPosition = 0x2;
inline constexpr uint32_t kMovementReplRotation = 0x4;
inline constexpr uint32_t kMovementReplNoPosition = 0x8;
inline constexpr uint32_t kMovementReplNoRotation = 0x10;
inline constexpr uint32_t kMovementReplNoAnimation = 0x20;

// Engine flag 0x8: the object turns about the up axis only and is sent as a heading.
inline constexpr uint32_t kEngineFlagHeadingOnly = 0x8;

// Trackers.
inline constexpr uint8_t kMainTrackerId = 255;
inline constexpr uint32_t kTrackerFlagLooping = 0x1;
inline constexpr uint32_t kTrackerFlagPlaying = 0x2;
inline constexpr uint32_t kTrackerFlagNoRestartBlend = 0x10;
inline constexpr uint32_t kTrackerFlagNotSent = 0x40;
// The widest time a tracker record carries (24 bits); longer times are sent as this value.
inline constexpr uint32_t kMaxTrackerTimeMs = 0xFFFFFF;
// A 32-bit user value takes at most four 8-bit pieces.
inline constexpr uint8_t kMaxUserValuePieces = 4;
// Tracker ids are 8 bits: a model instance holds at most this many trackers, so a longer list
// names one twice and is refused (a batch record could otherwise carry millions).
inline constexpr uint32_t kMaxTrackerRecords = 256;

// How a full rotation travels: four floats to a local client, compressed to a remote one.
enum class RotationEncoding : uint8_t { Full, Compressed };

// One tracker as it appears on the wire.
struct TrackerRecord {
  uint8_t id = kMainTrackerId;  // not on the wire for the first tracker of a list (the main one)
  bool restartBlend = true;
  bool explicitLooping = true;  // form bit: the looping bit follows the animation id
  uint32_t animation = 0;
  bool looping = false;  // read as true when the form implies it
  bool playing = false;
  uint8_t timeWidthCode = 0;  // 0..3: 4, 10, 16, 24 bits
  uint32_t timeMs = 0;
  bool blendSlotWide = false;  // the slot in 8 bits (slots 8 and up) instead of 3
  uint8_t blendSlot = 0;
  bool hasRate = false;
  float rate = 1.0f;
  bool hasWeight = false;
  float weight = 1.0f;

  bool operator==(const TrackerRecord&) const = default;
};

// One object update record as it appears on the wire.
struct ObjectUpdateRecord {
  uint16_t index = 0;
  uint8_t fields = 0;  // kUpdateField* bits
  Vec3 position;
  int8_t heading = 0;
  Quaternion rotation;                      // the full rotation (decompressed on a remote link)
  CompressedRotation compressedRotation{};  // remote link: the bytes as sent (3 or 6 used)
  std::vector<TrackerRecord> trackers;
  uint32_t userValue = 0;
  uint8_t userValuePieces = 0;  // 8-bit pieces on the wire (0..4)
};

// Why reading failed.
enum class MovementReadStatus : uint8_t {
  Ok,
  Truncated,         // the message ended inside a record
  NonFiniteFloat,    // a position, rotation, rate or weight that is NaN or infinite
  UserValueTooLong,  // more than four 8-bit pieces
  TooManyTrackers,   // a tracker list longer than kMaxTrackerRecords
  Rejected,          // the stream sink refused a record (ReadMovementStream only)
};
const char* DescribeMovementReadStatus(MovementReadStatus status);

// ---- Writing (the server) ----

// A model instance's tracker as the writer sees it. The engine's tracker record has no id, blend
// slot or weight yet, so the caller fills this from whatever the instance keeps.
struct TrackerState {
  uint8_t id = kMainTrackerId;
  uint32_t animation = 0;
  bool animationResolved = false;  // unresolved trackers are not sent
  bool hasAnimationInfo = true;    // without it the time is sent as 0
  uint32_t flags = 0;              // kTrackerFlag* bits
  uint32_t timeMs = 0;
  uint8_t blendSlot = 0;
  float rate = 1.0f;
  float weight = 1.0f;
};

// What WriteObjectUpdate needs to know of one object.
struct ObjectUpdateSource {
  uint16_t index = 0;             // the server object index
  uint32_t replicationFlags = 0;  // kMovementRepl* bits
  uint16_t objectState = 0;       // state 0x10: attached, position and rotation follow the parent
  uint32_t engineFlags = 0;
  uint32_t userValue = 0;
  Vec3 position;
  Quaternion rotation;
  std::span<const TrackerState> trackers;  // model instances only; in list order
};
// The source for an engine object (placement, state, flags, user value).
ObjectUpdateSource MakeObjectUpdateSource(const CEngineObject& object, uint16_t index,
                                          uint32_t replicationFlags,
                                          std::span<const TrackerState> trackers = {});

// Results of WriteObjectUpdate.
inline constexpr int kObjectUpdateNothing = 0;
inline constexpr int kObjectUpdatePartial = 1;
inline constexpr int kObjectUpdateComplete = 2;

// Chooses the fields (all wanted ones when forced, else only pending ones), writes the record and
// updates `pendingBits` (written fields' bits cleared; an unforced position that was not itself
// the repeat sets kPendingPositionSentOnce). Nothing written: kObjectUpdateNothing and the bits
// are left as they were. The caller restores the bits itself when it cuts the record off.
int WriteObjectUpdate(const ObjectUpdateSource& source, uint32_t& pendingBits, bool force,
                      RotationEncoding encoding, CMessageWriter& writer);

// The tracker list of a model instance: the main tracker first (the reader takes the first
// tracker as the main one), then the others in list order; when the main tracker is missing or
// not sendable the list is empty.
void WriteTrackerList(std::span<const TrackerState> trackers, CMessageWriter& writer);
// The wire form WriteTrackerList gives (the same trackers, the same order).
std::vector<TrackerRecord> MakeTrackerRecords(std::span<const TrackerState> trackers);

// The smallest width code that holds the time (0: below 16, 1: below 1024, 2: below 65536, 3).
uint8_t TrackerTimeWidthCode(uint32_t timeMs);
uint32_t TrackerTimeWidthBits(uint8_t code);

// Exact encoders of the wire structs: every wire choice comes from the struct.
void EncodeObjectUpdateRecord(const ObjectUpdateRecord& record, RotationEncoding encoding,
                              CMessageWriter& writer);
void EncodeTrackerList(std::span<const TrackerRecord> trackers, CMessageWriter& writer);
void WriteServerTimeRecord(uint32_t serverTimeMs, CMessageWriter& writer);

// ---- Reading (the client) ----

// The record after its 16-bit id. On failure the reader's position is somewhere inside the
// record and `out` is partly filled.
MovementReadStatus ReadObjectUpdateBody(CMessageReader& reader, RotationEncoding encoding, uint16_t index,
                                        ObjectUpdateRecord& out);
// The id and the record (the caller knows the next entry is not a server time record).
MovementReadStatus ReadObjectUpdateRecord(CMessageReader& reader, RotationEncoding encoding,
                                          ObjectUpdateRecord& out);
// Consumes a record body whose id the client does not know, trackers included, checking it as
// ReadObjectUpdateBody does.
MovementReadStatus SkipObjectUpdateBody(CMessageReader& reader, RotationEncoding encoding);
// A tracker list alone.
MovementReadStatus ReadTrackerList(CMessageReader& reader, std::vector<TrackerRecord>& out);

// One entry of the stream: a server time record or an object update record.
struct MovementEntry {
  bool isServerTime = false;
  uint32_t serverTimeMs = 0;
  ObjectUpdateRecord record;  // reused between entries: its tracker storage is kept
};
MovementReadStatus ReadMovementEntry(CMessageReader& reader, RotationEncoding encoding, MovementEntry& out);

// Receives the entries of ReadMovementStream.
class IMovementStreamSink {
 public:
  virtual ~IMovementStreamSink() = default;
  virtual void OnServerTime(uint32_t serverTimeMs) = 0;
  // Unknown ids are consumed with SkipObjectUpdateBody and never reach OnObjectUpdate.
  virtual bool IsKnownObject(uint16_t index) = 0;
  // False ends the stream with MovementReadStatus::Rejected.
  virtual bool OnObjectUpdate(const ObjectUpdateRecord& record) = 0;
};
// Reads entries until the message ends; Ok only when it ends exactly after a whole entry.
MovementReadStatus ReadMovementStream(CMessageReader& reader, RotationEncoding encoding,
                                      IMovementStreamSink& sink);

}  // namespace qv
