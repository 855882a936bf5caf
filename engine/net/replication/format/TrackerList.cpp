/*
 * Finds where a tracker list ends by parsing it into a throwaway vector, advancing only the
 * reader.
 */
#include <vector>

#include "engine/net/replication/format/ReplicationFormat.h"
#include "engine/net/replication/movement/ObjectUpdates.h"

namespace qv {

bool SkipReplTrackerList(CMessageReader& reader) {
  std::vector<TrackerRecord> trackers;
  return ReadTrackerList(reader, trackers) == MovementReadStatus::Ok;
}

}  // namespace qv
