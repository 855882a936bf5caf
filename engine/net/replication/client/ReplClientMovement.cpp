// The tracker lists inside batch update records use the movement stream's layout: read them with
// the movement reader so that both streams agree.
#include "engine/net/netmessage/NetMessageFormats.h"
#include "engine/net/replication/client/ReplClientBounds.h"
#include "engine/net/replication/client/ReplClientInternal.h"
#include "engine/net/replication/client/ReplicationClient.h"
#include "engine/net/replication/movement/ObjectUpdates.h"
#include "engine/world/object/EngineObject.h"

namespace qv {

namespace {

// Applies the movement stream's records to the mirrored objects (positions and rotations as moves).
class CMovementApplier final : public IMovementStreamSink {
 public:
  explicit CMovementApplier(CObjectReplClient& client)
      : client_(client), world_(ReplClientAccess::World(client)) {}

  void OnServerTime(uint32_t serverTimeMs) override { world_.OnServerTime(serverTimeMs); }
  bool IsKnownObject(uint16_t index) override {
    if (ReplClientAccess::FindById(client_, index) != nullptr) return true;
    ++ReplClientAccess::MovementCounts(client_).unknownObjects;
    return false;
  }
  bool OnObjectUpdate(const ObjectUpdateRecord& record) override {
    CEngineObject* object = ReplClientAccess::FindById(client_, record.index);
    if (object == nullptr) return true;
    // Trackers for an object that has none: the record is for the object the server gave this id
    // after the one the mirror still holds (the batch that replaces it has not arrived yet; the
    // stream is unreliable and may overtake it). It was read whole, so it is dropped and the
    // stream goes on.
    if ((record.fields & kUpdateFieldAnimation) != 0 && object->GetKind() != kObjectKindModelInstance) {
      ++ReplClientAccess::MovementCounts(client_).unknownObjects;
      return true;
    }
    // The reader refused non-finite values; finite ones are bounded like the batch's.
    Quaternion rotation;
    if ((record.fields & kUpdateFieldHeading) == 0 && (record.fields & kUpdateFieldRotation) != 0 &&
        !NormaliseReplRotation(record.rotation, rotation)) {
      return ReplClientAccess::Fail(client_, "zero rotation");
    }
    if ((record.fields & kUpdateFieldPosition) != 0) {
      world_.SetObjectPosition(object, BoundReplPosition(record.position), false);
    }
    if ((record.fields & kUpdateFieldHeading) != 0) {
      world_.SetObjectRotation(object, HeadingToRotation(record.heading), false);
    } else if ((record.fields & kUpdateFieldRotation) != 0) {
      world_.SetObjectRotation(object, rotation, false);
    }
    if ((record.fields & kUpdateFieldAnimation) != 0) {
      ToReplTrackerStates(record.trackers, trackers_);
      if (const char* refused = world_.ApplyTrackers(object, trackers_.data(),
                                                     static_cast<uint32_t>(trackers_.size()), false)) {
        return ReplClientAccess::Fail(client_, refused);
      }
    }
    if ((record.fields & kUpdateFieldExtra) != 0) object->SetUserFlag(record.userValue);
    ++ReplClientAccess::MovementCounts(client_).updates;
    return true;
  }

 private:
  CObjectReplClient& client_;
  IReplClientWorld& world_;
  std::vector<ReplTrackerState> trackers_;
};

}  // namespace

MovementStreamCounts& ReplClientAccess::MovementCounts(CObjectReplClient& client) {
  return client.movementCounts_;
}

bool CObjectReplClient::ReadObjectUpdates(CMessageReader& reader) {
  ++movementCounts_.messages;
  CMovementApplier applier(*this);
  const MovementReadStatus status = ReadMovementStream(
      reader, remoteLink_ ? RotationEncoding::Compressed : RotationEncoding::Full, applier);
  if (status == MovementReadStatus::Ok) return true;
  if (status != MovementReadStatus::Rejected)
    ReplClientAccess::Fail(*this, DescribeMovementReadStatus(status));
  return false;
}

void ToReplTrackerStates(const std::vector<TrackerRecord>& records, std::vector<ReplTrackerState>& out) {
  out.clear();
  out.reserve(records.size());
  for (const TrackerRecord& record : records) {
    ReplTrackerState state;
    state.id = record.id;
    state.restartBlend = record.restartBlend;
    state.looping = record.looping;
    state.playing = record.playing;
    state.animation = record.animation;
    state.timeMs = record.timeMs;
    state.blendSlot = record.blendSlot;
    state.rate = record.rate;
    state.weight = record.weight;
    out.push_back(state);
  }
}

bool ReadReplTrackerStates(CMessageReader& reader, std::vector<ReplTrackerState>& out) {
  std::vector<TrackerRecord> trackers;
  if (ReadTrackerList(reader, trackers) != MovementReadStatus::Ok) return false;
  ToReplTrackerStates(trackers, out);
  return true;
}

Quaternion HeadingToRotation(int8_t heading) {
  CMessageWriter writer;
  writer.WriteBits(static_cast<uint8_t>(heading), 8);
  CMessageReader reader(writer);
  return ReadNetYaw(reader);
}

}  // namespace qv
