// RemoteConnection: one engine process's connection to the daemon. Connect sends the hello and
// waits for the welcome; Call sends one request and waits for its answer, keeping the items that
// arrive meanwhile; Poll takes what has arrived without waiting.
//
// Contract
// - Calls from several threads take turns (one request on the wire at a time). The `read` of a
//   Call runs with the connection held, so what it registers is in place before a later
//   TakeItems can hand out the items that follow the answer.
// - Any failure (the daemon gone, an error message, a malformed answer, no answer within
//   kCallTimeoutMs) breaks the connection for good: Broken() is true and every later Call answers
//   false at once.
// - Call answers false also when the daemon's client lacks the interface (nothing is read).
//
// Threads: any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/online/local/daemon/protocol/DaemonTokenFile.h"
#include "engine/online/local/daemon/protocol/DaemonWire.h"

namespace qv {

inline constexpr int kCallTimeoutMs = 10000;

class RemoteConnection {
 public:
  RemoteConnection() = default;
  ~RemoteConnection();
  RemoteConnection(const RemoteConnection&) = delete;
  RemoteConnection& operator=(const RemoteConnection&) = delete;

  // Connects to 127.0.0.1:token.port and signs in; the user's id and the application's id on
  // success, else a clear error.
  bool Connect(const DaemonToken& token, const std::string& persona, OnlineId wanted, std::string& error);
  void Close();

  OnlineId User() const { return user_; }
  uint32_t AppId() const { return appId_; }
  bool Broken() const { return broken_.load(std::memory_order_acquire); }
  // Why the connection broke (empty while it works).
  std::string BrokenReason() const;

  bool Call(DaemonMessage type, const std::function<void(DaemonWriter&)>& args,
            const std::function<void(DaemonReader&)>& read);

  // Reads what has arrived (without waiting) and moves the items received so far to `out`.
  void TakeItems(std::vector<UniverseItem>& out);

 private:
  bool SendAll(const std::vector<uint8_t>& bytes);
  // Reads until a frame is complete (waiting at most `timeoutMs`; 0: no wait). False on failure
  // or when none is complete in time (`timedOut`).
  bool NextFrame(std::vector<uint8_t>& body, int timeoutMs, bool& timedOut);
  // Handles an item or error frame; false when `body` is neither.
  bool HandleAside(const std::vector<uint8_t>& body);
  void Break(const std::string& why);

  mutable std::mutex mutex_;
  int fd_ = -1;
  DaemonFrameAssembler frames_;
  std::vector<uint8_t> body_;
  std::vector<UniverseItem> items_;
  uint32_t sequence_ = 0;
  OnlineId user_;
  uint32_t appId_ = 0;
  std::atomic<bool> broken_{true};
  std::string brokenReason_ = "not connected";
};

}  // namespace qv
