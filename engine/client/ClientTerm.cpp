/*
 * Shuts the engine client down once, in dependency order: the main world and its classes go while
 * the shell and game module still exist, then the module is unloaded, then input, sound, network,
 * video, physics and storage close. Replication and the world's members go near the end, so the
 * object manager can still be updated after the replication is deleted.
 */
#include "engine/client/ClientWorld.h"
#include "engine/client/EngineClient.h"
#include "engine/core/timer/TimerInterface.h"
#include "engine/input/actions/InputFace.h"
#include "engine/world/side/SideServices.h"

namespace qv {

void CZTClient::Terminate() {
  if (terminated_) return;
  // Set before any teardown, so a call made from within it returns at once.
  terminated_ = true;
  ClientServices& s = services_;

  Reset();
  // The server's shell belongs to the game module, which goes below.
  DestroyLocalServer();
  if (shell_ != nullptr) shell_->OnPreTerm();

  s.world->ReleaseMainWorld();
  s.world->UpdateObjectManager();
  s.replication->ApplyPending();
  s.world->UpdateObjectManager();
  s.world->FreeQuadTree();
  s.resources->FreeUnusedObjectResources();
  s.world->DestroyClasses();
  if (shell_ != nullptr) shell_->OnEngineTerm();
  s.world->UpdateObjectManager();

  module_->DestroyClientShell();
  // Cleared here and in the side services before Unload, so neither keeps a pointer to the
  // destroyed shell.
  shell_ = nullptr;
  SetClientSideShell(nullptr);
  module_->Unload();

  s.online->StopRequestObject();
  s.online->ClearOffers();
  s.input->Term();
  s.sound->Term();

  s.net->Shutdown();

  s.resources->PurgeUnusedModels();
  s.resources->StopAcceptingRequests();
  s.resources->PurgeUnused();
  s.resources->UnregisterResourceTypes();

  if (s.video != nullptr) s.video->ShutdownVideo();
  s.ui->Destroy();

  s.resources->RemoveLoaders();
  s.resources->Shutdown();
  s.bundles->ReleasePending();
  if (simulation_ != nullptr) {
    s.physics->DestroySimulation(simulation_);
    simulation_ = nullptr;
  }
  s.physics->Term();
  s.archives->UnmountAll();
  s.storage->Shutdown();
  s.animation->Term();

  GetClientTimerInterface().UnbindSide();
  if (gameTimerHandle_ != nullptr) {
    // The world holds its timer as a raw pointer, so it is cleared before the handle is released;
    // its GetMoveTime then returns 0.
    if (CClientWorld* world = s.world->AsClientWorld()) world->SetFrameTimer(nullptr);
    gameTimerHandle_->Release();
    gameTimerHandle_ = nullptr;
  }
  timerList_.DetachAll();
  s.replication->Delete();
  s.world->UpdateObjectManager();
  // Deleting the replication gave back the bundles it held for the server; what closing them
  // unloaded is finished here, so no loaded resource outlives the client.
  s.bundles->ReleasePending();
  s.resources->Shutdown();
  s.resources->FreeUnusedObjectResources();
  s.world->ClearMovedObjects();
  s.world->FreeMembers();
  appActive_ = false;
}

}  // namespace qv
