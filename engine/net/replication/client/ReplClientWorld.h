// What client-side replication needs of the engine client: its world service (worlds, objects,
// game instances, the client shell) and the bundle manager. The engine client implements these
// over its CClientWorld; tests and fuzz targets use stubs. The model, animation and physics hooks
// have empty defaults for worlds without those layers: the stream's fields are read in full either
// way.
//
// Threads: main thread only, like CObjectReplClient.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math/Math.h"
#include "engine/net/replication/movement/ObjectUpdates.h"
#include "engine/world/object/ObjectCreateParams.h"

namespace qv {

class CEngineObject;
class CNetMessageRead;
class CPhysicsRigidBody;
class CWorld;
class GameObjectClass;
class IGameInstance;

// The bundle manager as replication sees it.
class IReplBundleManager {
 public:
  virtual ~IReplBundleManager() = default;
  // Acquires the bundle by its (already checked, relative) name; false refuses.
  virtual bool AcquireBundle(const char* name) = 0;
  // Releases the bundle of that key; false when the manager does not agree.
  virtual bool ReleaseBundle(uint32_t key) = 0;
};

// An entry of a world's object list (what an object spawned from the list is named after).
struct ReplListEntry {
  const char* name = nullptr;  // may be null: the object is unnamed
  uint16_t entryIndex = 0xFFFF;
  uint16_t secondValue = 0;
  GameObjectClass* objectClass = nullptr;  // null: no game class
};

// One animation tracker as the stream carries it (applied by the model layer).
struct ReplTrackerState {
  uint8_t id = 255;  // 255: the main tracker
  bool restartBlend = false;
  bool looping = true;
  bool playing = false;
  uint32_t animation = 0;
  uint32_t timeMs = 0;
  uint8_t blendSlot = 0;
  float rate = 1.0f;
  float weight = 1.0f;
};

// What the local-server mirror copies of a server object's model layer.
struct ReplServerModelState {
  const char* modelFile = nullptr;  // model instance: its model's name (null: none); the server's string
  uint16_t renderVariant = 0;       // model instance: its render variant; world model: its render setting
  int32_t physicsState = -1;        // model instance
  // Model instance, when asked for: its trackers as the server's replication gathers them.
  std::vector<TrackerState> trackers;
};

class IReplClientWorld {
 public:
  virtual ~IReplClientWorld() = default;

  // Worlds. A world instance of kind 3 for the id; null when none can be made.
  virtual CWorld* CreateWorld(uint32_t worldId) = 0;
  virtual void FreeWorld(CWorld* world) = 0;
  // When the world's object resource is loaded: true and its version id.
  virtual bool GetLoadedResourceVersion(CWorld* /*world*/, uint32_t* /*versionId*/) { return false; }
  // Spawns the world's object list (client objects that are not replicated).
  virtual void SpawnObjectList(CWorld* /*world*/) {}
  // The client world holding id `worldId` that a local server's object maps to; null when none.
  virtual CWorld* FindWorldById(uint32_t /*worldId*/) { return nullptr; }
  // The entry of the world's object list with that name hash / index; false when none.
  virtual bool FindListEntry(CWorld* /*world*/, uint32_t /*nameHash*/, ReplListEntry* /*entry*/) {
    return false;
  }
  virtual bool GetListEntry(CWorld* /*world*/, uint16_t /*index*/, ReplListEntry* /*entry*/) { return false; }

  // Objects. Creates a replicated client object from `params` (params.world is set) with the
  // server's object id (0xFFFF: none) and the game instance (may be null); `noPosition` /
  // `noRotation` tell it that the initial record carries no position / rotation. Null on failure.
  virtual CEngineObject* CreateObject(ObjectCreateParams& params, IGameInstance* instance, uint16_t objectId,
                                      bool noPosition, bool noRotation) = 0;
  virtual void RemoveObject(CEngineObject* object) = 0;
  // `placement`: applied as a placement (snapped), else as a move.
  virtual void SetObjectPosition(CEngineObject* object, const Vec3& position, bool placement) = 0;
  virtual void SetObjectRotation(CEngineObject* object, const Quaternion& rotation, bool placement) = 0;
  virtual void SetObjectScale(CEngineObject* object, float scale) = 0;
  // Tells the object's owner of a change (colour, attachments, ...).
  virtual void NotifyChanged(CEngineObject* /*object*/, uint32_t /*changeMask*/) {}

  // Models and their physics. The render variant is a model instance's, the render setting a
  // world model's; the physics state (-1: none) a model instance's.
  virtual bool SetModelFile(CEngineObject* /*object*/, const char* /*fileName*/) { return true; }
  virtual void SetRenderVariant(CEngineObject* /*object*/, uint32_t /*variant*/) {}
  virtual void SetPhysicsState(CEngineObject* /*object*/, int32_t /*state*/) {}
  virtual void SetModelExtraValues(CEngineObject* /*object*/, uint32_t /*first*/, uint32_t /*second*/) {}
  // The rigid body of a mirrored object that a body record names: a world model's body, or a
  // model instance's body of that index; null when the object has none (the record's data are
  // then read and dropped).
  virtual CPhysicsRigidBody* GetObjectBody(CEngineObject* /*owner*/, uint16_t /*bodyIndex*/) { return nullptr; }
  // The tracker list of one update of a model instance (count 0: the server lists none);
  // `initial` for a creation's record. Null when applied, else why the list was refused (a static
  // text; the object is then unchanged and the message counts as broken).
  virtual const char* ApplyTrackers(CEngineObject* /*object*/, const ReplTrackerState* /*trackers*/,
                                    uint32_t /*count*/, bool /*initial*/) {
    return nullptr;
  }

  // Game module. Creates the class's instance from the creation's game data (null when the
  // record had none); the message's read position shows what the class consumed. Null: no
  // instance.
  virtual IGameInstance* CreateGameInstance(GameObjectClass* /*objectClass*/, CNetMessageRead* /*gameData*/) {
    return nullptr;
  }
  // The new object's class data (null when none) and completion, with or without game data.
  virtual void CompleteGameInstance(CEngineObject* /*object*/, CNetMessageRead* /*classData*/,
                                    bool /*hadGameData*/) {}
  // An object without a game instance: the client shell learns of it.
  virtual void TellShellNewObject(CEngineObject* /*object*/, CNetMessageRead* /*classData*/) {}
  // An update's (or creation's) game data for the object's instance; the read position shows
  // what it consumed.
  virtual void DeliverGameData(CEngineObject* /*object*/, CNetMessageRead* /*gameData*/, bool /*isUpdate*/) {}

  // The movement stream's server time record.
  virtual void OnServerTime(uint32_t /*milliseconds*/) {}

  // Local-server mirror. True when every object the server object's game instance waits for
  // exists on the client (`exists` answers for one object).
  virtual bool IsServerObjectReady(CEngineObject* /*serverObject*/,
                                   bool (* /*exists*/)(void*, CEngineObject*), void* /*user*/) {
    return true;
  }
  // A game instance for the mirror of `serverObject` (its creation data passed through a client
  // message); null when it has none.
  virtual IGameInstance* CreateMirrorInstance(CEngineObject* /*serverObject*/) { return nullptr; }
  // The server instance's game data passed on to the mirror's instance.
  virtual void CopyGameData(CEngineObject* /*serverObject*/, CEngineObject* /*clientObject*/) {}
  // The server object's model state (its trackers only `withTrackers`); false when it has none to
  // copy (not a model instance or world model, or a world without a model layer).
  virtual bool ReadServerModel(CEngineObject* /*serverObject*/, bool /*withTrackers*/,
                               ReplServerModelState* /*out*/) {
    return false;
  }
};

}  // namespace qv
