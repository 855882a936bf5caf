// The world save's reader: walks a save (engine/server/WorldSave.h) into its sections, object
// headers, object data records and link records, checking every count, length, offset and string
// against what the stream holds. The restore reads through it before it makes anything, and
// qv-dump shows what it gives.
//
// Contract
// - ParseWorldSave reads from the stream's current position (the tag) to the link end and
//   answers 0, kRestoreWrongTag, kRestoreTimersUnreadable or kRestoreMalformed, as the restore
//   would. The timer section is read by the engine's timer list into a list of its own (checked,
//   then let go), its top-level ids into a ring of its own; the physics filter state and each
//   object kind's own state are kept as places in the stream (their readers need the server's
//   scene and the made object), the state bounded by its header's end offset.
// - Names keep at most 31 characters and model file names 254, as object creation holds them;
//   the whole length is read either way.
// - Links are kept as written: indices are checked against the object count by whoever uses them.
// - Model instances are checked whole before a restore makes anything: at most 32 trackers (31
//   when the built-in one, which every instance holds, is not among them), no tracker id twice, a
//   finite root offset with a rotation of non-zero length and a finite render
//   scalar. A refused record makes the parse answer kRestoreMalformed with `error` naming the
//   fault. Each tracker's saved state is kept as its bytes (the tracker's own Load brings its values
//   into range when the restore gives them to it).
//
// Threads: whichever thread owns the stream (the server's main thread for a restore).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math/Math.h"

namespace qv {
class IStreamIn;
}

namespace qv::world_save {

inline constexpr uint32_t kSavedNameSize = 32;
inline constexpr uint32_t kSavedModelFileSize = 255;
inline constexpr uint32_t kTrackerStateBytes = 43;
inline constexpr uint32_t kFilterStateBytes = 132;
inline constexpr uint32_t kNoTimerId = 0xFFFFFFFFu;
// The trackers a model instance holds, its built-in one included.
inline constexpr uint32_t kMaxSavedTrackers = 32;
// The built-in tracker's id (every instance holds it, listed or not).
inline constexpr uint8_t kBuiltInTrackerId = 255;

struct SavedTracker {
  uint8_t id = 0;
  uint8_t state[kTrackerStateBytes] = {};
};

struct SavedObjectHeader {
  uint64_t start = 0;      // stream offset of the record
  uint32_t endOffset = 0;  // absolute offset of its end
  uint32_t worldId = 0;
  uint8_t flags = 0;
  uint8_t kind = 0;
  uint32_t engineFlags = 0;
  Vec3 position{0.0f, 0.0f, 0.0f};
  Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
  uint16_t listIndex = 0;
  float scale = 1.0f;
  float updateCountdown = 0.0f;
  char name[kSavedNameSize] = {};
  // World models.
  uint16_t elementIndex = 0;
  uint8_t renderSetting = 0;
  // Model instances.
  char modelFile[kSavedModelFileSize] = {};
  RigidTransform rootOffset;
  uint8_t trackerCount = 0;
  std::vector<SavedTracker> trackers;  // in saved order
  uint32_t values[2] = {};
  float renderScalar = 1.0f;
  uint8_t renderVariant = 0;
  // Every object.
  uint8_t colour[4] = {0xFF, 0xFF, 0xFF, 0xFF};  // red, green, blue, alpha
  Vec3 halfExtents{0.0f, 0.0f, 0.0f};
  Vec3 velocity{0.0f, 0.0f, 0.0f};
  uint32_t userFlags = 0;
  uint32_t state = 0;
  uint32_t timerId = kNoTimerId;
  uint64_t kindStateOffset = 0;  // the kind's own state: from here to endOffset
};

struct SavedObjectData {
  bool hasClassData = false;
  uint16_t classDataBits = 0;
  std::vector<uint8_t> classData;
  uint32_t gameBits = 0;
  std::vector<uint8_t> gameData;  // (gameBits + 7) / 8 bytes
};

struct SavedAttachment {
  RigidTransform offset;
  uint16_t child = 0;
  uint32_t value = 0;
};

struct SavedLinkRecord {
  uint16_t parent = 0;
  std::vector<SavedAttachment> attachments;
};

struct ParsedWorldSave {
  uint64_t timersOffset = 0;
  uint32_t timerCount = 0;
  uint32_t gameTimerId = 0;
  std::vector<uint32_t> topLevelTimerIds;  // in saved order
  uint32_t shellBits = 0;
  std::vector<uint8_t> shellData;
  uint64_t filterStateOffset = 0;
  std::vector<SavedObjectHeader> headers;
  std::vector<SavedObjectData> data;
  std::vector<SavedLinkRecord> links;
  uint64_t end = 0;  // offset just past the link end
  const char* error = nullptr;  // why the parse refused the save (a static text), when it did
};

int32_t ParseWorldSave(IStreamIn& stream, ParsedWorldSave& out);

}  // namespace qv::world_save
