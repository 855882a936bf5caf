// The trackers a server sends for a mirrored model instance, applied to the client's instance.
//
// Contract
// - The list is outside input. It is checked whole before anything changes and refused (the
//   answer is the reason, a static text) when it cannot describe one instance: more trackers than
//   an instance holds (32), a first tracker that is not the main one (255), the main tracker or any
//   other id named twice, a rate or weight that is not finite.
// - A tracker whose clip the instance's animation set does not know, or whose blend slot names no
//   bone mask of the set, is left out as if the server had not listed it (the client's copy of the
//   model differs; its other trackers still play).
// - Applying: every tracker is marked expired; each listed tracker is found or added and unmarked,
//   its playing and looping flags, rate and weight set; its clip is started (cross-faded when the
//   server asks and the record is not the initial one) only when it is new or its clip changed, so
//   resending an unchanged tracker does not restart it; the object's dimensions follow the model;
//   a looping tracker is reset to the server's time (keeping its previous key when the server
//   asks), any other is moved to it (past its last key when the server's has finished, so the
//   mirror is done too); the blend slot becomes the bone mask (255: whole skeleton) of
//   every tracker but the main one, whose record carries no slot.
//   Afterwards the trackers still marked expired are removed (the main and local-only ones stay
//   and lose the mark) and the pose is invalidated.
//
// Threads: main thread only.
#pragma once

#include <cstdint>

namespace qv {

class CModelInstance;
struct ReplTrackerState;

// Null when applied, else why the list was refused (the instance is then unchanged).
const char* ApplyReplTrackers(CModelInstance& instance, const ReplTrackerState* trackers, uint32_t count,
                              bool initial);

}  // namespace qv
