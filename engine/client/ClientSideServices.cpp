/*
 * Answers the engine's side callbacks for the client by forwarding them to one file-wide world
 * pointer and to the current engine client. Objects are created and removed through that world,
 * binding a world ends in a section reference at the renderer, and a change of flags or colour
 * ends in a draw mode on the render object. AttachClientSideWorld has to run before objects can be
 * created; until then the lookups that need the world give null and CreateObject returns false.
 */
#include "engine/client/ClientSideServices.h"

#include <cstring>

#include "engine/app/gamemodule/ClientShell.h"
#include "engine/client/ClientWorld.h"
#include "engine/client/EngineClient.h"
#include "engine/core/string/NameHash.h"
#include "engine/physics/body/RigidBody.h"
#include "engine/render/renderer/Renderer.h"
#include "engine/render/handles/SceneObjectHandle.h"
#include "engine/world/classes/ObjectClasses.h"
#include "engine/world/helpers/ObjectHelpers.h"
#include "engine/world/manager/ObjectMgr.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/side/ObjectListener.h"
#include "engine/world/worldmodel/WorldModel.h"

namespace qv {

namespace {

constexpr char kWorldSectionExtension[] = "wldclnt";
// The only event bit the client keeps in a listener record: its own.
constexpr uint32_t kClientListenerMask = 0x1;

// Borrowed, not owned: whoever attaches a world must detach it before destroying it.
CClientWorld* g_world = nullptr;

IClientShell* CurrentClientShell() {
  CZTClient* client = GetCurrentEngineClient();
  return client != nullptr ? client->GetClientShell() : nullptr;
}

// The id is hashed afresh on each call, so the world's resource name must be the same at unbind as
// at bind, or the drop would go to another id. A world without a name gives an empty key and takes
// no reference.
void ReferenceWorldSection(CWorld* world, bool add) {
  if (world == nullptr) return;
  CZTClient* client = GetCurrentEngineClient();
  IRenderer* renderer = client != nullptr ? client->GetRenderer() : nullptr;
  if (renderer == nullptr) return;
  const std::string key = MakeWorldSectionKey(world->GetResourceName());
  if (!key.empty()) renderer->SetSectionReference(ComputeNameHash(key.c_str(), 0), add ? 1 : 0);
}

// An object that left the world box stops falling: its body is held keyframed where it is, and
// the object is hidden and no longer collides. Model instances have no bodies yet.
void StopBodiesOutOfWorld(CEngineObject& object) {
  // This test makes the downcast below valid. Objects of other kinds leave here with their flags
  // unchanged.
  if (object.GetKind() != kObjectKindWorldModel) return;
  if (CPhysicsRigidBody* body = static_cast<CWorldModel&>(object).GetBody()) body->SetKeyframed(true);
  // Runs whether or not the model has a body, and clears just these two bits.
  object.SetFlags(object.GetEngineFlags() & ~(kEngineFlagVisible | kEngineFlagCollides));
}

class CClientSideServices final : public ISideServices {
 public:
  void OnRenderVariantChanged(CEngineObject* object) override {
    if (object == nullptr || object->renderObject == nullptr) return;
    if (object->GetKind() != kObjectKindModelInstance && object->GetKind() != kObjectKindWorldModel) return;
    // The mode is computed from the object's present flags and colour, so both must be updated
    // before this notification is sent.
    object->renderObject->SetSettingByte1(ClientRenderMode(object->GetEngineFlags(), object->GetColor32()));
    // Objects keep no render variant of their own yet, so there is none to pass on.
  }
  CQuadTree* GetQuadTree() override { return g_world != nullptr ? &g_world->GetQuadTree() : nullptr; }
  void NotifyObjectChanged(CEngineObject* object, uint32_t changeFlags) override {
    if (object == nullptr) return;
    // The bounds test comes last, so it runs only when the position changed and the object carries
    // the flag; an object without the flag may leave the box with no reaction here.
    if ((changeFlags & kChangePosition) != 0 &&
        (object->GetEngineFlags() & kEngineFlagOwnerHandlesOutOfWorld) != 0 &&
        IsOutsideWorldBounds(object->GetPosition())) {
      StopBodiesOutOfWorld(*object);
    }
    // Client objects carry no replication node yet, so no node takes the change flags.
  }
  CPhysicsSimulation* GetPhysicsSimulation() override {
    CZTClient* client = GetCurrentEngineClient();
    return client != nullptr ? client->GetPhysicsSimulation() : nullptr;
  }
  CObjectMgr* GetObjectMgr() override { return g_world != nullptr ? g_world->GetObjectMgr() : nullptr; }
  CObjectClassTable* GetClassTable() override {
    return g_world != nullptr ? &g_world->GetClassTable() : nullptr;
  }
  // The client hands out no state handles: each request gets -1, and the release and dirty calls
  // ignore what they are passed.
  int32_t AllocStateHandle(CEngineObject*) override { return -1; }
  void ReleaseStateHandle(int32_t) override {}
  void MarkStateHandleDirty(int32_t, uint32_t) override {}
  void UpdateAttachments(CEngineObject* object) override {
    if (g_world != nullptr) g_world->UpdateAttachments(object);
  }
  void NotifyNewObjects(CWorld* world, uint32_t value) override {
    if (world != nullptr) world->NotifyNewObjects(value);
  }
  void OnWorldBound(CWorld* world) override { ReferenceWorldSection(world, true); }
  void OnWorldUnbound(CWorld* world) override { ReferenceWorldSection(world, false); }
  IGameInstance* CreateInstance(GameObjectClass* objectClass) override {
    if (objectClass == nullptr) return nullptr;
    void* listener = nullptr;
    // The listener is optional: with no callback, or one that returns null, the instance is still
    // created, with a null listener.
    if (GameListenerCallback makeListener = objectClass->GetClassObject()) {
      listener = makeListener(objectClass);
      // The cast takes the callback's untyped result for an ObjectListener, so a class's callback
      // must return one. The mask is set before the instance receives the listener.
      if (listener != nullptr) static_cast<ObjectListener*>(listener)->SetMask(kClientListenerMask);
    }
    return objectClass->CreateInstance(listener);
  }
  bool DestroyInstance(IGameInstance* instance, GameObjectClass* objectClass) override {
    if (instance == nullptr || objectClass == nullptr) return false;
    objectClass->DestroyInstance(instance);
    return true;
  }
  bool CreateObject(IGameInstance* instance, GameObjectClass* objectClass, const ObjectCreateParams* params,
                    uint32_t, CEngineObject** object) override {
    if (g_world == nullptr || params == nullptr) return false;
    // Works on a copy, so that filling in the main world as the default leaves the caller's record
    // unchanged.
    ObjectCreateParams record = *params;
    if (record.world == nullptr) record.world = g_world->GetMainWorld();
    CEngineObject* created = nullptr;
    // Any non-zero code is a failure: nobody is notified and the caller's output pointer keeps its
    // old value.
    if (g_world->CreateObject(instance, objectClass, record, &created) != 0) return false;
    // One party at most hears of the new object: its instance, or without one the client shell if
    // it exists. This happens before the output is written, so a handler can't yet find the object
    // through the caller's variable.
    if (instance != nullptr) {
      instance->OnCreated(0);
    } else if (IClientShell* shell = CurrentClientShell()) {
      shell->OnObjectMessage(created, nullptr);
    }
    if (object != nullptr) *object = created;
    return true;
  }
  void RemoveObject(CEngineObject* object) override {
    if (g_world != nullptr) g_world->RemoveObjectNow(object);
  }
};

}  // namespace

// Built on the first call and then shared; it has no fields, so attaching another world changes
// its answers at once.
ISideServices& GetClientSideServices() {
  static CClientSideServices services;
  return services;
}

void AttachClientSideWorld(CClientWorld* world) { g_world = world; }
CClientWorld* GetClientSideWorld() { return g_world; }

std::string MakeWorldSectionKey(const char* resourceName) {
  if (resourceName == nullptr || resourceName[0] == '\0') return {};
  std::string key(resourceName);
  const size_t dot = key.find_last_of('.');
  const size_t separator = key.find_last_of("\\/");
  // A dot counts as an extension only after the last separator. "maps/town.dat" becomes
  // "maps/town.wldclnt", while in "maps/a.b/town" the dot at 6 lies before the slash at 8, so the
  // result is "maps/a.b/town.wldclnt".
  if (dot != std::string::npos && (separator == std::string::npos || dot > separator)) key.resize(dot);
  key += '.';
  key += kWorldSectionExtension;
  return key;
}

uint32_t ClientRenderMode(uint32_t engineFlags, uint32_t argb) {
  // The order matters: an opaque object with only kEngineFlagRenderMode2 set still gets 1. Colour
  // 0x80FFFFFF has alpha 0x80, so it fails this test and gets 2 or 3 depending on that flag.
  if ((engineFlags & kEngineFlagRenderMode) == 0 && (argb >> 24) == 0xFFu) return 1;
  if ((engineFlags & kEngineFlagRenderMode2) != 0) return 2;
  return 3;
}

}  // namespace qv
