/*
 * Keeps one side's timers in creation order and runs whole-list work over them: frame resets,
 * teardown and saving. List membership is separate from the parent rings, so a timer can be listed
 * yet hang nowhere. Saving numbers the list first, and the child and top-level id lists then refer
 * to timers by those numbers.
 */
#include "engine/core/timer/TimerList.h"

#include <algorithm>

#include "engine/core/memory/ExactArray.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/timer/TimerBytes.h"

namespace qv {

CEngineTimer* CTimerList::CreateTimer() {
  CEngineTimer* timer = CEngineTimer::Create();
  if (timer != nullptr) timers_.PushBack(*timer);
  return timer;
}

// Linking at the front means the timer linked last is updated first.
bool CTimerList::Link(CTimerRing& ring, CEngineTimer& timer) { return timer.LinkInto(ring, true); }

void CTimerList::Update(CTimerRing& ring, double elapsedMs) {
  for (CEngineTimer* timer = ring.First(); timer != nullptr; timer = ring.Next(*timer)) {
    timer->Update(elapsedMs);
  }
}

void CTimerList::ResetFrames() {
  for (CEngineTimer& timer : timers_) timer.ResetFrame();
}

void CTimerList::UnlinkAll() { timers_.UnlinkAll(); }

void CTimerList::DetachAll() {
  for (CEngineTimer& timer : timers_) timer.Detach();
}

void CTimerList::ReleaseAll() {
  // The iterator has read the next timer before a release can take the current one out.
  for (CEngineTimer& timer : timers_) timer.Release();
}

// Detaching first leaves timers that outlive the release in no parent ring; unlinking comes last
// to drop those survivors, as a timer whose count reached zero has already left the list.
void CTimerList::Destroy() {
  DetachAll();
  ReleaseAll();
  UnlinkAll();
}

CEngineTimer* CTimerList::FindById(int32_t id) const {
  // New timers carry -1 until they are numbered, so a search for it would match an arbitrary one.
  if (id == -1) return nullptr;
  for (CEngineTimer& timer : timers_) {
    if (timer.GetId() == id) return &timer;
  }
  return nullptr;
}

bool CTimerList::Save(IStreamOut& out) {
  int32_t next = 0;
  // Numbering finishes before anything is written, because a child may come later in the list than
  // its parent; the final `next` is also the count.
  for (CEngineTimer& timer : timers_) timer.SetId(next++);
  if (!timer_bytes::WriteU32(out, static_cast<uint32_t>(next))) return false;
  for (const CEngineTimer& timer : timers_) {
    if (!timer.Save(out)) return false;
  }
  for (const CEngineTimer& timer : timers_) {
    if (!SaveIds(out, timer.Children())) return false;
  }
  return true;
}

bool CTimerList::SaveIds(IStreamOut& out, const CTimerRing& ring) {
  if (!timer_bytes::WriteU32(out, ring.Count())) return false;
  for (const CEngineTimer* timer = ring.First(); timer != nullptr; timer = ring.Next(*timer)) {
    if (!WriteTimerId(out, timer)) return false;
  }
  return true;
}

bool CTimerList::SaveTopLevelIds(IStreamOut& out, const CTimerRing& ring) const {
  ExactArray<const CEngineTimer*> mine;
  if (!mine.Resize(Count())) return false;
  size_t slot = 0;
  for (const CEngineTimer& timer : timers_) mine[slot++] = &timer;
  // Sorted by address so that each membership test is a binary search instead of a walk through
  // the list.
  std::sort(mine.begin(), mine.end());
  const auto isMine = [&mine](const CEngineTimer* timer) { return std::binary_search(mine.begin(), mine.end(), timer); };
  uint32_t count = 0;
  // The count precedes the ids in the stream, so the ring is walked twice: with 5 timers in it and
  // 2 from another list, 3 is written, then 3 ids.
  for (const CEngineTimer* timer = ring.First(); timer != nullptr; timer = ring.Next(*timer)) count += isMine(timer);
  if (!timer_bytes::WriteU32(out, count)) return false;
  for (const CEngineTimer* timer = ring.First(); timer != nullptr; timer = ring.Next(*timer)) {
    if (isMine(timer) && !WriteTimerId(out, timer)) return false;
  }
  return true;
}

bool WriteTimerId(IStreamOut& out, const CEngineTimer* timer) {
  const uint32_t id = timer != nullptr ? static_cast<uint32_t>(timer->GetId()) : 0xffffffffu;
  return timer_bytes::WriteU32(out, id);
}

}  // namespace qv
