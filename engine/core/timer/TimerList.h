// CTimerList: every timer of one engine side, in creation order, for resetting frames, saving
// and loading. See EngineTimer.h for the folder's contract.
#pragma once

#include <cstdint>

#include "engine/core/memory/IntrusiveRing.h"
#include "engine/core/timer/Timer.h"

namespace qv {

class IStreamIn;
class IStreamOut;

class CTimerList {
 public:
  // Counts above this fail a load from a stream that cannot tell its size.
  static constexpr uint32_t kMaxLoadCountUnknownSize = 65536;

  CTimerList() = default;
  // Timers still in the list leave it; they are not released.
  ~CTimerList() = default;
  CTimerList(const CTimerList&) = delete;
  CTimerList& operator=(const CTimerList&) = delete;

  // A new timer (one reference, owned by the caller) appended to the list; null when no memory
  // can be had.
  CEngineTimer* CreateTimer();

  // Moves `timer` out of its parent ring to the front of `ring` (a timer's children or a side's
  // top-level ring). False, and nothing changes, when the timer owns the ring or is above its
  // owner (the tree would close into a loop).
  static bool Link(CTimerRing& ring, CEngineTimer& timer);
  // Updates every timer in `ring`, with the timers below it.
  static void Update(CTimerRing& ring, double elapsedMs);

  // Frame time 0 for every timer of the list.
  void ResetFrames();
  // Every timer leaves the list (timers are not released).
  void UnlinkAll();
  // Every timer of the list leaves its parent ring.
  void DetachAll();
  // Releases one reference of every timer of the list.
  void ReleaseAll();
  // Detaches and releases every timer of the list once; timers that are still referenced leave
  // the list.
  void Destroy();

  bool IsEmpty() const { return timers_.IsEmpty(); }
  uint32_t Count() const { return static_cast<uint32_t>(timers_.Count()); }
  CEngineTimer* First() const { return timers_.First(); }
  CEngineTimer* Next(const CEngineTimer& timer) const { return timers_.Next(timer); }
  // The first timer of the list with this id; null for -1 or when there is none.
  CEngineTimer* FindById(int32_t id) const;

  // Numbers the timers 0, 1, 2... in list order, then writes: u32 count; each timer's 49-byte
  // record; for each timer its children (SaveIds). False when a write fails.
  bool Save(IStreamOut& out);
  // u32 number of timers in `ring`, then each one's u32 id, in ring order.
  static bool SaveIds(IStreamOut& out, const CTimerRing& ring);
  // The same form for the timers of this list that hang in `ring` (a side's top-level timers), in
  // ring order; a timer of another list linked into the ring is left out, as its id means nothing
  // here. Call right after Save, which numbers the list.
  bool SaveTopLevelIds(IStreamOut& out, const CTimerRing& ring) const;

  // Reads what Save wrote. The whole save is read into new timers first; only when it is sound
  // does every timer of the list give up one reference (those still referenced elsewhere stay,
  // their ids reset to -1) and the new timers join the list, each with one reference held by the
  // list's owner, their ids as read and their children in saved order. The list is untouched and
  // nothing leaks when the load fails, which happens on: a failed read (truncated stream); a
  // count above the bytes left / 49 (or above kMaxLoadCountUnknownSize for a stream that answers
  // Size() with 0, all ones, or below its position); a record CEngineTimer::Load refuses; two
  // records with one id; a child id that is -1 or names no record; a timer listed as a child
  // twice or under two parents, or as its own ancestor.
  bool Load(IStreamIn& in);
  // Reads what SaveTopLevelIds wrote and links the timers named into `ring`, a ring without an
  // owner, in saved order. Every id must name a timer of this list that hangs nowhere yet (so no
  // timer is named twice and a child never is); timers not named keep hanging where they were, or
  // nowhere. False, and nothing linked, when a read fails, the ring has an owner, the count
  // exceeds the list's timers, or an id breaks that rule.
  bool LoadTopLevelIds(IStreamIn& in, CTimerRing& ring);

 private:
  IntrusiveList<CEngineTimer, TimerListTag> timers_;
};

// A single timer reference: its u32 id, or 0xffffffff for none. False when the write fails.
bool WriteTimerId(IStreamOut& out, const CEngineTimer* timer);

}  // namespace qv
