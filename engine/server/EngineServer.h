// The engine server: runs inside the client's process when the machine plays locally or hosts a
// match. It owns the server side of the engine (object manager, class table, quadtree, timers,
// net manager, server replication, the game module's server shell) and the records of the
// connected clients, and runs one server frame inside every client frame.
//
// Contract
// - The engine client makes at most one CZTServer (CreateLocalServer), starts it with the server
//   create data, runs Frame inside each client frame within a server-side scope, and destroys it
//   (DestroyLocalServer or client termination). While one exists GetCurrentEngineServer() names
//   it and the server side services (ServerSideServices.h, GetServerSideServices) act on it.
// - The replication, client records and message dispatch sit behind CServerRuntime
//   (ServerRuntime.h), which says what of replication is wired in so far.
// - Construction and destruction run inside a server-side scope. Construction runs
//   "s_autoexec.cfg" from the current directory on the server console state, builds the quadtree
//   (half size 50000, 6 levels) and the empty main world (kind 1) attached to the replication.
// - Result codes: LoadWorld 0, or 1 when not paused; UnloadWorld 0, or 1 when nothing is loaded;
//   RunWorld 0, or 21 when nothing is loaded; RemoveObject 0, or 60 for null. Start answers false
//   when no server shell can be made or its OnInit refuses (the client then reports error 49).
// - Frame answers false, for good, once the failed flag is set (SetErrorMessage). A message
//   handler's non-zero answer fails only the frame it ran in; the client drops its connection
//   but the server goes on for the others. GetErrorText() holds the text the client shows
//   (empty: error 49).
// - The physics simulation (CPhysicsSimulation, side tag 25001) exists while a world is loaded:
//   LoadWorld creates it through CPhysicsSystem (none when the physics layer was not started),
//   UnloadWorld and destruction destroy it. A running frame whose game-timer frame time is not 0
//   steps it with that time, the fixed step and the step cap the console variables give
//   (ServerPhysics.h: rate clamped to 1..60, steps at least 1).
// - The C library's random generator is seeded once per LoadWorld with the whole seconds since
//   start. glibc keeps one rand state per process, so this also seeds the game module's rand:
//   the game module shares the engine's C library here and sees the same sequence a single-CRT
//   build would, which is what the server shell relies on for reproducible worlds.
// - The world save and restore (engine server slots 128 and 129): WorldSave.h.
// - Console variables: ServerVars.h. Change masking and velocity thresholds: ServerObjects.h.
//
// Threads: main thread only, every operation (the server runs inside the client frame).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/timer/GameTimer.h"
#include "engine/core/timer/TimerList.h"
#include "engine/net/driver/NetDriver.h"
#include "engine/net/mgr/NetMgr.h"
#include "engine/server/ServerObjects.h"
#include "engine/server/ServerPhysics.h"
#include "engine/server/ServerResourceTypes.h"
#include "engine/world/classes/ObjectClasses.h"
#include "engine/world/helpers/ObjectHelpers.h"
#include "engine/world/quadtree/QuadTree.h"

namespace qv {

class CEngineObject;
class CObjectLink;
class CObjectMgr;
class CPhysicsSimulation;
class CWorld;
struct ObjectAttachment;
class IServerShell;
class IGameInstance;
struct ObjectCreateParams;
class CServerRuntime;  // the replication, client records and message dispatch (EngineServer.cpp)

inline constexpr int32_t kServerNotPaused = 1;
inline constexpr int32_t kServerNothingLoaded = 1;
inline constexpr int32_t kServerNoWorldToRun = 21;
inline constexpr int32_t kServerNullObject = 60;
inline constexpr uint32_t kServerTotalRate = 256000;
inline constexpr float kServerQuadTreeHalfSize = 50000.0f;
inline constexpr int32_t kServerQuadTreeLevels = 6;
inline constexpr uint32_t kServerMainWorldKind = 1;
inline constexpr size_t kServerErrorTextSize = 300;
inline constexpr uint32_t kServerClientCapacity = 200;
inline constexpr uint32_t kServerClientCapacityStep = 40;
inline constexpr char kServerAutoexecFile[] = "s_autoexec.cfg";

// Where the server gets its game module's server shell: the engine client's loaded module, or a
// fake in tests.
class IServerShellSource {
 public:
  virtual ~IServerShellSource() = default;
  // Null when the module makes no shell.
  virtual IServerShell* CreateServerShell(void* createData) = 0;
  virtual void DestroyServerShell() = 0;
};

// The world name the server keeps and sends: the extension (after the last '.' of the last path
// component) replaced by "bndl", appended when there is none; at most 259 characters.
std::string MakeServerWorldName(const char* worldName);

class CZTServer final : private IObjectMover {
 public:
  // shells: where Start gets the server shell (must outlive the server). netEnvironment: the
  // net manager's environment (tests pass a simulated one).
  explicit CZTServer(IServerShellSource* shells,
                     const NetEnvironment& netEnvironment = GetSystemNetEnvironment());
  ~CZTServer() override;
  CZTServer(const CZTServer&) = delete;
  CZTServer& operator=(const CZTServer&) = delete;

  bool Start(void* createData);
  // active: the application's active flag; stampMs: the client's frame stamp.
  bool Frame(bool active, uint32_t stampMs);

  // Net drivers: the loopback driver (found or created); hosting on UDP sets the hosting flag.
  bool OpenLoopback();
  bool Host(uint16_t port, const char* bindAddress, uint32_t maxConnections);
  bool IsHosting() const { return hosting_; }

  int32_t LoadWorld(const char* name, uint32_t stampMs);
  int32_t RunWorld();
  int32_t UnloadWorld();
  // A world (kind 1) for the id, attached to the replication, placed at `transform`, with the
  // objects of its object list spawned (`spawnArgument` is the list's completion flag): 0 with
  // the world in `world`; 1 when the list cannot be spawned (no loaded object resource for the
  // id), and the world is released.
  int32_t CreateWorld(uint32_t worldId, uint32_t spawnArgument, const RigidTransform& transform, CWorld** world);
  // Queues a world the game created for release (0). 60 for a world this server does not hold
  // (null, destroyed, another side's) and for the main world, which goes with the loaded world.
  int32_t ReleaseCreatedWorld(CWorld* world);
  bool IsLoaded() const { return loaded_; }
  bool IsPaused() const { return paused_; }
  const std::string& GetWorldName() const { return worldName_; }

  // Objects. CreateObject answers false unless a world is loaded, or when the object manager,
  // the kind's init hook or the object index pool fails (the instance is destroyed).
  bool CreateObject(IGameInstance* instance, GameObjectClass* objectClass, const ObjectCreateParams& params,
                    uint32_t flags, CEngineObject** out);
  // A game object of the record's class: null before LoadWorld, without a class, when the
  // instance refuses the record or CreateObject fails.
  CEngineObject* CreateGameObject(ObjectCreateParams* params);
  int32_t RemoveObject(CEngineObject* object);
  // Links a watcher into the object's link ring (1 for a null object or link). Registered as the
  // server side's object-link attacher while the server exists.
  static int32_t AddObjectListener(CEngineObject* object, CObjectLink* link);
  // The game's removal request: queued for the next object-manager update; 60 for null.
  int32_t RequestRemoveObject(CEngineObject* object);
  // The object of a server object index, or null.
  CEngineObject* FindObjectByIndex(uint16_t index) const;
  // True for an object of this server (its index names it): the game may hand the server's
  // slots another side's object, whose id names some other object here.
  bool IsServerObject(const CEngineObject* object) const;
  size_t GetObjectCount() const { return liveObjects_; }
  // Every object index's object (null where the index is free).
  const std::vector<CEngineObject*>& GetObjectsByIndex() const { return objectsByIndex_; }
  // Object entries every client record holds (200 at start, grown by 40).
  uint32_t GetClientCapacity() const { return clientCapacity_; }

  // Moves through the server's move context, so replication learns of them.
  void MoveObject(CEngineObject* object, const Vec3& position, uint32_t flags);
  void RotateObject(CEngineObject* object, const Quaternion& rotation);
  // The same move path with the object's silent rotation setter: replication is not told.
  void RotateObjectQuiet(CEngineObject* object, const Quaternion& rotation);
  // The velocity step of a moving object (the object pass's server hook).
  void ApplyObjectVelocity(CEngineObject* object);
  // The server side services' change notification.
  void OnObjectChanged(CEngineObject* object, uint32_t changeFlags);
  // The object's replication flags (kept beside its replication node).
  uint32_t GetObjectReplicationFlags(const CEngineObject* object) const;
  void SetObjectReplicationFlags(CEngineObject* object, uint32_t flags);

  // Attachments (ids are server object indices). GetAttachmentObjects: 0 with both ends, 60 for a
  // null record, 73 when either object is gone. GetAttachmentTransform: 60 for a null record,
  // that 73, else the parent's node or placement composed with the offset.
  int32_t GetAttachmentObjects(const ObjectAttachment* attachment, CEngineObject** parent,
                               CEngineObject** child) const;
  int32_t GetAttachmentTransform(const ObjectAttachment* attachment, ScaledTransform* out, bool worldSpace);
  // 60 for a null parent or child, 1 when the child is attached already (state 0x10) or no
  // record can be had. Else the record goes to the parent's list, the child is marked attached,
  // the parent reported (0x100) and the child placed at the parent's transform x the offset.
  int32_t AttachObject(CEngineObject* parent, CEngineObject* child, uint32_t node,
                       const RigidTransform& offset, ObjectAttachment** out);
  // 61 for a record no live parent holds, 1 when the child is gone (the record is removed
  // anyway); the parent is reported 0x100, the child loses 0x10 and is reported 6.
  int32_t DetachObject(ObjectAttachment* attachment);
  // 60 for null objects; 61 when the parent holds no record for the child.
  int32_t FindAttachment(CEngineObject* parent, CEngineObject* child, ObjectAttachment** out) const;

  // Test seam: hears every change notification (after the server has handled it).
  using ObjectChangeTap = void (*)(void* user, CEngineObject* object, uint32_t changeFlags);
  void SetObjectChangeTap(ObjectChangeTap tap, void* user) {
    changeTap_ = tap;
    changeTapUser_ = user;
  }

  // Fails every later frame (always). The text is kept only while none is kept yet, cut to
  // kServerErrorTextSize UTF-16 units between characters (EngineServerErrors.cpp).
  void SetErrorMessage(const std::string& text);
  bool HasFailed() const { return failed_; }
  const std::string& GetErrorText() const { return errorText_; }

  void SetTotalRate(uint32_t bitsPerSecond);
  uint32_t GetTotalRate() const { return totalRate_; }

  // Bundles in the replication (the bundle manager's declarations reach them while the server
  // exists): adding raises the creation version, removing the removal version (a version that
  // would wrap to 0 becomes 1). Removing answers false for an unknown key.
  bool AddBundleToReplication(uint32_t bundleKey);
  bool RemoveBundleFromReplication(uint32_t bundleKey);

  // The world save's timer section: the timer list, then the id of the game timer, then the ids
  // of the top-level timers (those the real clock drives) as a count and the ids. LoadTimers keeps
  // the list when the list part is unsound; once it is read, the timers named at top level join
  // the real clock's ring in their saved order, and a timer neither child nor top-level stays
  // detached, as it was saved. A section that names no game timer, or whose top-level ids are
  // unsound, answers false with a game timer on the real clock in place. WorldSave.cpp.
  bool SaveTimers(IStreamOut& stream);
  bool LoadTimers(IStreamIn& stream);
  CTimerList& GetTimerList() { return timerList_; }
  // The ring of timers the real clock drives.
  CTimerRing& GetTopLevelTimers() { return gameTimer_.TopLevel(); }

  // The interfaces' views.
  CPhysicsSimulation* GetPhysicsSimulation() const { return simulation_; }
  CObjectMgr* GetObjectMgr() const { return objectMgr_.get(); }
  CObjectClassTable& GetClassTable() { return classes_; }
  CQuadTree& GetQuadTree() { return quadTree_; }
  CWorld* GetMainWorld() const { return mainWorld_; }
  NetMgr& GetNetMgr() { return netMgr_; }
  CEngineTimer* GetGameTimer() const { return gameTimerHandle_; }
  IServerShell* GetServerShell() const { return shell_; }
  CServerRuntime& GetRuntime() { return *runtime_; }
  uint32_t GetFrameCount() const { return frames_; }

 private:
  // IObjectMover: notices go to the change notification; attached children follow.
  void Notify(CEngineObject* object, uint32_t changeMask) override;
  void BeginMove(const ObjectMoveContext& context) override;
  uint32_t GetMoveTime() override;
  // Places the children attached to `parent`, then theirs, skipping objects in `placed`.
  void PlaceAttachedChildren(CEngineObject* parent, uint32_t depth, std::vector<CEngineObject*>& placed);
  // Drops the records that name a child being removed, so its index names nothing when reused.
  void ForgetAttachmentsOf(const CEngineObject* child);

  void CreateMainWorld();
  void EndOfFrame();
  void StepPhysics();
  void DestroySimulation();
  void ReportMovedObjects();
  static void VelocityHook(void* user, CEngineObject* object);

  // Before the object manager, so its worlds' resources go before their types do.
  CServerResourceTypes resourceTypes_;
  bool failed_ = false;
  std::string errorText_;
  std::unique_ptr<CObjectMgr> objectMgr_;
  CWorld* mainWorld_ = nullptr;
  std::vector<CEngineObject*> objectsByIndex_;
  std::string worldName_;
  bool loaded_ = false;
  bool paused_ = true;
  CTimerList timerList_;
  CGameTimer gameTimer_;
  CEngineTimer* gameTimerHandle_ = nullptr;
  NetMgr netMgr_;
  bool hosting_ = false;
  uint32_t totalRate_ = kServerTotalRate;
  bool reallocateRates_ = true;
  CObjectClassTable classes_;
  CQuadTree quadTree_;
  CPhysicsSimulation* simulation_ = nullptr;
  IServerShellSource* shells_;
  IServerShell* shell_ = nullptr;
  std::unique_ptr<CServerRuntime> runtime_;
  std::vector<CEngineObject*> moved_;
  uint32_t clientCapacity_ = kServerClientCapacity;
  size_t liveObjects_ = 0;
  uint32_t frames_ = 0;
  ObjectChangeTap changeTap_ = nullptr;
  void* changeTapUser_ = nullptr;
  bool placingAttachments_ = false;  // a move's attached children are being placed (BeginMove)
};

// The process's server while one exists; null otherwise.
CZTServer* GetCurrentEngineServer();

}  // namespace qv
