/*
 * Issue moves a query through its phases and fixes the result when it ends, GetData answers from
 * that phase, and mutex_ guards the phase and result they share.
 */
#include "kits/device/null/NullQuery.h"

#include <cstring>

namespace devicekit::null {

HResult NullQuery::Issue(uint32_t flags) {
  const bool begin = flags == issue::kBegin;
  if (!(begin || flags == issue::kEnd) || (begin && type_ == QueryType::Event)) return kErrInvalidCall;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (begin) {
      phase_ = Phase::Begun;
    } else {
      phase_ = Phase::Ended;
      // Taken once per end, so repeated GetData calls do not use up further scripted results.
      result_ = type_ == QueryType::Occlusion ? Control().NextOcclusionResult() : 1;
    }
  }
  Control().Log(CallKind::QueryIssue, LogName(), {flags});
  return kOk;
}

HResult NullQuery::GetData(void* data, uint32_t size, uint32_t flags) {
  const bool neverSignals = type_ == QueryType::Event && Control().ReadScript([](const NullScript& s) {
    return s.eventQueriesNeverSignal;
  });
  HResult result = kOk;
  uint32_t value = 0;
  // data and size must be both given or both empty: null with 0 only polls, while a size of 2 is
  // too small for the 4-byte answer.
  if ((data == nullptr) != (size == 0) || (size != 0 && size < GetDataSize()) ||
      (flags & ~kGetDataFlush) != 0) {
    result = kErrInvalidCall;
  } else if (Owner()->Life() != DeviceLife::Ok) {
    result = kErrDeviceLost;
  } else {
    std::lock_guard<std::mutex> guard(mutex_);
    switch (phase_) {
      case Phase::Idle:
        value = type_ == QueryType::Event ? 1 : 0;
        break;
      case Phase::Begun:
        result = kFalse;
        break;
      case Phase::Ended:
        if (neverSignals) {
          result = kFalse;
        } else {
          value = result_;
        }
        break;
    }
  }
  // kFalse and errors leave the caller's buffer untouched.
  if (result == kOk && data != nullptr) std::memcpy(data, &value, 4);
  Control().Log(CallKind::QueryGetData, LogName(), {static_cast<uint32_t>(result)});
  return result;
}

}  // namespace devicekit::null
