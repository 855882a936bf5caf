/*
 * Runs one server tick: network input and client messages first, then the game shell, objects and
 * physics, then the end-of-frame pass that sends changes to the clients. A paused server returns
 * before that pass, while an inactive game that hosts nobody still runs it but skips object
 * updates and physics.
 */
#include "engine/app/gamemodule/ServerShell.h"
#include "engine/model/interface/ModelKeyStrings.h"
#include "engine/physics/world/PhysicsSimulation.h"
#include "engine/server/EngineServer.h"
#include "engine/server/ServerRuntime.h"
#include "engine/server/ServerVars.h"
#include "engine/world/manager/ObjectMgr.h"
#include "engine/world/side/SideServices.h"

namespace qv {

bool CZTServer::Frame(bool active, uint32_t stampMs) {
  if (failed_) return false;
  ++frames_;
  timerList_.ResetFrames();
  netMgr_.Update();
  if (reallocateRates_) {
    reallocateRates_ = false;
    runtime_->ScheduleRateReallocation();
  }
  runtime_->ReallocateRates();
  if (runtime_->DispatchMessages() != 0) return false;

  if (paused_) {
    gameTimer_.Update(stampMs);
    if (shell_ != nullptr) shell_->UpdatePaused();
    runtime_->StepClientPhases();
    return true;
  }

  if (!active && !hosting_) {
    // An inactive local game holds its time: the stamp is taken without advancing it.
    gameTimer_.Init(stampMs);
    runtime_->StepClientPhases();
    if (shell_ != nullptr) shell_->Update();
  } else {
    gameTimer_.Update(stampMs);
    if (shell_ != nullptr) shell_->Update();
    objectMgr_->UpdateObjects(nullptr, &ForwardModelKeyString, gameTimerHandle_, true);
    StepPhysics();
  }
  EndOfFrame();
  netMgr_.Update();
  return true;
}

void CZTServer::StepPhysics() {
  // Without elapsed time there is nothing to integrate, so a 0 ms frame leaves the simulation as
  // it was.
  if (simulation_ == nullptr || gameTimerHandle_ == nullptr || gameTimerHandle_->GetFrameMs() == 0) return;
  const PhysicsStepPlan plan = MakePhysicsStepPlan(ServerPhysicsUpdateRateVar().Get(), PhysicsMaxStepsVar().Get());
  simulation_->Step(gameTimerHandle_->GetFrameSeconds(), plan.fixedStepSeconds, plan.maxSteps);
}

void CZTServer::EndOfFrame() {
  runtime_->StepClientPhases();
  objectMgr_->Update();
  // Must come before the send, so that moves queued in moved_ are marked dirty in time for this
  // frame's updates.
  ReportMovedObjects();
  runtime_->SendAllClientUpdates();
  runtime_->EndPass();
}

void CZTServer::ReportMovedObjects() {
  while (!moved_.empty()) {
    CEngineObject* object = moved_.back();
    // Popped before it is reported, so an entry added during the report is handled by this same
    // loop.
    moved_.pop_back();
    OnObjectChanged(object, kChangeMovedObject);
  }
}

}  // namespace qv
