// The server's writer of object update records: which fields a client needs, and the pending and
// sent-once bookkeeping around them.
#include <algorithm>

#include "engine/net/netmessage/NetMessageFormats.h"
#include "engine/net/replication/movement/ObjectUpdates.h"
#include "engine/world/object/EngineObject.h"

namespace qv {
namespace {

bool IsSendable(const TrackerState& t) { return t.animationResolved && (t.flags & kTrackerFlagNotSent) == 0; }

// Turns the engine's view of a tracker into wire choices. The form with an explicit looping bit is
// used throughout, because the implied form can express only a looping animation.
TrackerRecord MakeTrackerRecord(const TrackerState& t) {
  TrackerRecord r;
  r.id = t.id;
  r.restartBlend = (t.flags & kTrackerFlagNoRestartBlend) == 0;
  r.explicitLooping = true;
  r.animation = t.animation;
  r.looping = (t.flags & kTrackerFlagLooping) != 0;
  r.playing = (t.flags & kTrackerFlagPlaying) != 0;
  // A time the widest field cannot hold is sent as the widest value rather than wrapped.
  r.timeMs = t.hasAnimationInfo ? std::min(t.timeMs, kMaxTrackerTimeMs) : 0;
  // Taken from the clamped time, so code and value agree: 1500 ms gets code 2 (16 bits), and
  // 0x1000000 is first cut to 0xFFFFFF and gets code 3.
  r.timeWidthCode = TrackerTimeWidthCode(r.timeMs);
  // Slots 0 to 7 fit the 3-bit form; slot 8 is the first that needs 8 bits.
  r.blendSlotWide = t.blendSlot >= 8;
  r.blendSlot = t.blendSlot;
  // The exact comparison loses nothing: 1.0 is the value a reader's record already holds when the
  // rate is absent. The weight works the same way.
  r.hasRate = t.rate != 1.0f;
  r.rate = t.rate;
  r.hasWeight = t.weight != 1.0f;
  r.weight = t.weight;
  return r;
}

// The fields the object has at all, by its replication flags and state.
uint8_t WantedFields(const ObjectUpdateSource& s) {
  const bool attached = (s.objectState & kObjectStateAttached) != 0;
  uint8_t fields = 0;
  // Both movement fields need their own flag set and their veto flag clear, and the veto wins. An
  // attached object sends neither, since it follows its parent.
  if ((s.replicationFlags & kMovementReplPosition) && !attached &&
      !(s.replicationFlags & kMovementReplNoPosition))
    fields |= kUpdateFieldPosition;
  // One of the two rotation forms is chosen here, so heading and full rotation are not both wanted
  // for one object.
  if ((s.replicationFlags & kMovementReplRotation) && !attached &&
      !(s.replicationFlags & kMovementReplNoRotation))
    fields |= (s.engineFlags & kEngineFlagHeadingOnly) ? kUpdateFieldHeading : kUpdateFieldRotation;
  if (s.userValue != 0) fields |= kUpdateFieldExtra;
  if ((s.replicationFlags & kMovementReplAnimation) && !(s.replicationFlags & kMovementReplNoAnimation))
    fields |= kUpdateFieldAnimation;
  return fields;
}

}  // namespace

std::vector<TrackerRecord> MakeTrackerRecords(std::span<const TrackerState> trackers) {
  std::vector<TrackerRecord> records;
  // The reader takes the first tracker of the list as the main one, so the main tracker leads;
  // without a sendable main tracker nothing else can be sent.
  const auto main = std::find_if(trackers.begin(), trackers.end(),
                                 [](const TrackerState& t) { return t.id == kMainTrackerId; });
  if (main == trackers.end() || !IsSendable(*main)) return records;
  records.push_back(MakeTrackerRecord(*main));
  for (const TrackerState& t : trackers) {
    // Besides the main tracker itself, any further tracker with id 255 is dropped. A list with ids
    // 3, 255, 7 comes out as 255, 3, 7 when all are sendable.
    if (&t == &*main || t.id == kMainTrackerId || !IsSendable(t)) continue;
    records.push_back(MakeTrackerRecord(t));
  }
  return records;
}

void WriteTrackerList(std::span<const TrackerState> trackers, CMessageWriter& writer) {
  EncodeTrackerList(MakeTrackerRecords(trackers), writer);
}

ObjectUpdateSource MakeObjectUpdateSource(const CEngineObject& object, uint16_t index,
                                          uint32_t replicationFlags, std::span<const TrackerState> trackers) {
  ObjectUpdateSource s;
  s.index = index;
  s.replicationFlags = replicationFlags;
  s.objectState = object.GetState();
  s.engineFlags = object.GetEngineFlags();
  s.userValue = object.GetUserValue();
  s.position = object.GetPosition();
  s.rotation = object.GetRotation();
  // This is a view, not a copy: the caller's tracker array must outlive the source.
  s.trackers = trackers;
  return s;
}

int WriteObjectUpdate(const ObjectUpdateSource& source, uint32_t& pendingBits, bool force,
                      RotationEncoding encoding, CMessageWriter& writer) {
  const uint8_t wanted = WantedFields(source);
  uint8_t fields = wanted;
  bool repeat = false;
  if (!force) {
    fields = 0;
    if (wanted & kUpdateFieldPosition) {
      // An unforced position goes out twice. The first call sends it, clears kPendingPosition and
      // sets kPendingPositionSentOnce; the next sends it again and clears that bit too. If the
      // position becomes pending again in between, this first branch is taken and the pair starts
      // over.
      if (pendingBits & kPendingPosition) {
        fields |= kUpdateFieldPosition;
      } else if (pendingBits & kPendingPositionSentOnce) {
        // Wanted already implies "not attached". The second send of an unforced position.
        fields |= kUpdateFieldPosition;
        repeat = true;
      }
    }
    // One pending bit serves both rotation forms, and `wanted` decides which of them is sent.
    if (pendingBits & kPendingRotation) fields |= wanted & (kUpdateFieldHeading | kUpdateFieldRotation);
    if (pendingBits & kPendingAnimation) fields |= wanted & kUpdateFieldAnimation;
    if (pendingBits & kPendingExtra) fields |= wanted & kUpdateFieldExtra;
  }
  // Returning before the encoder and the bookkeeping keeps both the message and the pending bits
  // untouched.
  if (fields == 0) return kObjectUpdateNothing;

  ObjectUpdateRecord record;
  record.index = source.index;
  record.fields = fields;
  record.position = source.position;
  record.rotation = source.rotation;
  if (fields & kUpdateFieldHeading) {
    record.heading = EncodeYaw(source.rotation);
  } else if ((fields & kUpdateFieldRotation) && encoding == RotationEncoding::Compressed) {
    GetNetCompress().CompressRotation(source.rotation, record.compressedRotation);
  }
  if (fields & kUpdateFieldAnimation) record.trackers = MakeTrackerRecords(source.trackers);
  if (fields & kUpdateFieldExtra) {
    record.userValue = source.userValue;
    // Counts the bytes up to the highest non-zero one: 0x12345 shifts to 0x123, 0x1 and 0, which
    // makes three pieces. The extra field is wanted only for a non-zero value, so there is at
    // least one.
    for (uint32_t v = source.userValue; v != 0; v >>= 8) ++record.userValuePieces;
  }
  EncodeObjectUpdateRecord(record, encoding, writer);

  // Must be worked out before the bits are cleared below. It looks at what was pending, not at
  // what was written, so an object that wants fewer fields still counts as complete when all four
  // bits were set.
  const bool complete = force || (pendingBits & kPendingFieldBits) == kPendingFieldBits;
  if (fields & kUpdateFieldPosition) {
    pendingBits &= ~kPendingPosition;
    // A forced position clears kPendingPosition but neither starts nor ends the repeat, so a
    // sent-once bit that was already set stays.
    if (repeat) {
      pendingBits &= ~kPendingPositionSentOnce;
    } else if (!force) {
      pendingBits |= kPendingPositionSentOnce;
    }
  }
  if (fields & (kUpdateFieldHeading | kUpdateFieldRotation)) pendingBits &= ~kPendingRotation;
  if (fields & kUpdateFieldAnimation) pendingBits &= ~kPendingAnimation;
  if (fields & kUpdateFieldExtra) pendingBits &= ~kPendingExtra;
  return complete ? kObjectUpdateComplete : kObjectUpdatePartial;
}

}  // namespace qv
