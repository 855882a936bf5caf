/*
 * Routes what objects and worlds ask of their side to the current engine server, or to that
 * server's runtime for state handles. The server is looked up anew in each operation that needs
 * it, so the one shared services object holds no state and stays usable when a server ends and
 * another starts. Making an object takes two steps: CreateInstance builds the game instance with
 * its listener, then CreateObject hands that instance to the server.
 */
#include "engine/server/ServerSideServices.h"

#include "engine/server/EngineServer.h"
#include "engine/server/ServerRuntime.h"
#include "engine/world/classes/ObjectClasses.h"
#include "engine/world/manager/ObjectMgr.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/side/ObjectListener.h"

namespace qv {

namespace {

class CServerSideServices final : public ISideServices {
 public:
  void OnRenderVariantChanged(CEngineObject*) override {}
  CQuadTree* GetQuadTree() override {
    CZTServer* server = GetCurrentEngineServer();
    return server != nullptr ? &server->GetQuadTree() : nullptr;
  }
  void NotifyObjectChanged(CEngineObject* object, uint32_t changeFlags) override {
    if (CZTServer* server = GetCurrentEngineServer()) server->OnObjectChanged(object, changeFlags);
  }
  CPhysicsSimulation* GetPhysicsSimulation() override {
    CZTServer* server = GetCurrentEngineServer();
    return server != nullptr ? server->GetPhysicsSimulation() : nullptr;
  }
  CObjectMgr* GetObjectMgr() override {
    CZTServer* server = GetCurrentEngineServer();
    return server != nullptr ? server->GetObjectMgr() : nullptr;
  }
  CObjectClassTable* GetClassTable() override {
    CZTServer* server = GetCurrentEngineServer();
    return server != nullptr ? &server->GetClassTable() : nullptr;
  }
  int32_t AllocStateHandle(CEngineObject* object) override {
    CZTServer* server = GetCurrentEngineServer();
    // The answer without a server is -1, not 0, because 0 is a valid handle.
    return server != nullptr ? server->GetRuntime().AllocStateHandle(object) : -1;
  }
  void ReleaseStateHandle(int32_t handle) override {
    if (CZTServer* server = GetCurrentEngineServer()) server->GetRuntime().ReleaseStateHandle(handle);
  }
  void MarkStateHandleDirty(int32_t handle, uint32_t flags) override {
    if (CZTServer* server = GetCurrentEngineServer())
      server->GetRuntime().MarkStateHandleDirty(handle, flags);
  }
  void UpdateAttachments(CEngineObject*) override {
    // Attachments are not made on the server yet (no attach operation in the server interface).
  }
  void NotifyNewObjects(CWorld* world, uint32_t value) override {
    // Goes straight to the world, so it works without a current server.
    if (world != nullptr) world->NotifyNewObjects(value);
  }
  void OnWorldBound(CWorld*) override {}
  void OnWorldUnbound(CWorld*) override {}
  // Builds the listener first because the instance receives it at creation. A class without a
  // listener callback, or whose callback answers null, still gets an instance, with a null
  // listener.
  IGameInstance* CreateInstance(GameObjectClass* objectClass) override {
    if (objectClass == nullptr) return nullptr;
    void* listener = nullptr;
    if (GameListenerCallback makeListener = objectClass->GetClassObject()) {
      listener = makeListener(objectClass);
      CZTServer* server = GetCurrentEngineServer();
      if (listener != nullptr && server != nullptr) {
        // Starts the listener with the client rows in use now; without a server its mask stays as
        // the callback left it. The cast requires the callback to have returned an ObjectListener
        // pointer as its void*.
        static_cast<ObjectListener*>(listener)->SetMask(server->GetRuntime().GetClientMask());
      }
    }
    return objectClass->CreateInstance(listener);
  }
  // False means nothing was destroyed because the instance or its class was null. CreateObject
  // relies on this test when it passes on its own arguments unchecked.
  bool DestroyInstance(IGameInstance* instance, GameObjectClass* objectClass) override {
    if (instance == nullptr || objectClass == nullptr) return false;
    objectClass->DestroyInstance(instance);
    return true;
  }
  bool CreateObject(IGameInstance* instance, GameObjectClass* objectClass, const ObjectCreateParams* params,
                    uint32_t flags, CEngineObject** object) override {
    CZTServer* server = GetCurrentEngineServer();
    if (server == nullptr || params == nullptr) {
      // The instance is taken over even when the request is refused here, so the caller must not
      // use or destroy it after false. The object pointer is not written on this path.
      DestroyInstance(instance, objectClass);
      return false;
    }
    return server->CreateObject(instance, objectClass, *params, flags, object);
  }
  void RemoveObject(CEngineObject* object) override {
    if (CZTServer* server = GetCurrentEngineServer()) server->RemoveObject(object);
  }
};

}  // namespace

// Built at the first call and shared by all callers, so references to it may be kept across
// servers.
ISideServices& GetServerSideServices() {
  static CServerSideServices services;
  return services;
}

}  // namespace qv
