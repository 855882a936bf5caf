/*
 * Keeps timers in a fixed-size pool and ties their lifetime to a reference count: Create takes
 * storage, and the Release that reaches zero destroys the timer and returns it. A timer can sit in
 * its parent's ring and in the list behind ListLink at once, and the destructor leaves both.
 * Linking goes through LinkInto, which checks for cycles, or LinkUnchecked, which leaves that to
 * its caller. Save and Load move the timer's own values, without its links.
 */
#include "engine/core/timer/Timer.h"

#include <cmath>
#include <new>

#include "engine/core/memory/FixedPool.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/timer/TimerBytes.h"

namespace qv {
namespace {

constexpr size_t kTimersPerChunk = 8;

// Never destroyed: a timer held by a static object may be released after other statics are gone.
CFixedPool& TimerPool() {
  static CFixedPool* pool = new CFixedPool(sizeof(CEngineTimer), kTimersPerChunk);
  return *pool;
}

uint32_t s_liveTimers = 0;

// The pool exists from start-up on.
[[maybe_unused]] const bool s_timerPoolReady = (TimerPool(), true);

}  // namespace

// ---- CTimerRing ----

uint32_t CTimerRing::Count() const {
  uint32_t n = 0;
  for (const RingLink* link = head_.Next(); link != &head_; link = link->Next()) ++n;
  return n;
}

void CTimerRing::DetachAll() {
  while (CEngineTimer* timer = First()) timer->Detach();
}

// ---- CEngineTimer ----

CEngineTimer* CEngineTimer::Create() {
  void* storage = TimerPool().Alloc();
  if (storage == nullptr) return nullptr;
  ++s_liveTimers;
  return new (storage) CEngineTimer();
}

uint32_t CEngineTimer::LiveCount() { return s_liveTimers; }

CEngineTimer::~CEngineTimer() {
  Detach();
  // Children are cut loose, not released: they live on through their own references, and none
  // keeps a ring_ pointing into this timer.
  children_.DetachAll();
  ListLink().Unlink();
}

uint32_t CEngineTimer::AddRef() { return ++refCount_; }

uint32_t CEngineTimer::Release() {
  const uint32_t count = --refCount_;
  if (count == 0) {
    this->~CEngineTimer();
    // The object has ended, so what follows uses only its address, the static counter and the
    // local count.
    TimerPool().Free(this);
    --s_liveTimers;
  }
  return count;
}

void CEngineTimer::SetScale(uint32_t numerator, uint32_t denominator) {
  // Each term is capped on its own, so an oversized pair can change the ratio: 131070/65535
  // becomes 1/1.
  numerator_ = numerator > kMaxScaleTerm ? kMaxScaleTerm : numerator;
  if (denominator == 0) denominator = 1;
  denominator_ = denominator > kMaxScaleTerm ? kMaxScaleTerm : denominator;
}

void CEngineTimer::SetFrameLimits(uint32_t a, uint32_t b) {
  minFrameMs_ = a < b ? a : b;
  maxFrameMs_ = a < b ? b : a;
}

void CEngineTimer::ResetFrame() {
  frameMs_ = 0;
  frameSeconds_ = 0.0f;
}

void CEngineTimer::ResetTotal() {
  totalMs_ = 0;
  totalSeconds_ = 0.0;
}

bool CEngineTimer::AddChild(CEngineTimer& child) { return child.LinkInto(children_, true); }

void CEngineTimer::Detach() {
  ParentLink().Unlink();
  ring_ = nullptr;
}

bool CEngineTimer::LinkInto(CTimerRing& ring, bool atFront) {
  // The walk starts at the ring's owner itself, so a timer is refused as its own child as well as
  // under a descendant. A refusal leaves the present link untouched.
  for (const CEngineTimer* above = ring.Owner(); above != nullptr; above = above->Parent()) {
    if (above == this) return false;
  }
  LinkUnchecked(ring, atFront);
  return true;
}

void CEngineTimer::LinkUnchecked(CTimerRing& ring, bool atFront) {
  // head_ is the ring's sentinel: the place after it is the front, the place before it the back.
  if (atFront) {
    ParentLink().LinkAfter(ring.head_);
  } else {
    ParentLink().LinkBefore(ring.head_);
  }
  ring_ = &ring;
}

// ---- Saving ----

bool CEngineTimer::Save(IStreamOut& out) const {
  using namespace timer_bytes;
  uint8_t record[kSavedSize];
  PutU32(record + 0, static_cast<uint32_t>(id_));
  PutU32(record + 4, frameMs_);
  PutF32(record + 8, frameSeconds_);
  PutU32(record + 12, totalMs_);
  PutF64(record + 16, totalSeconds_);
  PutF64(record + 24, fraction_);
  PutU32(record + 32, numerator_);
  PutU32(record + 36, denominator_);
  PutU32(record + 40, minFrameMs_);
  PutU32(record + 44, maxFrameMs_);
  record[48] = paused_;
  return out.Write(record, sizeof record) == 0;
}

bool CEngineTimer::Load(IStreamIn& in) {
  using namespace timer_bytes;
  uint8_t record[kSavedSize];
  if (in.Read(record, sizeof record) != 0) return false;
  const float frameSeconds = GetF32(record + 8);
  const double totalSeconds = GetF64(record + 16);
  const double fraction = GetF64(record + 24);
  const uint32_t numerator = GetU32(record + 32);
  const uint32_t denominator = GetU32(record + 36);
  // Everything that can fail is tested before the first member changes, so a refused record leaves
  // the timer as it was. The scale test accepts just what SetScale can store.
  if (!std::isfinite(frameSeconds) || !std::isfinite(totalSeconds) || !std::isfinite(fraction)) return false;
  if (numerator > kMaxScaleTerm || denominator == 0 || denominator > kMaxScaleTerm) return false;
  id_ = static_cast<int32_t>(GetU32(record + 0));
  frameMs_ = GetU32(record + 4);
  frameSeconds_ = frameSeconds;
  totalMs_ = GetU32(record + 12);
  totalSeconds_ = totalSeconds;
  fraction_ = fraction;
  numerator_ = numerator;
  denominator_ = denominator;
  minFrameMs_ = GetU32(record + 40);
  maxFrameMs_ = GetU32(record + 44);
  paused_ = record[48];
  return true;
}

// ---- EngineTimerRef ----

void EngineTimerRef::Assign(CEngineTimer* timer) {
  // The new reference is taken before the old one is dropped; assigning the timer already held
  // would otherwise destroy it when this is its sole reference.
  if (timer != nullptr) timer->AddRef();
  CEngineTimer* old = timer_;
  timer_ = timer;
  if (old != nullptr) old->Release();
}

}  // namespace qv
