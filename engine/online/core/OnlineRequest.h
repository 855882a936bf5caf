// OnlineRequest: one queued online operation. The facade builds it on the caller's thread and
// queues it with COnlineService::EnqueueRequest; the worker thread "OnlineService" takes it and
// calls Execute with the provider; COnlineService::FinishRequest destroys it when the provider
// reports the operation over (or the 60 s watchdog ends it). A request copies everything it needs,
// so the caller's buffers may die as soon as the queueing call returns.
//
// Threads: built on the caller's thread, executed on the worker, destroyed by whichever thread
// finishes it. Execute touches no state of its own after the provider call that may finish it.
#pragma once

#include <cstdint>

#include "engine/core/ref/ObjectRef.h"

namespace qv {

class IOnlineProvider;

// Request kinds; only kind 7 (background) changes the core's queue order.
enum OnlineRequestKind : uint32_t {
  kOnlineRequestOrdinary = 0,
  kOnlineRequestSearch = 1,
  kOnlineRequestTicket = 2,
  kOnlineRequestKind3 = 3,
  kOnlineRequestLeaderboard = 4,
  kOnlineRequestContentChanged = 6,
  kOnlineRequestBackground = 7,
  kOnlineRequestOffers = 8,
  kOnlineRequestInstalledContent = 9,
  kOnlineRequestKind11 = 11,
  kOnlineRequestKind13 = 13,
};

class OnlineRequest {
 public:
  explicit OnlineRequest(uint32_t kind) : kind_(kind) {}
  // Unlinks the request from its list.
  virtual ~OnlineRequest() { link.Unlink(); }
  OnlineRequest(const OnlineRequest&) = delete;
  OnlineRequest& operator=(const OnlineRequest&) = delete;

  // Calls the provider operation of the request; the answer is not used by the core.
  virtual bool Execute(IOnlineProvider& provider) = 0;
  // Every request of this engine answers the empty text.
  virtual const char* GetName() const { return ""; }

  uint32_t GetKind() const { return kind_; }
  // Milliseconds since program start when the worker took the request; 0 before.
  uint32_t GetStartTime() const { return startTime_; }
  // Set by the core when the request is queued: its list and a sequence number (never 0).
  uint8_t GetList() const { return list_; }
  uint32_t GetSequence() const { return sequence_; }

  RefRingLink link;  // membership in one of the core's pending lists

 private:
  friend class COnlineService;
  uint32_t kind_;
  uint32_t startTime_ = 0;
  uint32_t sequence_ = 0;
  uint8_t list_ = 0;
};

}  // namespace qv
