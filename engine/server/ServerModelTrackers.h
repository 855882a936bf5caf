// A server model instance's trackers as the replication writes them: one TrackerState per tracker
// of the instance, in list order (the built-in tracker, id 255, first).
//
// What each field carries
// - animation: the handle the game module named the clip by (the client maps it through its own
//   copy of the model's animation set); resolved: the tracker's clip is known and has keys (the
//   writer skips unresolved trackers); time: the tracker's whole milliseconds, 0 without key data.
// - flags: looping, playing, "started without cross-fade" (the client then starts it without one)
//   and local-only (never sent).
// - blend slot: the tracker's bone-mask index, 255 for the whole skeleton, so a masked layer
//   blends over the same bones on the client.
//
// Threads: main thread (the server's send pass).
#pragma once

#include <vector>

#include "engine/net/replication/movement/ObjectUpdates.h"

namespace qv {

class CEngineObject;
class CMessageWriter;

// The blend slot that stands for "no bone mask".
inline constexpr uint8_t kTrackerSlotWholeSkeleton = 255;

// Clears `out`, then fills it for a model instance (nothing for another kind or null).
void CollectModelTrackerStates(CEngineObject* object, std::vector<TrackerState>& out);
// The tracker list of the object in the movement stream's layout (an empty list for objects that
// are not model instances).
void WriteModelTrackerList(CEngineObject* object, CMessageWriter& writer);

}  // namespace qv
