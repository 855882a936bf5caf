/*
 * Runs one client frame in a fixed order: deferred reset and display switch, resource upkeep,
 * timing and input, networking, then world, replication, animation and sound, with the frame-rate
 * limit near the end. Server messages are dispatched before the world steps, so those steps see
 * this frame's messages.
 */
#include "engine/client/ClientVars.h"
#include "engine/client/EngineClient.h"
#include "engine/input/actions/InputFace.h"

namespace qv {

int CZTClient::Frame() {
  ClientServices& s = services_;

  if (pendingReset_) {
    Reset();
    pendingReset_ = false;
  }
  ApplyFullscreenSwitch();
  const double frameStart = clock_.seconds();

  s.online->ScanContentPackages();
  s.bundles->ReleasePending();
  s.resources->FinalizePending();
  s.resources->FreeUnusedObjectResources();
  s.resources->UpdateObjectResources();

  timerList_.ResetFrames();
  const uint32_t now = clock_.milliseconds();
  // Read before Update stores the new time. The unsigned difference survives wraparound:
  // 0xFFFFFFF0 to 0x10 gives 32 ms.
  const uint32_t elapsedMs = now - gameTimer_.GetLastUpdateMs();
  gameTimer_.Update(now);

  MirrorSoundEnable();
  DispatchKeyEvents();
  if (appActive_) s.input->Update();
  if (inWorld_ && s.serverLink->IsConnected()) s.serverLink->SendRateNotice(rate_);

  s.online->UpdateOffers();
  s.online->UpdateRequestObject();
  s.bundles->Update();

  s.net->UpdateStateMachines();
  s.net->Update("Client: ", static_cast<double>(gameTimer_.GetLastUpdateMs()) / 1000.0);

  if (s.serverLink->HasLocalServer()) {
    const int32_t result = s.serverLink->RunLocalServerFrame();
    // An error ends the frame here, skipping the world steps, the rate limit and the storage
    // update.
    if (result != 0) return ReportError(static_cast<uint32_t>(result) | kFrameErrorBit);
  }
  if (const int32_t result = s.serverLink->DispatchServerMessages(); result != 0) {
    return ReportError(static_cast<uint32_t>(result) | kFrameErrorBit);
  }

  if (shell_ != nullptr) shell_->Update();
  s.world->UpdateObjectManager();
  s.world->ReportMovedObjects();
  s.replication->ApplyPending();
  s.animation->AdvancePlaybacks(elapsedMs);
  s.sound->Update();
  if (s.renderer != nullptr && gameTimerHandle_ != nullptr) {
    s.renderer->SetTime(gameTimerHandle_->GetTotalSeconds());
  }
  LimitFrameRate(ClientMaxFpsVar().Get(), frameStart, clock_);

  s.storage->Update();
  return 0;
}

}  // namespace qv
