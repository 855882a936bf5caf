// CEngineTimer: one node of a side's tree of game-time timers, the ring that holds a timer's
// children (or a side's top-level timers), and the counted reference an object keeps to its timer.
// See EngineTimer.h for the folder's contract.
#pragma once

#include <cstdint>

#include "engine/core/memory/IntrusiveRing.h"

namespace qv {

class IStreamIn;
class IStreamOut;
class CEngineTimer;
class CTimerList;

// Tags of the two rings a timer sits in: its parent ring (a parent's children or a side's
// top-level timers) and its side's list of all timers.
struct TimerParentRingTag;
struct TimerListTag;

// A ring of timers linked through their parent links: the children of one timer (the owner), or
// the top-level timers of a side (no owner). Going away detaches every timer still in it.
class CTimerRing {
 public:
  explicit CTimerRing(CEngineTimer* owner = nullptr) : owner_(owner) {}
  ~CTimerRing() { DetachAll(); }
  CTimerRing(const CTimerRing&) = delete;
  CTimerRing& operator=(const CTimerRing&) = delete;

  // The timer whose children these are; null for a top-level ring.
  CEngineTimer* Owner() const { return owner_; }
  bool IsEmpty() const { return !head_.IsLinked(); }
  inline CEngineTimer* First() const;
  // The timer after `timer` (which is in this ring); null at the end.
  inline CEngineTimer* Next(const CEngineTimer& timer) const;
  uint32_t Count() const;
  // Every timer leaves the ring and is attached to nothing.
  void DetachAll();

 private:
  friend class CEngineTimer;
  inline CEngineTimer* FromLink(RingLink* link) const;

  // Never moves: the timers in the ring point at it.
  mutable RingLink head_;
  CEngineTimer* owner_;
};

class CEngineTimer : public ListNode<TimerParentRingTag>, public ListNode<TimerListTag> {
 public:
  static constexpr uint32_t kMaxScaleTerm = 0xffff;
  // Bytes of one saved timer record.
  static constexpr uint32_t kSavedSize = 49;

  // A timer from the timer pool: one reference, scale 1/1, limits 0..0xffffffff, running, all
  // times 0, id -1, attached to nothing and in no list. Null when no memory can be had.
  static CEngineTimer* Create();
  // Timers created and not yet given back (for leak checks).
  static uint32_t LiveCount();

  // Reference counting; Release at zero detaches the timer, detaches its children, takes it out
  // of its list and gives it back to the pool. Both return the new count.
  uint32_t AddRef();
  uint32_t Release();

  // numerator ≤ 0xffff; denominator 0 becomes 1, and ≤ 0xffff.
  void SetScale(uint32_t numerator, uint32_t denominator);
  // minimum = the smaller of a and b, maximum = the larger.
  void SetFrameLimits(uint32_t a, uint32_t b);
  void SetPaused(bool paused) { paused_ = paused ? 1 : 0; }
  void ResetFrame();  // frame ms and seconds to 0
  void ResetTotal();  // total ms and seconds to 0

  // Moves `child` (out of whatever parent ring it was in) to the front of this timer's children.
  // False, and nothing changes, when `child` is this timer or one of its ancestors: a timer that
  // is its own ancestor would be updated without end.
  bool AddChild(CEngineTimer& child);
  // Leaves its parent ring; the timer keeps its values and stops advancing.
  void Detach();
  // True while the parent link is in a ring (a parent's children or a top-level ring).
  bool IsAttached() const { return ring_ != nullptr; }
  // The timer whose child this is; null when top-level or detached.
  CEngineTimer* Parent() const { return ring_ != nullptr ? ring_->Owner() : nullptr; }
  // The ring the parent link is in; null when detached.
  CTimerRing* ParentRing() const { return ring_; }
  const CTimerRing& Children() const { return children_; }
  CTimerRing& Children() { return children_; }

  // Advances this timer and every timer below it by `elapsedMs` of its parent's time: the scaled
  // time clamped to [minimum, maximum] goes to the children, then this timer's frame and total
  // times follow from the scaled time plus the carried fraction. Works without recursion, so the
  // depth of the tree does not matter.
  void Update(double elapsedMs);

  uint32_t GetRefCount() const { return refCount_; }
  int32_t GetId() const { return id_; }
  void SetId(int32_t id) { id_ = id; }
  uint32_t GetFrameMs() const { return frameMs_; }
  float GetFrameSeconds() const { return frameSeconds_; }
  uint32_t GetTotalMs() const { return totalMs_; }
  double GetTotalSeconds() const { return totalSeconds_; }
  double GetFraction() const { return fraction_; }
  uint32_t GetScaleNumerator() const { return numerator_; }
  uint32_t GetScaleDenominator() const { return denominator_; }
  uint32_t GetMinFrameMs() const { return minFrameMs_; }
  uint32_t GetMaxFrameMs() const { return maxFrameMs_; }
  bool IsPaused() const { return paused_ != 0; }
  uint8_t GetPausedByte() const { return paused_; }

  // The 49-byte record (little-endian): id, frame ms, frame seconds (f32), total ms, total
  // seconds (f64), fraction (f64), numerator, denominator, minimum, maximum, paused (u8).
  bool Save(IStreamOut& out) const;
  // Reads a record written by Save into this timer. False (the timer left as it was) when the
  // read fails or the record holds values no timer can have: a scale term above 0xffff, a
  // denominator of 0, or a time in seconds or a fraction that is not finite.
  bool Load(IStreamIn& in);

 private:
  friend class CTimerRing;
  friend class CTimerList;

  CEngineTimer() = default;
  ~CEngineTimer();
  CEngineTimer(const CEngineTimer&) = delete;
  CEngineTimer& operator=(const CEngineTimer&) = delete;

  ListNode<TimerParentRingTag>& ParentLink() { return *this; }
  ListNode<TimerListTag>& ListLink() { return *this; }
  // Enters `ring` at its front or its end, leaving the ring it was in. False, and nothing
  // changes, when the ring's owner is this timer or lies below it.
  bool LinkInto(CTimerRing& ring, bool atFront);
  // The same without the check, for a loader that checks the whole tree at once.
  void LinkUnchecked(CTimerRing& ring, bool atFront);
  // This timer's own step once its elapsed time is known; stores the time its children get.
  void Step(double elapsedMs);

  CTimerRing* ring_ = nullptr;
  CTimerRing children_{this};
  int32_t id_ = -1;
  uint32_t refCount_ = 1;
  uint32_t frameMs_ = 0;
  float frameSeconds_ = 0.0f;
  uint32_t totalMs_ = 0;
  double totalSeconds_ = 0.0;
  double fraction_ = 0.0;
  uint32_t numerator_ = 1;
  uint32_t denominator_ = 1;
  uint32_t minFrameMs_ = 0;
  uint32_t maxFrameMs_ = 0xffffffffu;
  uint8_t paused_ = 0;
  // The clamped scaled time of the last Step, handed to the children during Update.
  double childElapsedMs_ = 0.0;
};

inline CEngineTimer* CTimerRing::FromLink(RingLink* link) const {
  if (link == &head_) return nullptr;
  return static_cast<CEngineTimer*>(static_cast<ListNode<TimerParentRingTag>*>(link));
}
inline CEngineTimer* CTimerRing::First() const { return FromLink(head_.Next()); }
inline CEngineTimer* CTimerRing::Next(const CEngineTimer& timer) const {
  return FromLink(static_cast<const ListNode<TimerParentRingTag>&>(timer).Next());
}

// A counted reference to a timer (an engine object's own timer).
class EngineTimerRef {
 public:
  EngineTimerRef() = default;
  ~EngineTimerRef() { Assign(nullptr); }
  EngineTimerRef(const EngineTimerRef&) = delete;
  EngineTimerRef& operator=(const EngineTimerRef&) = delete;

  // Takes a reference on `timer` before releasing the old one, so assigning the timer already
  // held is safe.
  void Assign(CEngineTimer* timer);
  CEngineTimer* Get() const { return timer_; }

 private:
  CEngineTimer* timer_ = nullptr;
};

}  // namespace qv
