// Internal to this folder. The batch format and the movement stream each define their own record
// types, so the files that read one never include the other; what they share goes through here.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math/Quaternion.h"
#include "engine/net/replication/client/ReplClientWorld.h"

namespace qv {

class CMessageReader;
class CEngineObject;
class CObjectReplClient;
struct MovementStreamCounts;

// Decodes one tracker list into the states handed to the model layer; false when malformed.
bool ReadReplTrackerStates(CMessageReader& reader, std::vector<ReplTrackerState>& out);
// The states of a tracker list as the wire carries it (clears `out` first).
void ToReplTrackerStates(const std::vector<TrackerRecord>& records, std::vector<ReplTrackerState>& out);
// The rotation an 8-bit heading stands for (as message objects read it).
Quaternion HeadingToRotation(int8_t heading);

// The local-server mirror's field copy (ReplClientMirror.cpp).
void ApplyMirrorFlags(IReplClientWorld& world, CEngineObject* server, CEngineObject* client, uint32_t flags);

struct ReplClientAccess {
  static bool Fail(CObjectReplClient& client, const char* why);
  // The replicated client object with that server object id, or null.
  static CEngineObject* FindById(const CObjectReplClient& client, uint16_t objectId);
  static IReplClientWorld& World(CObjectReplClient& client);
  static MovementStreamCounts& MovementCounts(CObjectReplClient& client);
};

}  // namespace qv
