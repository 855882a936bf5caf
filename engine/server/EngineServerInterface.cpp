#include "engine/server/EngineServerInterface.h"

#include "engine/core/platform/Platform.h"
#include "engine/resource/bundles/BundleMgrInterface.h"
#include "engine/resource/core/ResourceMgrInterface.h"
#include "engine/server/EngineServer.h"
#include "engine/server/ServerRuntime.h"
#include "engine/world/helpers/ObjectHelpers.h"
#include "engine/world/manager/ObjectMgr.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/side/SideServices.h"

namespace qv {

namespace {

// Position sets are placements; MoveObjectTo is a plain move.
constexpr uint32_t kMovePlacement = 3;
constexpr uint32_t kMovePlain = 1;

bool SameVec(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

class CEngineServerInterface final : public IEngineServer {
 public:
  const char* GetClassName() const override { return "CZTServer"; }

  IResourceMgr* GetResourceMgr() override { return resourceMgr_.GetInterface(); }
  IResourceBundleMgr* GetResourceBundleMgr() override { return bundleMgr_.GetInterface(); }
  int32_t CreateWorld(uint32_t worldId, uint32_t spawnArgument, const RigidTransform& transform,
                      CWorld** world) override {
    if (world != nullptr) *world = nullptr;
    CZTServer* server = GetCurrentEngineServer();
    if (server == nullptr) return kHelperMissing;
    CServerSideScope scope;
    return server->CreateWorld(worldId, spawnArgument, transform, world);
  }
  int32_t ReleaseWorld(CWorld* world) override {
    if (world == nullptr) return kHelperNullArgument;
    CZTServer* server = GetCurrentEngineServer();
    if (server == nullptr) return kHelperMissing;
    CServerSideScope scope;
    return server->ReleaseCreatedWorld(world);
  }

  GameObjectClass* FindClass(const char* name) override {
    CZTServer* server = GetCurrentEngineServer();
    return server != nullptr && name != nullptr ? server->GetClassTable().FindByName(name) : nullptr;
  }
  const char* GetObjectName(CEngineObject* object) override { return GetObjectNameOrEmpty(object); }
  int32_t GetObjectRotation(CEngineObject* object, Quaternion* rotation) override {
    return GetObjectRotationChecked(object, rotation);
  }
  int32_t SetObjectRotation(CEngineObject* object, const Quaternion& rotation) override {
    if (object == nullptr) return kHelperNullArgument;
    CZTServer* server = GetCurrentEngineServer();
    if (server == nullptr) return kHelperMissing;
    const Quaternion& now = object->GetRotation();
    if (now.x == rotation.x && now.y == rotation.y && now.z == rotation.z && now.w == rotation.w)
      return kHelperOk;
    CServerSideScope scope;
    server->RotateObject(object, rotation);
    return kHelperOk;
  }
  int32_t GetObjectPosition(CEngineObject* object, Vec3* position) override {
    return GetObjectPositionChecked(object, position);
  }
  int32_t SetObjectPosition(CEngineObject* object, const Vec3& position) override {
    return Move(object, position, kMovePlacement);
  }
  int32_t MoveObjectTo(CEngineObject* object, const Vec3& position) override {
    return Move(object, position, kMovePlain);
  }
  CEngineObject* CreateGameObject(ObjectCreateParams* params) override {
    CZTServer* server = GetCurrentEngineServer();
    if (server == nullptr || params == nullptr) return nullptr;
    CServerSideScope scope;
    CEngineObject* object = server->CreateGameObject(params);
    if (object != nullptr) params->object = object;
    return object;
  }
  int32_t RemoveObject(CEngineObject* object) override {
    CZTServer* server = GetCurrentEngineServer();
    if (server == nullptr) return object == nullptr ? kHelperNullArgument : kHelperMissing;
    return server->RequestRemoveObject(object);
  }
  int32_t GetObjectFlags(CEngineObject* object, uint32_t set, uint32_t* flags) override {
    if (object == nullptr || flags == nullptr) return kHelperNullArgument;
    *flags = qv::GetObjectFlags(object, set);
    return kHelperOk;
  }
  int32_t SetObjectFlags(CEngineObject* object, uint32_t set, uint32_t bits, uint32_t mask) override {
    if (object == nullptr) return kHelperNullArgument;
    const uint32_t old = qv::GetObjectFlags(object, set);
    const uint32_t value = (old & ~mask) | (bits & mask);
    if (value == old) return kHelperOk;
    CServerSideScope scope;
    qv::SetObjectFlags(object, set, value);
    return kHelperOk;
  }
  int32_t AdmitClient(CClientLink* client) override {
    CZTServer* server = GetCurrentEngineServer();
    if (server == nullptr) return client == nullptr ? kHelperNullArgument : kHelperMissing;
    return server->GetRuntime().GetClients().AdmitClient(client);
  }
  int32_t LoadWorld(const char* name) override {
    CZTServer* server = GetCurrentEngineServer();
    if (server == nullptr) return kHelperMissing;
    if (name == nullptr) return kHelperNullArgument;
    CServerSideScope scope;
    return server->LoadWorld(name, GetMillisecondsSinceStart());
  }
  int32_t UnloadWorld() override {
    CZTServer* server = GetCurrentEngineServer();
    if (server == nullptr) return kHelperMissing;
    CServerSideScope scope;
    server->UnloadWorld();
    return kHelperOk;
  }
  int32_t RunWorld() override {
    CZTServer* server = GetCurrentEngineServer();
    if (server == nullptr) return kHelperMissing;
    CServerSideScope scope;
    return server->RunWorld();
  }

 private:
  TInterfaceHolder<IResourceMgr> resourceMgr_{kResourceMgrInterfaceName};
  TInterfaceHolder<IResourceBundleMgr> bundleMgr_{kResourceBundleMgrInterfaceName};

  static int32_t Move(CEngineObject* object, const Vec3& position, uint32_t flags) {
    if (object == nullptr) return kHelperNullArgument;
    CZTServer* server = GetCurrentEngineServer();
    if (server == nullptr) return kHelperMissing;
    if (SameVec(object->GetPosition(), position)) return kHelperOk;
    CServerSideScope scope;
    server->MoveObject(object, position, flags);
    return kHelperOk;
  }
};

}  // namespace

QV_REGISTER_INTERFACE(CEngineServerInterface, "IEngineServer.Default");

}  // namespace qv
