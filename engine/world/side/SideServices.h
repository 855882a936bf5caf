// The current side and the side services. Client and server run in one process and share the
// world, object and physics code; that code learns which side it works for from one process-wide
// value (the current side) and reaches the side's object manager, class table, quadtree, physics
// and notifications through the side's ISideServices, which every engine object keeps as its
// owner.
//
// - SelectClientSide / SelectServerSide switch the current side and call the side's shell
//   OnActivated every time (also when the side already was current).
// - CClientSideScope, CServerSideScope and CSideScope switch for a block and restore as described
//   at each class.
// - GetClientSideServices() is implemented by the engine client (a function-local static built
//   on first use); the engine server brings its own.
// - SetClientSideShell / SetServerSideShell: the engine client and server, when they create and
//   destroy their shell.
// - ObjectListener.h beside this header: the listener record a game instance keeps in its engine
//   object's link ring, narrowed with ObjectListener::SetMask.
//
// Threads: main thread only (every function here). The current side is a plain global.
#pragma once

#include <cstdint>

namespace qv {

class CEngineObject;
class CWorld;
class CQuadTree;
class CObjectMgr;
class CObjectClassTable;
class GameObjectClass;
class CPhysicsSimulation;
class IGameInstance;
class IClientShell;
class IServerShell;
struct ObjectCreateParams;

inline constexpr int32_t kSideNone = 0;
inline constexpr int32_t kSideClient = 1;
inline constexpr int32_t kSideServer = 2;

int32_t GetCurrentSide();
// Test seam: sets the current side without activating any shell.
void SetCurrentSideForTest(int32_t side);
// Current side = 1; the registered client shell (when any) gets OnActivated.
void SelectClientSide();
// Current side = 2; the registered server shell (when any) gets OnActivated.
void SelectServerSide();

// The shells the selections activate; null when the side has none. The engine client and server
// register theirs when they create and destroy them.
void SetClientSideShell(IClientShell* shell);
void SetServerSideShell(IServerShell* shell);

// Remembers the side and selects the client; on leaving selects the server when the remembered
// side was 2 (otherwise the client stays current).
class CClientSideScope {
 public:
  CClientSideScope();
  ~CClientSideScope();
  CClientSideScope(const CClientSideScope&) = delete;
  CClientSideScope& operator=(const CClientSideScope&) = delete;

 private:
  int32_t remembered_;
};

// Remembers the side and selects the server; on leaving selects the client when the remembered
// side was 1.
class CServerSideScope {
 public:
  CServerSideScope();
  ~CServerSideScope();
  CServerSideScope(const CServerSideScope&) = delete;
  CServerSideScope& operator=(const CServerSideScope&) = delete;

 private:
  int32_t remembered_;
};

// Selects the given side (1 or 2; other values select nothing); on leaving, when the remembered
// side differs from the requested one, selects the remembered side (only 1 or 2).
class CSideScope {
 public:
  explicit CSideScope(int32_t side);
  ~CSideScope();
  CSideScope(const CSideScope&) = delete;
  CSideScope& operator=(const CSideScope&) = delete;

 private:
  int16_t remembered_;
  int16_t requested_;
};

// The owner interface of engine objects, one implementation per side, in slot order.
class ISideServices {
 public:
  virtual ~ISideServices() = default;
  virtual void OnRenderVariantChanged(CEngineObject* object) = 0;
  virtual CQuadTree* GetQuadTree() = 0;
  virtual void NotifyObjectChanged(CEngineObject* object, uint32_t changeFlags) = 0;
  virtual CPhysicsSimulation* GetPhysicsSimulation() = 0;
  virtual CObjectMgr* GetObjectMgr() = 0;
  virtual CObjectClassTable* GetClassTable() = 0;
  // -1 on the client.
  virtual int32_t AllocStateHandle(CEngineObject* object) = 0;
  virtual void ReleaseStateHandle(int32_t handle) = 0;
  virtual void MarkStateHandleDirty(int32_t handle, uint32_t flags) = 0;
  virtual void UpdateAttachments(CEngineObject* object) = 0;
  // Every object of the world not yet told (state 0x20) that has a game instance gets
  // IGameInstance::OnAddedToWorld(value) and is marked told.
  virtual void NotifyNewObjects(CWorld* world, uint32_t value) = 0;
  virtual void Reserved12() {}
  virtual void Reserved13() {}
  virtual void OnWorldBound(CWorld* world) = 0;
  virtual void OnWorldUnbound(CWorld* world) = 0;
  virtual IGameInstance* CreateInstance(GameObjectClass* objectClass) = 0;
  // False for null arguments.
  virtual bool DestroyInstance(IGameInstance* instance, GameObjectClass* objectClass) = 0;
  virtual bool CreateObject(IGameInstance* instance, GameObjectClass* objectClass,
                            const ObjectCreateParams* params, uint32_t flags, CEngineObject** object) = 0;
  virtual void RemoveObject(CEngineObject* object) = 0;
};

ISideServices& GetClientSideServices();

}  // namespace qv
