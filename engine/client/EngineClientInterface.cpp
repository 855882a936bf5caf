#include "engine/client/EngineClientInterface.h"

#include "engine/client/ClientWorld.h"
#include "engine/client/EngineClient.h"
#include "engine/world/helpers/ObjectHelpers.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/object/ObjectCreateParams.h"

namespace qv {

namespace {

// The world behind the current client's object operations, or null.
CClientWorld* ClientObjects() {
  CZTClient* client = GetCurrentEngineClient();
  return client != nullptr ? client->GetClientWorld() : nullptr;
}

// The registered face of the process's client: every operation acts on the current client and
// does nothing while there is none.
class CEngineClientInterface final : public IEngineClient {
 public:
  const char* GetClassName() const override { return "CZTClient"; }

  int32_t SetObjectFloatValue(CEngineObject* object, float seconds) override {
    if (object == nullptr) return kHelperNullArgument;
    object->updateCountdown = seconds;
    return kHelperOk;
  }
  GameObjectClass* FindClass(const char* name) override {
    CClientWorld* world = ClientObjects();
    return world != nullptr && name != nullptr ? world->GetClassTable().FindByName(name) : nullptr;
  }
  const char* GetObjectName(CEngineObject* object) override { return GetObjectNameOrEmpty(object); }
  bool IsObjectFlag0x800(CEngineObject* object) override {
    return object != nullptr && object->HasState(kObjectStateReplicated);
  }
  int32_t GetObjectRotation(CEngineObject* object, Quaternion* rotation) override {
    return GetObjectRotationChecked(object, rotation);
  }
  int32_t GetObjectPosition(CEngineObject* object, Vec3* position) override {
    return GetObjectPositionChecked(object, position);
  }
  int32_t SetObjectPosition(CEngineObject* object, const Vec3& position) override {
    if (object == nullptr) return kHelperNullArgument;
    CClientWorld* world = ClientObjects();
    if (world == nullptr) return kHelperMissing;
    const Vec3& now = object->GetPosition();
    if (now.x != position.x || now.y != position.y || now.z != position.z)
      world->SetObjectPosition(object, position, true);
    return kHelperOk;
  }
  int32_t MoveObjectTo(CEngineObject* object, const Vec3& position, uint32_t flags) override {
    if (object == nullptr) return kHelperNullArgument;
    CClientWorld* world = ClientObjects();
    if (world == nullptr) return kHelperMissing;
    world->MoveObjectTo(object, position, flags);
    return kHelperOk;
  }
  int32_t FindObjectsInBox(const Vec3& centre, const Vec3& halfSize, ObjectQueryCallback callback,
                           void* userData) override {
    if (callback == nullptr) return kHelperNullArgument;
    CClientWorld* world = ClientObjects();
    if (world == nullptr) return kHelperMissing;
    world->GetQuadTree().QueryBox(centre - halfSize, centre + halfSize, callback, userData);
    return kHelperOk;
  }
  CEngineObject* CreateGameObject(ObjectCreateParams* params) override {
    CClientWorld* world = ClientObjects();
    if (world == nullptr || params == nullptr) return nullptr;
    CEngineObject* object = world->CreateGameObject(*params);
    if (object != nullptr) params->object = object;
    return object;
  }
  int32_t RemoveObject(CEngineObject* object) override {
    if (object == nullptr) return kHelperNullArgument;
    CClientWorld* world = ClientObjects();
    if (world == nullptr) return kHelperMissing;
    return world->RequestRemoveObject(object);
  }
  int32_t GetObjectFlags(CEngineObject* object, uint32_t set, uint32_t* flags) override {
    if (object == nullptr || flags == nullptr) return kHelperNullArgument;
    *flags = qv::GetObjectFlags(object, set);
    return kHelperOk;
  }
  int32_t SetObjectFlags(CEngineObject* object, uint32_t set, uint32_t bits, uint32_t mask) override {
    if (object == nullptr) return kHelperNullArgument;
    const uint32_t old = qv::GetObjectFlags(object, set);
    qv::SetObjectFlags(object, set, (old & ~mask) | (bits & mask));
    return kHelperOk;
  }
  bool StartHostedServer(void* createData, uint16_t port, const char* bindAddress,
                         uint32_t maxConnections) override {
    CZTClient* client = GetCurrentEngineClient();
    return client != nullptr && client->StartHostedServer(createData, port, bindAddress, maxConnections);
  }
  bool StartLocalServer(void* createData) override {
    CZTClient* client = GetCurrentEngineClient();
    return client != nullptr && client->StartLocalServer(createData);
  }
  void DestroyLocalServer() override {
    if (CZTClient* client = GetCurrentEngineClient()) client->DestroyLocalServer();
  }
  bool ConnectToLocalServer() override {
    CZTClient* client = GetCurrentEngineClient();
    return client != nullptr && client->ConnectToLocalServer();
  }
  int32_t ConnectToServer(const char* address, ConnectProgressCallback progress, void* userData) override {
    CZTClient* client = GetCurrentEngineClient();
    return client != nullptr ? client->ConnectToServer(address, progress, userData) : kHelperMissing;
  }
  void Disconnect() override {
    if (CZTClient* client = GetCurrentEngineClient()) client->Disconnect();
  }
  bool IsConnected() override {
    CZTClient* client = GetCurrentEngineClient();
    return client != nullptr && client->IsConnected();
  }
  void RequestQuit() override {
    if (CZTClient* client = GetCurrentEngineClient()) client->RequestQuit();
  }
  void RequestQuitWithCode(int32_t code) override {
    if (CZTClient* client = GetCurrentEngineClient()) client->RequestQuitWithCode(code);
  }
  bool EnterWorld(const char* worldName, double serverTime) override {
    CZTClient* client = GetCurrentEngineClient();
    return client != nullptr && client->EnterWorld(worldName, serverTime);
  }
  void ExitWorld() override {
    if (CZTClient* client = GetCurrentEngineClient()) client->ExitWorld();
  }
  bool IsInWorld() override {
    CZTClient* client = GetCurrentEngineClient();
    return client != nullptr && client->IsInWorld();
  }
  void UpdateObjects() override {
    if (CClientWorld* world = ClientObjects()) world->UpdateObjects();
  }
  bool IsQuitPending() override {
    const CZTClient* client = GetCurrentEngineClient();
    return client != nullptr && client->IsQuitPending();
  }
};

}  // namespace

QV_REGISTER_INTERFACE(CEngineClientInterface, "IEngineClient.Default");

}  // namespace qv
