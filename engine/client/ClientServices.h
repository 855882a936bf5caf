// The services the engine client starts, drives every frame and stops, each reached through a
// small interface of its own. Until a service is built, a stand-in from stubs/ takes its place
// (DefaultClientServices); tests hand the client fakes that record the order of calls.
//
// Threads: main thread only, like the client.
#pragma once

#include <cstdint>

#include "engine/net/driver/DriverSettings.h"
#include "engine/net/driver/NetDriver.h"

namespace qv {

class CClientContent;
class CClientServerLink;
class CClientWorld;
class CPhysicsSimulation;
class IClientLocalServer;
class IEngineInput;
class IRenderer;
class IVideoGlue;
struct GameObjectClassDescriptor;

// Online services and downloadable content: the content loader thread, the online request
// object, the content-offer manager and the per-frame content-package scan.
class IClientOnline {
 public:
  virtual ~IClientOnline() = default;
  virtual void StartContentLoader() = 0;
  virtual void CreateRequestObject() = 0;
  virtual void RequestOfferRefresh() = 0;
  virtual void StartRequestObject() = 0;
  virtual void ScanContentPackages() = 0;
  virtual void UpdateOffers() = 0;
  virtual void UpdateRequestObject() = 0;
  // Stops and deletes the request object.
  virtual void StopRequestObject() = 0;
  virtual void ClearOffers() = 0;
};

// The game archives and the file manager's mounts.
class IClientArchives {
 public:
  virtual ~IClientArchives() = default;
  virtual bool MountGameArchives() = 0;
  virtual void UnmountAll() = 0;
  // The client's content packages (ClientContent.h); null for a service without them.
  virtual CClientContent* GetContentPackages() { return nullptr; }
};

class IClientBundles {
 public:
  virtual ~IClientBundles() = default;
  virtual void Init() = 0;
  virtual void ReleasePending() = 0;
  virtual void Update() = 0;
};

// The resource manager, its loaders and resource types, the object-resource manager and models.
class IClientResources {
 public:
  virtual ~IClientResources() = default;
  // "mdl", "anim", "objres", "anix", "bndl".
  virtual void RegisterLoaders() = 0;
  // The UI kit's allocator, then the resource types the client owns.
  virtual void RegisterResourceTypes() = 0;
  // Queue 0, within the "Net.MaxFinalizeTime" budget.
  virtual void FinalizePending() = 0;
  virtual void FreeUnusedObjectResources() = 0;
  virtual void UpdateObjectResources() = 0;
  virtual void PurgeUnusedModels() = 0;
  virtual void StopAcceptingRequests() = 0;
  virtual void PurgeUnused() = 0;
  virtual void UnregisterResourceTypes() = 0;
  // "mdl" and "objres".
  virtual void RemoveLoaders() = 0;
  virtual void Shutdown() = 0;
};

// The net manager of the client side.
class IClientNet {
 public:
  virtual ~IClientNet() = default;
  virtual void StartSockets() = 0;
  // The client's own listener becomes the net manager's listener.
  virtual void UseClientListener() = 0;
  virtual void SetDriverSettings(const DriverSettings& settings) = 0;
  // What the UDP handshake runs while it waits for the server's reply.
  virtual void SetHandshakeHooks(const HandshakeHooks& hooks) = 0;
  virtual void UpdateStateMachines() = 0;
  virtual void Update(const char* label, double frameSeconds) = 0;
  virtual void DestroyDrivers() = 0;
  // Drivers deleted, listener cleared.
  virtual void Shutdown() = 0;
};

// The link to the server and the local server.
class IClientServerLink {
 public:
  virtual ~IClientServerLink() = default;
  virtual bool IsConnected() const = 0;
  virtual void SendRateNotice(uint32_t bitsPerSecond) = 0;
  virtual bool HasLocalServer() const = 0;
  // 0, or the frame error code.
  virtual int32_t RunLocalServerFrame() = 0;
  virtual int32_t DispatchServerMessages() = 0;
  // The link loses its connection pointer.
  virtual void DropConnection() = 0;
  // Deletes the link (clearing the net manager's listener when it is the link).
  virtual void Delete() = 0;
  // The engine's own link, which the game module's connection operations use; null for a
  // service that is not one.
  virtual CClientServerLink* AsClientServerLink() { return nullptr; }
};

// The object manager, its worlds, the quadtree, the class table and the moved-object list.
class IClientWorld {
 public:
  virtual ~IClientWorld() = default;
  virtual void ResetWorldLists() = 0;
  virtual void BuildQuadTree(float halfSize, uint32_t levels) = 0;
  virtual void CreateMainWorld(uint32_t kind) = 0;
  virtual void BuildClassTable(const GameObjectClassDescriptor* classes, uint32_t count) = 0;
  virtual void UpdateObjectManager() = 0;
  // Each moved object to the side services (change flags 0x100000), unlinking it.
  virtual void ReportMovedObjects() = 0;
  virtual void ReleaseMainWorld() = 0;
  virtual void FreeQuadTree() = 0;
  virtual void DestroyClasses() = 0;
  virtual void ClearMovedObjects() = 0;
  // The client becomes the current side (its shell is the one the selection activates).
  virtual void MakeClientCurrentSide() = 0;
  // The last termination step: the object manager, quadtree and class table are destroyed.
  virtual void FreeMembers() = 0;
  // The world behind the client's object operations; null for a service without objects.
  virtual CClientWorld* AsClientWorld() { return nullptr; }
};

// The physics layer as the client uses it: started once at initialisation, stopped at
// termination, and one simulation made for each world the client enters.
class IClientPhysics {
 public:
  virtual ~IClientPhysics() = default;
  virtual bool Init() = 0;
  virtual void Term() = 0;
  // A new simulation with the client's side tag, or null when the layer is not started.
  virtual CPhysicsSimulation* CreateSimulation() = 0;
  // Null is ignored.
  virtual void DestroySimulation(CPhysicsSimulation* simulation) = 0;
};

class IClientUI {
 public:
  virtual ~IClientUI() = default;
  virtual void Create() = 0;
  // Stops and deletes the manager.
  virtual void Destroy() = 0;
};

class IClientSound {
 public:
  virtual ~IClientSound() = default;
  virtual bool IsEnabled() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual void StopAll(bool force) = 0;
  virtual void Update() = 0;
  virtual void Term() = 0;
};

class IClientReplication {
 public:
  virtual ~IClientReplication() = default;
  virtual void ApplyPending() = 0;
  // Empties the mirror of the server (its objects, worlds and bundles): the client left its
  // world, and the server sends everything again when it comes back.
  virtual void Clear() = 0;
  virtual void Delete() = 0;
};

class IClientAnimation {
 public:
  virtual ~IClientAnimation() = default;
  virtual void Init() = 0;
  virtual void AdvancePlaybacks(uint32_t elapsedMs) = 0;
  virtual void Term() = 0;
};

class IClientStorage {
 public:
  virtual ~IClientStorage() = default;
  virtual void Update() = 0;
  virtual void Shutdown() = 0;
};

// What the client drives. Every pointer must be set (localServer may be null) and outlive the
// client.
struct ClientServices {
  IClientOnline* online = nullptr;
  IClientArchives* archives = nullptr;
  IClientBundles* bundles = nullptr;
  IClientResources* resources = nullptr;
  IClientNet* net = nullptr;
  IClientServerLink* serverLink = nullptr;
  IClientWorld* world = nullptr;
  IClientPhysics* physics = nullptr;
  IEngineInput* input = nullptr;  // the registered "IEngineInput.Default" in the program
  IClientUI* ui = nullptr;
  IClientSound* sound = nullptr;
  IClientReplication* replication = nullptr;
  IClientAnimation* animation = nullptr;
  IClientStorage* storage = nullptr;
  IRenderer* renderer = nullptr;
  // The video glue (video modes, device release and restore); null: no renderer to drive.
  IVideoGlue* video = nullptr;
  // The local server steps (LocalServer.h); null: the client never makes a server.
  IClientLocalServer* localServer = nullptr;
  // Makes the calling thread the producer of the render command ring.
  void (*claimRenderProducer)() = nullptr;
  // The program entry's window-message pump, run by modal waits such as the UDP handshake.
  bool (*pumpMessages)() = nullptr;
  // Whether the pump has seen a quit message that the main loop has not acted on yet; null: never.
  bool (*quitSeen)() = nullptr;
};

// The stand-ins of stubs/ and the registered renderer ("IRenderer.Default"), process-wide and
// never destroyed: the client's Terminate is their one teardown.
ClientServices DefaultClientServices();

}  // namespace qv
