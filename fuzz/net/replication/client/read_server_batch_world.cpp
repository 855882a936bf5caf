// Replication batches read into the engine client's own world service (CClientReplication over
// CClientWorld), so records reach the real object creation, moves and attachment placement.
// Properties: every input ends (attachment cycles and repeated children included); every object
// of the client stays inside the world box with a finite rotation of about unit length (each
// level of an attachment chain may add the small error a compressed rotation carries) and a scale
// in [0, kReplMaxScale], however its placement came about (records, the movement stream or its
// attachment to a parent); no world the mirror let go of lingers unless an object is still in it
// (a batch may drop worlds by the thousand); emptying the mirror leaves no replicated object
// behind.
// Model instances bind the engine's fallback model (fuzz/common/FuzzModelMount.h), so tracker lists
// reach the client's application of them: every model instance holds at most 32 trackers, the
// main one (255) first, each with a finite rate and weight, and its pose evaluates.
// The first input byte, laid out as for read_server_batch so that its seeds mean the same here:
// bit 0 the link is remote, bit 3 the rest is split in two, bit 4 the second part is read as a
// movement stream (message 8) rather than a second batch.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine/client/ClientReplication.h"
#include "engine/client/ClientWorld.h"
#include "engine/model/instance/ModelInstance.h"
#include "engine/net/message/Message.h"
#include "engine/net/replication/client/ReplClientBounds.h"
#include "engine/world/helpers/ObjectHelpers.h"
#include "engine/world/manager/ObjectMgr.h"
#include "engine/world/object/EngineObject.h"
#include "fuzz/common/FuzzCheck.h"
#include "fuzz/common/FuzzModelMount.h"

namespace {

using namespace qv;
using qv::fuzz::Check;

void CheckPlacement(const CEngineObject& object) {
  Check(!IsOutsideWorldBounds(object.GetPosition()));
  const Quaternion& r = object.GetRotation();
  const double squared = double(r.x) * r.x + double(r.y) * r.y + double(r.z) * r.z + double(r.w) * r.w;
  Check(std::fabs(squared - 1.0) <= 0.2);
  Check(object.GetScale() >= 0.0f && object.GetScale() <= kReplMaxScale);
}

void CheckTrackers(CEngineObject& object) {
  if (object.GetKind() == kObjectKindModelInstance) fuzz::CheckModelInstance(static_cast<CModelInstance&>(object));
}

size_t CheckEveryObject(const CObjectMgr& objects) {
  size_t replicated = 0;
  for (CWorld* world = objects.FirstWorld(); world != nullptr; world = objects.NextWorld(*world)) {
    for (CEngineObject* object = world->FirstObject(); object != nullptr;
         object = world->NextObject(object)) {
      CheckPlacement(*object);
      CheckTrackers(*object);
      if (object->HasState(kObjectStateReplicated)) ++replicated;
    }
  }
  return replicated;
}

// Every world of the manager is the main world, one the mirror holds, or one an object is still in.
void CheckNoDroppedWorldLingers(const CObjectMgr& objects, const CWorld* mainWorld,
                                const CObjectReplClient& mirror) {
  for (CWorld* world = objects.FirstWorld(); world != nullptr; world = objects.NextWorld(*world)) {
    if (world == mainWorld || !world->IsObjectListEmpty()) continue;
    bool held = false;
    for (uint32_t i = 0; i < mirror.GetWorldTableSize() && !held; ++i) held = mirror.GetWorld(i) == world;
    Check(held);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  qv::fuzz::MountFuzzModels();
  CClientWorld world;
  world.ResetWorldLists();
  world.BuildQuadTree(50000.0f, 6);
  world.CreateMainWorld(2);
  {
    CClientReplication replication(world);
    CObjectReplClient& mirror = replication.GetMirror();
    mirror.SetRemoteLink((data[0] & 1) != 0);
    const size_t rest = size - 1;
    const size_t split = (data[0] & 8) != 0 ? rest / 2 : rest;
    CMessageReader first;
    first.InitFromBytes(data + 1, static_cast<uint32_t>(split));
    if (mirror.ReadServerBatch(first) && split < rest) {
      CMessageReader second;
      second.InitFromBytes(data + 1 + split, static_cast<uint32_t>(rest - split));
      if ((data[0] & 16) != 0) {
        mirror.ReadObjectUpdates(second);
      } else {
        mirror.ReadServerBatch(second);
      }
    }
    CheckEveryObject(*world.GetObjectMgr());
    CheckNoDroppedWorldLingers(*world.GetObjectMgr(), world.GetMainWorld(), mirror);
    replication.Delete();
    world.UpdateObjectManager();
    Check(CheckEveryObject(*world.GetObjectMgr()) == 0);
  }
  world.ReleaseMainWorld();
  world.UpdateObjectManager();
  Check(world.GetLiveObjectCount() == 0);
  return 0;
}
