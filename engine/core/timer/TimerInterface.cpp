/*
 * Turns calls on raw timer pointers into operations on CEngineTimer, checking for null first and
 * answering with result codes or a pointer. Creation, top-level attachment and the main timer
 * depend on what the side has bound, while the other timer operations work on the timer passed in.
 * Object timers go through one access function shared by both sides, which has to be set before
 * they can be reached. Timers handed out carry a reference that the caller must release.
 */
#include "engine/core/timer/TimerInterface.h"

#include "engine/core/timer/GameTimer.h"
#include "engine/core/timer/TimerList.h"

namespace qv {
namespace {

// Initialised at compile time, so an access set by some other file's start-up initialiser cannot
// be overwritten later.
constinit ObjectTimerAccessFn s_objectTimerAccess = nullptr;

}  // namespace

void SetObjectTimerAccess(ObjectTimerAccessFn access) { s_objectTimerAccess = access; }

CEngineTimer* CZTTimer::CreateTimer() { return list_ != nullptr ? list_->CreateTimer() : nullptr; }

int CZTTimer::AddRefTimer(CEngineTimer* timer) {
  if (timer == nullptr) return kTimerNullArgument;
  timer->AddRef();
  return kTimerOk;
}

// When this drops the last reference the timer goes back to the pool, so the caller's pointer must
// not be used afterwards, even though the result is kTimerOk.
int CZTTimer::ReleaseTimer(CEngineTimer* timer) {
  if (timer == nullptr) return kTimerNullArgument;
  timer->Release();
  return kTimerOk;
}

int CZTTimer::AddChildTimer(CEngineTimer* parent, CEngineTimer* child) {
  if (parent == nullptr || child == nullptr) return kTimerNullArgument;
  // AddChild refuses a child that is the parent itself or one of its ancestors; that refusal is
  // the only source of kTimerFailed here.
  return parent->AddChild(*child) ? kTimerOk : kTimerFailed;
}

int CZTTimer::DetachTimer(CEngineTimer* timer) {
  if (timer == nullptr) return kTimerNullArgument;
  timer->Detach();
  return kTimerOk;
}

int CZTTimer::IsAttached(CEngineTimer* timer, bool& attached) {
  // The output is written before the null check decides the result, so the caller reads a defined
  // value on failure too; the getters below do the same.
  attached = timer != nullptr && timer->IsAttached();
  return timer != nullptr ? kTimerOk : kTimerNullArgument;
}

int CZTTimer::AttachTimer(CEngineTimer* timer) {
  if (timer == nullptr) return kTimerNullArgument;
  if (gameTimer_ == nullptr) return kTimerFailed;
  // A top-level ring has no owner, so the link cannot close a loop.
  CTimerList::Link(gameTimer_->TopLevel(), *timer);
  return kTimerOk;
}

CEngineTimer* CZTTimer::GetMainTimer() {
  // The interface holds no reference of its own on the main timer, so whoever bound it must keep
  // it alive until UnbindSide or another SetMainTimer.
  if (mainTimer_ != nullptr) mainTimer_->AddRef();
  return mainTimer_;
}

int CZTTimer::SetObjectTimer(CEngineObject* object, CEngineTimer* timer) {
  if (object == nullptr) return kTimerNullArgument;
  if (s_objectTimerAccess == nullptr) return kTimerFailed;
  EngineTimerRef* slot = s_objectTimerAccess(object);
  if (slot == nullptr) return kTimerFailed;
  // The slot takes its own reference, so the caller still has to release the one it holds; a null
  // timer just drops the old reference.
  slot->Assign(timer);
  return kTimerOk;
}

CEngineTimer* CZTTimer::GetObjectTimer(CEngineObject* object) {
  if (object == nullptr || s_objectTimerAccess == nullptr) return nullptr;
  const EngineTimerRef* slot = s_objectTimerAccess(object);
  CEngineTimer* timer = slot != nullptr ? slot->Get() : nullptr;
  if (timer != nullptr) timer->AddRef();
  return timer;
}

int CZTTimer::SetScale(CEngineTimer* timer, uint32_t numerator, uint32_t denominator) {
  if (timer == nullptr) return kTimerNullArgument;
  timer->SetScale(numerator, denominator);
  return kTimerOk;
}

int CZTTimer::GetScale(CEngineTimer* timer, uint32_t& numerator, uint32_t& denominator) {
  numerator = timer != nullptr ? timer->GetScaleNumerator() : 0;
  // The denominator falls back to 1, not 0, so a caller that divides without checking the result
  // gets 0/1 = 0.
  denominator = timer != nullptr ? timer->GetScaleDenominator() : 1;
  return timer != nullptr ? kTimerOk : kTimerNullArgument;
}

int CZTTimer::SetFrameLimits(CEngineTimer* timer, uint32_t a, uint32_t b) {
  if (timer == nullptr) return kTimerNullArgument;
  timer->SetFrameLimits(a, b);
  return kTimerOk;
}

int CZTTimer::GetFrameLimits(CEngineTimer* timer, uint32_t& minimum, uint32_t& maximum) {
  minimum = timer != nullptr ? timer->GetMinFrameMs() : 0;
  maximum = timer != nullptr ? timer->GetMaxFrameMs() : 0;
  return timer != nullptr ? kTimerOk : kTimerNullArgument;
}

int CZTTimer::GetFrameSeconds(CEngineTimer* timer, float& seconds) {
  seconds = timer != nullptr ? timer->GetFrameSeconds() : 0.0f;
  return timer != nullptr ? kTimerOk : kTimerNullArgument;
}

int CZTTimer::GetFrameMs(CEngineTimer* timer, uint32_t& ms) {
  ms = timer != nullptr ? timer->GetFrameMs() : 0;
  return timer != nullptr ? kTimerOk : kTimerNullArgument;
}

int CZTTimer::GetTotalSeconds(CEngineTimer* timer, double& seconds) {
  seconds = timer != nullptr ? timer->GetTotalSeconds() : 0.0;
  return timer != nullptr ? kTimerOk : kTimerNullArgument;
}

int CZTTimer::GetTotalMs(CEngineTimer* timer, uint32_t& ms) {
  ms = timer != nullptr ? timer->GetTotalMs() : 0;
  return timer != nullptr ? kTimerOk : kTimerNullArgument;
}

int CZTTimer::SetPaused(CEngineTimer* timer, bool paused) {
  if (timer == nullptr) return kTimerNullArgument;
  timer->SetPaused(paused);
  return kTimerOk;
}

int CZTTimer::IsPaused(CEngineTimer* timer, bool& paused) {
  paused = timer != nullptr && timer->IsPaused();
  return timer != nullptr ? kTimerOk : kTimerNullArgument;
}

}  // namespace qv
