// One game per user session: the first start takes a lock and listens for "raise" requests; a
// second start finds the lock taken, asks the first to bring its window to the front and ends
// with exit code 0. Starts under a controlling tool ("RunningUnderToolControl") skip the guard
// entirely, so tool-controlled instances run side by side.
//
// Contract
// - The program entry, on the main thread:
//     ToolControl tool = ParseToolControl(args->GetValue("RunningUnderToolControl"));
//     CSingleInstanceGuard guard;              // lives until the program returns
//     if (!tool.present && guard.Acquire() == SingleInstanceResult::kAnotherInstance) return 0;
//   then, once the game window exists, SetRaiseHandler (restore the window when minimised and
//   raise it), and calls Poll() once per main-loop turn. Every member of CSingleInstanceGuard is
//   main-thread only; there is no listener thread, so the raise handler always runs on the main
//   thread inside Poll().
// - The lock is an flock on "{7C3A91E0-5B2D-4F86-A1C4-39E8D0B6F215}.lock" in the runtime folder:
//   $XDG_RUNTIME_DIR, else a private per-user folder "quorvane" in the user's state folder
//   ($XDG_STATE_HOME, else ~/.local/state; created 0700), and only for a user without a usable
//   home "/tmp/quorvane-<uid>" (created 0700). A folder of a fixed name in the shared /tmp could
//   be made first by another user, which would leave every start unguarded. The kernel drops the
//   lock when the process ends in any way, so a crash leaves no stale lock.
// - The first instance listens on "{...}.sock" beside the lock (a non-blocking sequenced-packet
//   Unix socket). A request counts only when it comes from the same user (peer credentials) and
//   is exactly the 5 bytes "raise"; anything else is dropped. Poll() never blocks: a peer that
//   connects and stays silent is dropped after kRequestTimeoutMs, and at most kMaxPendingPeers
//   silent peers are kept waiting.
// - When the runtime folder, the lock file or the socket cannot be set up, Acquire answers
//   kUnguarded (with a reason in GetError()) and the program runs on without a guard.
// - ParseToolControl may be called from any thread.
#pragma once

#include <cstdint>

namespace qv {

// The two numbers of the "RunningUnderToolControl" switch, read like "%d %d" from the argument
// that follows the switch. Absent switch: present = false, 0 0. Switch without a value (or a
// value without digits): 0 0. "1" gives 1 0. Numbers beyond 32 bits clamp to INT32_MIN..MAX.
struct ToolControl {
  bool present = false;
  int32_t first = 0;  // not 0: the window is never shown
  int32_t second = 0;
};

// `commandLineValue`: ICommandLineArgs::GetValue("RunningUnderToolControl") (null when absent).
ToolControl ParseToolControl(const char* commandLineValue);

enum class SingleInstanceResult {
  kFirstInstance,    // lock held; raise requests are served through Poll()
  kAnotherInstance,  // another instance holds the lock; it was asked to raise; exit with 0
  kUnguarded,        // no lock could be set up (see GetError); run on without a guard
};

class CSingleInstanceGuard {
 public:
  using RaiseHandler = void (*)(void* context);

  static constexpr const char* kLockFileName = "{7C3A91E0-5B2D-4F86-A1C4-39E8D0B6F215}.lock";
  static constexpr const char* kSocketFileName = "{7C3A91E0-5B2D-4F86-A1C4-39E8D0B6F215}.sock";
  static constexpr uint32_t kRequestTimeoutMs = 2000;
  static constexpr int kMaxPendingPeers = 8;

  CSingleInstanceGuard();
  // Stops listening (removes the socket file) and releases the lock. The lock file stays:
  // removing it would let a third start lock a fresh file while a second still holds the old.
  ~CSingleInstanceGuard();
  CSingleInstanceGuard(const CSingleInstanceGuard&) = delete;
  CSingleInstanceGuard& operator=(const CSingleInstanceGuard&) = delete;

  // Takes the lock or asks its holder to raise. `runtimeFolder`: null for the default folder
  // (see above); tests pass a folder of their own. The folder must be a directory owned by this
  // user that no one else may access. Called once.
  SingleInstanceResult Acquire(const char* runtimeFolder = nullptr);

  // The function Poll() calls for each accepted raise request (null: requests are dropped).
  void SetRaiseHandler(RaiseHandler handler, void* context);

  // Serves waiting raise requests without blocking. Several requests in one turn raise the
  // window once: returns 1 when the raise handler ran, else 0.
  int Poll();

  // After kAnotherInstance: true when the "raise" request reached the other instance's socket.
  bool RaiseSent() const { return raiseSent_; }
  // After kUnguarded: why ("" otherwise).
  const char* GetError() const { return error_; }

 private:
  struct PendingPeer {
    int fd = -1;
    uint32_t deadline = 0;
  };

  bool Fail(const char* what, int errnoValue);
  bool StartListening();
  void SendRaise();
  void AcceptPeers();
  // Reads the peer's request if one is there; true when the peer is finished with (closed).
  bool ServePeer(int fd, int& raises);

  int lockFd_ = -1;
  int listenFd_ = -1;
  bool raiseSent_ = false;
  RaiseHandler handler_ = nullptr;
  void* handlerContext_ = nullptr;
  PendingPeer pending_[kMaxPendingPeers];
  char folder_[256] = {};
  char socketPath_[108] = {};  // sun_path size
  char error_[320] = {};
};

}  // namespace qv
