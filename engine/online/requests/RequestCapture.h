// How a request keeps what it needs from its caller, and the two request templates every queued
// operation is made of: "capture + call" (TProviderCallRequest) and the same with an empty
// result posted when the provider refuses (TReportingRequest).
//
// Contract
// - Captures own their copies; a request's destructor frees them, so a request that is never run
//   (the core goes away first) leaks nothing.
// - Execute reads every value of its own that it needs afterwards before it calls the provider:
//   the provider may finish, and so destroy, the request inside that call.
//
// Threads: captured on the caller's thread, used on the worker thread (one thread at a time).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/string/Strings.h"
#include "engine/net/online/OnlineProvider.h"
#include "engine/online/core/OnlineRequest.h"

namespace qv {

// UTF-16 text in a fixed buffer of N characters: at most N - 1 survive, always terminated; a null
// text becomes empty.
template <size_t N>
class TCapturedText {
 public:
  explicit TCapturedText(const char16_t* text) { WStrCopy(text_, text, N); }
  const char16_t* Get() const { return text_; }

 private:
  char16_t text_[N];
};

// Sizes of the text buffers the queued operations keep.
inline constexpr size_t kCapturedSearchName = 65;
inline constexpr size_t kCapturedLongText = 255;
inline constexpr size_t kCapturedShortText = 18;

// Narrow text (a leaderboard name); null becomes empty.
class CCapturedName {
 public:
  explicit CCapturedName(const char* text) : text_(text != nullptr ? text : "") {}
  const char* Get() const { return text_.c_str(); }

 private:
  std::string text_;
};

// `count` records copied from `records`; a null array keeps nothing (count 0).
template <typename T>
class TCapturedArray {
 public:
  TCapturedArray(const T* records, uint32_t count) {
    if (records != nullptr) items_.assign(records, records + count);
  }
  // Null for an empty copy.
  const T* Get() const { return items_.empty() ? nullptr : items_.data(); }
  uint32_t Count() const { return static_cast<uint32_t>(items_.size()); }

 private:
  std::vector<T> items_;
};

// A byte block copied from its caller.
class CCapturedBytes : public TCapturedArray<uint8_t> {
 public:
  CCapturedBytes(const void* data, uint32_t bytes)
      : TCapturedArray(static_cast<const uint8_t*>(data), bytes) {}
};

// The 1280-byte leaderboard block, copied whole (null gives zeros) with one more zero byte, so
// that the board name at its start is always terminated.
class CCapturedLeaderboardBlock {
 public:
  explicit CCapturedLeaderboardBlock(const uint8_t* block) {
    if (block != nullptr) std::memcpy(bytes_.data(), block, kLeaderboardBlockBytes);
  }
  const char* GetBoardName() const { return reinterpret_cast<const char*>(bytes_.data()); }
  const uint8_t* Get() const { return bytes_.data(); }

 private:
  std::array<uint8_t, kLeaderboardBlockBytes + 1> bytes_{};
};

// A counted session source held for the life of the request.
class CSessionSourceRef {
 public:
  explicit CSessionSourceRef(ISessionSource* source) : source_(source) {
    if (source_ != nullptr) source_->AddRef();
  }
  CSessionSourceRef(CSessionSourceRef&& other) noexcept : source_(std::exchange(other.source_, nullptr)) {}
  CSessionSourceRef& operator=(CSessionSourceRef&&) = delete;
  ~CSessionSourceRef() {
    if (source_ != nullptr) source_->Release();
  }
  ISessionSource* Get() const { return source_; }

 private:
  ISessionSource* source_;
};

// The token of a request, read before the provider call that may destroy it.
inline OnlineRequestToken TokenOf(const OnlineRequest& request) {
  return OnlineRequestToken{request.GetList(), request.GetSequence()};
}

// Capture + call: `call` (IOnlineProvider&) -> bool holds the captures and calls the one provider
// operation of the request; finishing is left to the provider.
template <typename Call>
class TProviderCallRequest final : public OnlineRequest {
 public:
  TProviderCallRequest(uint32_t kind, Call call) : OnlineRequest(kind), call_(std::move(call)) {}
  bool Execute(IOnlineProvider& provider) override { return call_(provider); }

 private:
  Call call_;
};

template <typename Call>
std::unique_ptr<OnlineRequest> MakeProviderCallRequest(uint32_t kind, Call call) {
  return std::make_unique<TProviderCallRequest<Call>>(kind, std::move(call));
}

// Capture + call with a failure path: when the provider answers false, `onFailure` (sink) posts
// the empty result the success path would have posted (or nothing), then the request finishes
// itself and answers false.
template <typename Call, typename OnFailure>
class TReportingRequest final : public OnlineRequest {
 public:
  TReportingRequest(uint32_t kind, IOnlineEventSink& sink, Call call, OnFailure onFailure)
      : OnlineRequest(kind), sink_(sink), call_(std::move(call)), onFailure_(std::move(onFailure)) {}

  bool Execute(IOnlineProvider& provider) override {
    IOnlineEventSink& sink = sink_;
    const OnlineRequestToken token = TokenOf(*this);
    OnFailure onFailure = onFailure_;
    if (call_(provider)) return true;
    // From here on the request may be gone (a provider that finished before refusing).
    onFailure(sink);
    sink.FinishRequest(token);
    return false;
  }

 private:
  IOnlineEventSink& sink_;
  Call call_;
  OnFailure onFailure_;
};

template <typename Call, typename OnFailure>
std::unique_ptr<OnlineRequest> MakeReportingRequest(uint32_t kind, IOnlineEventSink& sink, Call call,
                                                    OnFailure onFailure) {
  return std::make_unique<TReportingRequest<Call, OnFailure>>(kind, sink, std::move(call),
                                                              std::move(onFailure));
}

}  // namespace qv
