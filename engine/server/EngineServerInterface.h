// What the game module's server shell asks of the engine server through the registry
// ("IEngineServer.Default"). Only the operations the sample game's server shell needs so far, in
// the order of the full table (the vtable order is shared with the module, so a new operation
// goes where the table puts it). Every operation acts on the process's current server
// (GetCurrentEngineServer) and answers 73 (or null / false) while there is none.
//
// Results: 0 success; 1 refused; 21 no world loaded to run; 60 a null argument; 73 no server.
//
// Threads: main thread only (the server runs inside the client frame).
#pragma once

#include <cstdint>

#include "engine/core/math/Math.h"
#include "engine/core/registry/InterfaceRegistry.h"

namespace qv {

class CClientLink;
class CEngineObject;
class CWorld;
class GameObjectClass;
class IResourceBundleMgr;
class IResourceMgr;
struct ObjectCreateParams;

inline constexpr char kEngineServerInterfaceName[] = "IEngineServer.Default";

class IEngineServer : public IBaseInterface {
 public:
  // The resource manager ("IResourceMgr.Default"), null when none is registered.
  virtual IResourceMgr* GetResourceMgr() = 0;
  // The bundle manager ("IResourceBundleMgr.Default"), null when none is registered.
  virtual IResourceBundleMgr* GetResourceBundleMgr() = 0;
  // A world for the id (the name hash of its object resource), attached to the replication and
  // placed at `transform`, with the objects of its object list spawned; `spawnArgument` is passed
  // to the object manager's completion. 0 with the world in `world` (which may be null); 1 when
  // the id has no loaded object resource or list (nothing is kept); 73 without a server.
  virtual int32_t CreateWorld(uint32_t worldId, uint32_t spawnArgument, const RigidTransform& transform,
                              CWorld** world) = 0;
  // Queues one of the server's worlds for release: its objects go at the next object-manager
  // update, then the world. 60 for null, for a world the server does not hold (already destroyed,
  // or another side's) and for the main world (it goes with the loaded world); 73 without a
  // server.
  virtual int32_t ReleaseWorld(CWorld* world) = 0;
  // The server's class record of that name (case-insensitive), or null.
  virtual GameObjectClass* FindClass(const char* name) = 0;
  // The object's name; "" when it has none or for null.
  virtual const char* GetObjectName(CEngineObject* object) = 0;
  virtual int32_t GetObjectRotation(CEngineObject* object, Quaternion* rotation) = 0;
  // Through the server's move context, so replication learns of it; skipped when unchanged.
  virtual int32_t SetObjectRotation(CEngineObject* object, const Quaternion& rotation) = 0;
  virtual int32_t GetObjectPosition(CEngineObject* object, Vec3* position) = 0;
  // A placement change (bodies teleported); skipped when unchanged.
  virtual int32_t SetObjectPosition(CEngineObject* object, const Vec3& position) = 0;
  // A move (sent as movement); skipped when unchanged.
  virtual int32_t MoveObjectTo(CEngineObject* object, const Vec3& position) = 0;
  // Only while a world is loaded: an object of the record's class, told OnAddedToWorld; the
  // record's object field takes it. Null before LoadWorld or when it cannot be made.
  virtual CEngineObject* CreateGameObject(ObjectCreateParams* params) = 0;
  // Queued for deletion at the next object-manager update; 60 for null.
  virtual int32_t RemoveObject(CEngineObject* object) = 0;
  // Set 0 engine flags, 1 user flags.
  virtual int32_t GetObjectFlags(CEngineObject* object, uint32_t set, uint32_t* flags) = 0;
  // new = (old & ~mask) | (bits & mask); written only when the masked bits change.
  virtual int32_t SetObjectFlags(CEngineObject* object, uint32_t set, uint32_t bits, uint32_t mask) = 0;
  // Starts the client's entry into the world (a local client enters on the next server frame, a
  // remote one once the world information reached it): 0, 1 when the client is not outside the
  // world, 60 for null.
  virtual int32_t AdmitClient(CClientLink* client) = 0;
  // The world lifecycle: LoadWorld 0 or 1 when not paused; UnloadWorld 0 (also when nothing is
  // loaded); RunWorld 0 or 21 when nothing is loaded.
  virtual int32_t LoadWorld(const char* name) = 0;
  virtual int32_t UnloadWorld() = 0;
  virtual int32_t RunWorld() = 0;
};

}  // namespace qv
