#include "engine/server/EngineServer.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "engine/animation/engineanim/EngineAnimation.h"
#include "engine/app/gamemodule/ServerShell.h"
#include "engine/core/platform/Platform.h"
#include "engine/core/timer/TimerInterface.h"
#include "engine/physics/system/PhysicsSystem.h"
#include "engine/resource/objres/ObjectResources.h"
#include "engine/server/ServerRuntime.h"
#include "engine/server/ServerSideServices.h"
#include "engine/server/ServerVars.h"
#include "engine/world/helpers/ObjectHelpers.h"
#include "engine/world/manager/ObjectMgr.h"
#include "engine/world/manager/World.h"
#include "engine/world/side/SideServices.h"

namespace qv {

namespace {

CZTServer* g_server = nullptr;
constexpr size_t kWorldNameLimit = 259;
constexpr char kBundleExtension[] = "bndl";

// The autoexec file beside the process's current directory; the platform separator joins them
// because this is where the path meets the operating system.
std::string AutoexecPath() {
  std::error_code error;
  const std::filesystem::path directory = std::filesystem::current_path(error);
  if (error) return kServerAutoexecFile;
  return (directory / kServerAutoexecFile).string();
}

}  // namespace

CZTServer* GetCurrentEngineServer() { return g_server; }

std::string MakeServerWorldName(const char* worldName) {
  std::string name = worldName != nullptr ? worldName : "";
  const size_t dot = name.find_last_of('.');
  const size_t separator = name.find_last_of("\\/");
  if (dot != std::string::npos && (separator == std::string::npos || dot > separator)) name.resize(dot);
  name += '.';
  name += kBundleExtension;
  if (name.size() > kWorldNameLimit) name.resize(kWorldNameLimit);
  return name;
}

bool CZTServer::AddBundleToReplication(uint32_t bundleKey) {
  CObjectReplServer& replication = runtime_->GetReplication();
  replication.BumpCreationVersion();
  replication.AddBundle(bundleKey);
  return true;
}

bool CZTServer::RemoveBundleFromReplication(uint32_t bundleKey) {
  CObjectReplServer& replication = runtime_->GetReplication();
  replication.BumpRemovalVersion();
  return replication.RemoveBundle(bundleKey);
}

CZTServer::CZTServer(IServerShellSource* shells, const NetEnvironment& netEnvironment)
    : netMgr_(NetMgrRole::kServer, netEnvironment), shells_(shells) {
  objectMgr_ = std::make_unique<CObjectMgr>(kSideServer, &GetServerSideServices());
  g_server = this;
  SetObjectLinkAttacher(kSideServer, &CZTServer::AddObjectListener);
  runtime_ = std::make_unique<CServerRuntime>(*this);

  CServerSideScope scope;
  netMgr_.SetListener(&runtime_->GetListener());
  clientCapacity_ = kServerClientCapacity;
  paused_ = true;
  objectMgr_->ResetWorldObjectLists();
  CreateMainWorld();
  loaded_ = false;
  reallocateRates_ = true;
  runtime_->RunConfigFile(AutoexecPath().c_str());
  gameTimerHandle_ = timerList_.CreateTimer();
  if (gameTimerHandle_ != nullptr) CTimerList::Link(gameTimer_.TopLevel(), *gameTimerHandle_);
  gameTimer_.Init(GetMillisecondsSinceStart());
  // "IEngineTimer.Server" works on this server's timers while it exists.
  GetServerTimerInterface().BindSide(&timerList_, &gameTimer_);
  GetServerTimerInterface().SetMainTimer(gameTimerHandle_);
  runtime_->SetHandleReuseDelay(HandleReallocationDelayVar().Get());
  quadTree_.Build(kServerQuadTreeHalfSize, kServerQuadTreeLevels);
  objectMgr_->SetServerVelocityHook(&CZTServer::VelocityHook, this);
}

CZTServer::~CZTServer() {
  {
    CServerSideScope scope;
    if (loaded_) UnloadWorld();
    if (mainWorld_ != nullptr) objectMgr_->ReleaseWorld(mainWorld_);
    mainWorld_ = nullptr;
    if (shell_ != nullptr) shell_->OnTerm();
    objectMgr_->Update();
    objectMgr_->Update();
    runtime_->RemoveAllClients();
    netMgr_.Shutdown();
    objectsByIndex_.clear();
    moved_.clear();
    quadTree_.Free();
    DestroySimulation();
    if (shell_ != nullptr) {
      SetServerSideShell(nullptr);
      if (shells_ != nullptr) shells_->DestroyServerShell();
      shell_ = nullptr;
    }
    classes_.DestroyClasses();
    GetServerTimerInterface().UnbindSide();
    if (gameTimerHandle_ != nullptr) {
      gameTimerHandle_->Release();
      gameTimerHandle_ = nullptr;
    }
    timerList_.DetachAll();
    objectMgr_.reset();
    // The objects are gone, and with them their model references.
    PurgeUnusedModelsAndResources();
  }
  g_server = nullptr;
  SetObjectLinkAttacher(kSideServer, nullptr);
  runtime_.reset();
}

int32_t CZTServer::AddObjectListener(CEngineObject* object, CObjectLink* link) {
  if (object == nullptr || link == nullptr) return 1;
  object->AddLink(link);
  return 0;
}

bool CZTServer::Start(void* createData) {
  shell_ = shells_ != nullptr ? shells_->CreateServerShell(createData) : nullptr;
  if (shell_ == nullptr) return false;
  // A server without a client in the process registers the engine's pose job engines itself, so
  // that the game module can select them from its start-up (registration happens once).
  if (IEngineAnimation* animation = GetEngineAnimation()) animation->RegisterJobEngines();
  SetServerSideShell(shell_);
  const GameObjectClassDescriptor* descriptors = nullptr;
  uint32_t count = 0;
  shell_->GetObjectClasses(&descriptors, &count);
  classes_.Build(descriptors, count);
  CServerSideScope scope;
  if (shell_->OnInit() != 0) {
    classes_.DestroyClasses();
    return false;
  }
  return true;
}

bool CZTServer::OpenLoopback() { return netMgr_.FindOrCreateDriver(kNetDriverLoopback) != nullptr; }

bool CZTServer::Host(uint16_t port, const char* bindAddress, uint32_t maxConnections) {
  CNetDriver* driver = netMgr_.FindOrCreateDriver(kNetDriverUdp);
  if (driver == nullptr) return false;
  if (driver->Host(port, bindAddress, maxConnections) != 0) return false;
  hosting_ = true;
  return true;
}

void CZTServer::CreateMainWorld() {
  mainWorld_ = objectMgr_->CreateWorld(0, static_cast<int32_t>(kServerMainWorldKind));
  if (mainWorld_ != nullptr) runtime_->AttachWorld(mainWorld_);
}

int32_t CZTServer::CreateWorld(uint32_t worldId, uint32_t spawnArgument, const RigidTransform& transform,
                               CWorld** world) {
  if (world != nullptr) *world = nullptr;
  // Without a published resource nothing is made: a world kept for release would be bound and
  // filled when the resource is published before the next object-manager update.
  if (GetObjectMgrRegistry().FindByHash(worldId) == nullptr) return 1;
  CWorld* created = objectMgr_->CreateWorld(worldId, static_cast<int32_t>(kServerMainWorldKind));
  if (created == nullptr) return 1;
  runtime_->AttachWorld(created);
  created->GetPlacement() = transform;
  const uint32_t listId = ObjectListIdForWorldKind(created->GetKind());
  if (!GetObjListMgr().SpawnList(worldId, listId, created, spawnArgument, created->GetOwner())) {
    // Nothing was spawned: the world goes at once (or at the next update inside a world walk).
    objectMgr_->FreeWorld(created);
    return 1;
  }
  if (world != nullptr) *world = created;
  return 0;
}

int32_t CZTServer::ReleaseCreatedWorld(CWorld* world) {
  // The pointer comes from the game module: checked against the held worlds before any use.
  if (world == nullptr || world == mainWorld_ || !objectMgr_->HoldsWorld(world)) return kHelperNullArgument;
  objectMgr_->ReleaseWorld(world);
  return kHelperOk;
}

int32_t CZTServer::LoadWorld(const char* name, uint32_t stampMs) {
  if (!paused_) return kServerNotPaused;
  // Seeds the process's one rand state (see the contract).
  std::srand(GetMillisecondsSinceStart() / 1000u);
  if (shell_ != nullptr) shell_->OnLoadWorld();
  if (gameTimerHandle_ != nullptr) {
    gameTimerHandle_->ResetTotal();
    gameTimerHandle_->ResetFrame();
  }
  gameTimer_.Init(stampMs);
  worldName_ = MakeServerWorldName(name);
  // A second load without an unload between them keeps one simulation, not two.
  DestroySimulation();
  simulation_ = CPhysicsSystem::Get().CreateSimulation();
  if (simulation_ != nullptr) simulation_->sideTag = kServerSimulationTag;
  PurgeUnusedModelsAndResources();
  loaded_ = true;
  return 0;
}

int32_t CZTServer::RunWorld() {
  if (!loaded_) return kServerNoWorldToRun;
  paused_ = false;
  if (shell_ != nullptr) shell_->OnWorldRunning();
  EndOfFrame();
  return 0;
}

int32_t CZTServer::UnloadWorld() {
  if (!loaded_) return kServerNothingLoaded;
  if (shell_ != nullptr) shell_->OnUnloadWorld();
  if (mainWorld_ != nullptr) objectMgr_->ReleaseWorld(mainWorld_);
  mainWorld_ = nullptr;
  runtime_->ResetAllPhases();
  // The first update queues the world's objects, the second removes them and the world, so the
  // world is gone when unloading returns (a paused server runs no object-manager update).
  objectMgr_->Update();
  objectMgr_->Update();
  DestroySimulation();
  PurgeUnusedModelsAndResources();
  paused_ = true;
  loaded_ = false;
  CreateMainWorld();
  return 0;
}

void CZTServer::DestroySimulation() {
  CPhysicsSystem::Get().DestroySimulation(simulation_);
  simulation_ = nullptr;
}

void CZTServer::SetTotalRate(uint32_t bitsPerSecond) {
  if (bitsPerSecond != totalRate_) reallocateRates_ = true;
  totalRate_ = bitsPerSecond;
  runtime_->SetTotalRate(bitsPerSecond);
}

}  // namespace qv
