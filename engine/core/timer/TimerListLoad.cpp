#include <algorithm>
#include <cstdint>

#include "engine/core/memory/ExactArray.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/timer/TimerBytes.h"
#include "engine/core/timer/TimerList.h"

namespace qv {
namespace {

struct IdEntry {
  int32_t id;
  CEngineTimer* timer;
};

// The most records the rest of the stream can hold.
uint32_t MaxLoadCount(IStreamIn& in) {
  const uint64_t size = in.Size();
  const uint64_t position = in.Tell();
  if (size == 0 || size == UINT64_MAX || position > size) return CTimerList::kMaxLoadCountUnknownSize;
  const uint64_t fit = (size - position) / CEngineTimer::kSavedSize;
  return fit < UINT32_MAX ? static_cast<uint32_t>(fit) : UINT32_MAX;
}

CEngineTimer* FindInIndex(const ExactArray<IdEntry>& index, int32_t id) {
  const IdEntry* end = index.end();
  const IdEntry* at = std::lower_bound(index.begin(), end, id,
                                       [](const IdEntry& entry, int32_t key) { return entry.id < key; });
  return at != end && at->id == id ? at->timer : nullptr;
}

// Timers in and below `root`, which no loop reaches.
uint32_t CountSubtree(CEngineTimer& root) {
  uint32_t count = 1;
  CEngineTimer* timer = &root;
  for (;;) {
    if (CEngineTimer* child = timer->Children().First()) {
      ++count;
      timer = child;
      continue;
    }
    for (;;) {
      if (timer == &root) return count;
      if (CEngineTimer* next = timer->ParentRing()->Next(*timer)) {
        ++count;
        timer = next;
        break;
      }
      timer = timer->Parent();
    }
  }
}

// Each timer has at most one parent here, so a loop is exactly a set of timers that no parentless
// timer reaches.
bool IsForest(const CTimerList& list, uint32_t count) {
  uint32_t reached = 0;
  for (CEngineTimer* timer = list.First(); timer != nullptr; timer = list.Next(*timer)) {
    if (!timer->IsAttached()) reached += CountSubtree(*timer);
  }
  return reached == count;
}

// Timers read so far, given back (detached first, so a loop is broken) unless committed.
struct FreshTimers {
  CTimerList list;
  ~FreshTimers() { list.Destroy(); }
};

}  // namespace

bool CTimerList::Load(IStreamIn& in) {
  uint32_t count = 0;
  if (!timer_bytes::ReadU32(in, count)) return false;
  if (count > MaxLoadCount(in)) return false;

  FreshTimers fresh;
  for (uint32_t i = 0; i < count; ++i) {
    CEngineTimer* timer = fresh.list.CreateTimer();
    if (timer == nullptr || !timer->Load(in)) return false;
  }

  ExactArray<IdEntry> index;
  if (!index.Resize(count)) return false;
  size_t slot = 0;
  for (CEngineTimer& timer : fresh.list.timers_) index[slot++] = IdEntry{timer.GetId(), &timer};
  std::sort(index.begin(), index.end(), [](const IdEntry& a, const IdEntry& b) { return a.id < b.id; });
  for (size_t i = 1; i < index.Count(); ++i) {
    if (index[i].id == index[i - 1].id) return false;
  }

  for (CEngineTimer& parent : fresh.list.timers_) {
    uint32_t childCount = 0;
    if (!timer_bytes::ReadU32(in, childCount)) return false;
    for (uint32_t i = 0; i < childCount; ++i) {
      uint32_t id = 0;
      if (!timer_bytes::ReadU32(in, id)) return false;
      CEngineTimer* child =
          static_cast<int32_t>(id) == -1 ? nullptr : FindInIndex(index, static_cast<int32_t>(id));
      if (child == nullptr || child == &parent || child->IsAttached()) return false;
      // Appended, so the children keep their saved order through save and load.
      child->LinkUnchecked(parent.Children(), false);
    }
  }
  if (!IsForest(fresh.list, count)) return false;

  ReleaseAll();
  for (CEngineTimer& survivor : timers_) survivor.SetId(-1);
  for (CEngineTimer& timer : fresh.list.timers_) timers_.PushBack(timer);
  return true;
}

bool CTimerList::LoadTopLevelIds(IStreamIn& in, CTimerRing& ring) {
  if (ring.Owner() != nullptr) return false;
  uint32_t count = 0;
  if (!timer_bytes::ReadU32(in, count) || count > Count()) return false;

  ExactArray<IdEntry> index;
  if (!index.Resize(Count())) return false;
  size_t slot = 0;
  for (CEngineTimer& timer : timers_) index[slot++] = IdEntry{timer.GetId(), &timer};
  std::sort(index.begin(), index.end(), [](const IdEntry& a, const IdEntry& b) { return a.id < b.id; });

  ExactArray<CEngineTimer*> named;
  if (!named.Resize(count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t id = 0;
    if (!timer_bytes::ReadU32(in, id)) return false;
    // -1 is the id of a timer kept from before a load, never one the save numbered.
    CEngineTimer* timer = static_cast<int32_t>(id) == -1 ? nullptr : FindInIndex(index, static_cast<int32_t>(id));
    if (timer == nullptr || timer->IsAttached()) return false;
    named[i] = timer;
  }
  ExactArray<CEngineTimer*> sorted;
  if (!sorted.Resize(count)) return false;
  std::copy(named.begin(), named.end(), sorted.begin());
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return false;

  // Appended, so they keep their saved order; a ring without an owner cannot close a loop.
  for (CEngineTimer* timer : named) timer->LinkUnchecked(ring, false);
  return true;
}

}  // namespace qv
