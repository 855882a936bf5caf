/*
 * Turns a save stream into a ParsedWorldSave in one forward pass: tag, timers, shell bits, filter
 * state, object headers, object data, links. Each section starts where the one before it stopped,
 * so the order of the calls is the file format. One FieldReader goes through all the steps and its
 * failure sticks, which lets a step read several fields and test Ok once. Counts that the field
 * reader takes from the file are compared with Remaining before a vector is sized from them. On
 * refusal `out` keeps what was read until then.
 */
#include "engine/server/save/WorldSaveParse.h"

#include <bitset>
#include <cmath>

#include "engine/core/stream/Stream.h"
#include "engine/core/timer/TimerList.h"
#include "engine/server/WorldSave.h"
#include "engine/server/save/WorldSaveBytes.h"

namespace qv::world_save {
namespace {

// Stands in the place of a parent index and closes the link section.
constexpr uint16_t kLinkEnd = 0xFFFF;
constexpr uint16_t kNoSaveIndex = 0xFFFF;
// A header takes at least 4 + 4 + 1 + 1 + 4 + 28 + 2 + 2 + 8 bytes.
constexpr uint32_t kSmallestHeader = 54;
// An attachment in a link record: offset (28 bytes), child index, value.
constexpr uint32_t kLinkAttachmentBytes = 28 + 2 + 4;
// The kind picks a header's middle part: nothing extra for plain, ParseModelInstance's fields for
// a model instance, an element index and render setting for a world model.
constexpr uint8_t kKindPlain = 0;
constexpr uint8_t kKindModelInstance = 1;
constexpr uint8_t kKindWorldModel = 2;

// A bit count's bytes, bounded by the stream.
bool ReadBitBytes(FieldReader& in, uint32_t bits, std::vector<uint8_t>& out) {
  // Rounds up to whole bytes: 9 bits take 2, 0 bits take none. The sum is 64-bit because
  // 0xFFFFFFFF + 7 would wrap to 6 in 32 bits and pass as 0 bytes.
  const uint64_t bytes = (static_cast<uint64_t>(bits) + 7) / 8;
  if (bytes > in.Remaining()) return false;
  out.resize(static_cast<size_t>(bytes));
  in.Bytes(out.data(), out.size());
  return in.Ok();
}

// The timer list reads the stream directly, past the field reader; the two stay in step because
// Tell and Remaining ask the stream for its position. The scratch list is destroyed on success and
// failure alike.
bool ParseTimers(FieldReader& in, ParsedWorldSave& out) {
  out.timersOffset = in.Tell();
  CTimerList scratch;
  bool ok = scratch.Load(in.Stream());
  if (ok) {
    out.timerCount = scratch.Count();
    out.gameTimerId = in.U32();
    // The game timer has to be one of the timers just loaded.
    ok = in.Ok() && scratch.FindById(static_cast<int32_t>(out.gameTimerId)) != nullptr;
  }
  if (ok) {
    // Read by the list into a ring of the parse's own, as the restore reads them into the server's.
    CTimerRing topLevel;
    ok = scratch.LoadTopLevelIds(in.Stream(), topLevel);
    for (CEngineTimer* t = topLevel.First(); t != nullptr; t = topLevel.Next(*t)) {
      out.topLevelTimerIds.push_back(static_cast<uint32_t>(t->GetId()));
    }
  }
  scratch.Destroy();
  return ok;
}

bool IsFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A model instance's own part of its header; null when it holds, else what is wrong with it.
const char* ParseModelInstance(FieldReader& in, SavedObjectHeader& h) {
  in.String(h.modelFile, sizeof(h.modelFile));
  h.rootOffset.position = in.Vector();
  h.rootOffset.rotation = in.Rotation();
  h.trackerCount = in.U8();
  if (!in.Ok()) return "a model instance's record runs past the save";
  if (h.trackerCount > kMaxSavedTrackers) return "a model instance with more than 32 trackers";
  // Each tracker takes 1 + 43 = 44 bytes, so a full 32 need 1408.
  if (static_cast<uint64_t>(h.trackerCount) * (1 + kTrackerStateBytes) > in.Remaining())
    return "a model instance's trackers run past the save";
  // One bit for each value a uint8_t id can have, so the test needs no range check.
  std::bitset<256> seen;
  h.trackers.resize(h.trackerCount);
  for (SavedTracker& t : h.trackers) {
    t.id = in.U8();
    in.Bytes(t.state, sizeof(t.state));
    if (seen.test(t.id)) return "a model instance naming a tracker twice";
    seen.set(t.id);
  }
  // The instance holds its built-in tracker whatever the record lists: the others fill the rest.
  if (h.trackerCount == kMaxSavedTrackers && !seen.test(kBuiltInTrackerId))
    return "a model instance with more than 31 trackers besides the built-in one";
  h.values[0] = in.U32();
  h.values[1] = in.U32();
  h.renderScalar = in.F32();
  h.renderVariant = in.U8();
  const Quaternion& q = h.rootOffset.rotation;
  // This is the squared length: 1e-6 refuses rotations shorter than 0.001. Components so large
  // that their squares overflow give infinity and are refused too.
  const float length = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  if (!IsFinite(h.rootOffset.position) || !std::isfinite(length) || length < 1e-6f)
    return "a model instance whose root offset is not a placement";
  if (!std::isfinite(h.renderScalar)) return "a model instance whose render scalar is not finite";
  return nullptr;
}

bool ParseHeader(FieldReader& in, SavedObjectHeader& h, const char** error) {
  h.start = in.Tell();
  h.endOffset = in.U32();
  // The position is now start + 4, so the upper bound is the stream's size. With start 100 in a
  // 500-byte stream, end offsets from 104 to 500 pass here.
  if (!in.Ok() || h.endOffset < h.start + 4 || h.endOffset > h.start + 4 + in.Remaining()) return false;
  h.worldId = in.U32();
  h.flags = in.U8();
  h.kind = in.U8();
  h.engineFlags = in.U32();
  h.position = in.Vector();
  h.rotation = in.Rotation();
  h.listIndex = in.U16();
  // An optional field is in the stream only when its flag is set; otherwise the struct's default
  // stays. Reading one without its flag would shift all that follows.
  if ((h.flags & kSaveHeaderScale) != 0) h.scale = in.F32();
  if ((h.flags & kSaveHeaderCountdown) != 0) h.updateCountdown = in.F32();
  in.String(h.name, sizeof(h.name));
  if (h.kind == kKindWorldModel) {
    h.elementIndex = in.U16();
    h.renderSetting = in.U8();
  } else if (h.kind == kKindModelInstance) {
    if (const char* fault = ParseModelInstance(in, h)) {
      *error = fault;
      return false;
    }
  } else if (h.kind != kKindPlain) {
    return false;
  }
  if ((h.flags & kSaveHeaderColour) != 0) {
    for (uint8_t& c : h.colour) c = in.U8();
  }
  if (h.kind != kKindWorldModel) h.halfExtents = in.Vector();
  if ((h.flags & kSaveHeaderVelocity) != 0) h.velocity = in.Vector();
  h.userFlags = in.U32();
  h.state = in.U32();
  if ((h.flags & kSaveHeaderTimer) != 0) h.timerId = in.U32();
  h.kindStateOffset = in.Tell();
  // Steps over the kind's own state to the next header. Fields that ran past endOffset are
  // refused, and Ok also catches short reads since the last check.
  return in.Ok() && h.kindStateOffset <= h.endOffset && in.SeekTo(h.endOffset);
}

bool ParseData(FieldReader& in, SavedObjectData& d) {
  d.hasClassData = in.U8() != 0;
  if (d.hasClassData) {
    d.classDataBits = in.U16();
    if (!in.Ok() || !ReadBitBytes(in, d.classDataBits, d.classData)) return false;
  }
  d.gameBits = in.U32();
  return in.Ok() && ReadBitBytes(in, d.gameBits, d.gameData);
}

bool ParseLinks(FieldReader& in, std::vector<SavedLinkRecord>& links) {
  for (;;) {
    const uint16_t parent = in.U16();
    // A failed read gives 0, which would pass for a parent index, so Ok is tested before the value
    // is used.
    if (!in.Ok()) return false;
    if (parent == kLinkEnd) return true;
    const uint16_t count = in.U16();
    // 34 bytes per attachment: a count of 10 needs 340 left. A count of 0 is accepted and gives an
    // empty record.
    if (!in.Ok() || static_cast<uint64_t>(count) * kLinkAttachmentBytes > in.Remaining()) return false;
    SavedLinkRecord& record = links.emplace_back();
    record.parent = parent;
    record.attachments.resize(count);
    for (SavedAttachment& a : record.attachments) {
      a.offset.position = in.Vector();
      a.offset.rotation = in.Rotation();
      a.child = in.U16();
      a.value = in.U32();
    }
    if (!in.Ok()) return false;
  }
}

}  // namespace

int32_t ParseWorldSave(IStreamIn& stream, ParsedWorldSave& out) {
  out = ParsedWorldSave{};
  FieldReader in(stream);
  if (in.U32() != kWorldSaveTag || !in.Ok()) return kRestoreWrongTag;
  if (!ParseTimers(in, out)) return kRestoreTimersUnreadable;

  out.shellBits = in.U32();
  if (!in.Ok() || !ReadBitBytes(in, out.shellBits, out.shellData)) return kRestoreMalformed;

  out.filterStateOffset = in.Tell();
  uint8_t filter[kFilterStateBytes];
  // Read only to move past the filter state; its place is kept in filterStateOffset.
  in.Bytes(filter, sizeof(filter));

  const uint32_t count = in.U32();
  // At most 65534 objects pass, so the highest index is 65533 and 0xFFFF stays free as the end
  // marker.
  if (!in.Ok() || count >= kNoSaveIndex || static_cast<uint64_t>(count) * kSmallestHeader > in.Remaining()) {
    return kRestoreMalformed;
  }
  out.headers.resize(count);
  for (SavedObjectHeader& header : out.headers) {
    if (!ParseHeader(in, header, &out.error)) return kRestoreMalformed;
  }
  // Data records carry no count or id: data[i] belongs to headers[i] by order alone.
  out.data.resize(count);
  for (SavedObjectData& data : out.data) {
    if (!ParseData(in, data)) return kRestoreMalformed;
  }
  if (!ParseLinks(in, out.links)) return kRestoreMalformed;
  out.end = in.Tell();
  return kRestoreOk;
}

}  // namespace qv::world_save
