// Named worker threads (CThread) and events (CEvent), the two primitives every worker of the
// engine is built from: the resource loader, the file decompressor, storage requests, the UDP
// driver, the sound update thread and the others derive from CThread or hold one, and signal each
// other through CEvents.
//
// Contract
// - CThread: Start, Join and IsRunning are called by the thread that owns the object (usually the
//   main thread); IsRunning may also be read from any other thread. The procedure runs on the new
//   thread, which keeps its full name for logs (GetCurrentThreadName) and gives the first 15
//   characters to the operating system. Stacks are at least 256 KB; the priority is ignored.
// - A thread counts as running from Start until Join, even after its procedure has returned; the
//   procedure's result is the exit code, readable after Join. Destroying a CThread that was not
//   joined lets the thread run on, detached.
// - CEvent: Set, Reset, Wait and IsSignalled may be called from any thread at any time;
//   InitAutoReset only before the event is shared. A manual-reset event stays signalled until
//   Reset and releases every waiter; an auto-reset event releases exactly one waiter per Set (a Set
//   on an already signalled event changes nothing), and a successful wait or IsSignalled consumes
//   its signal.
// - Waits use the monotonic clock: changing the wall clock neither shortens nor extends them.
// - GetCurrentThreadName and SetThreadDebugName act on the calling thread only.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace qv {

using ThreadProcedure = int (*)(void* argument);

// Smallest stack a worker thread gets, whatever it asks for.
inline constexpr size_t kMinThreadStackSize = 256 * 1024;

// The operating system keeps at most this many characters of a thread's name.
inline constexpr size_t kOsThreadNameLength = 15;

// Names the calling thread: the full name for GetCurrentThreadName, the first 15 characters for
// the operating system. An empty name changes nothing.
void SetThreadDebugName(const char* name);

// The calling thread's full name, "" when it was never named. Valid until the thread is renamed
// or ends.
const char* GetCurrentThreadName();

class CThread {
 public:
  struct StartRecord {
    ThreadProcedure procedure = nullptr;
    void* argument = nullptr;
    std::string name;
  };

  CThread() = default;
  virtual ~CThread();
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  // Runs procedure(argument) on a new thread named `name` (null or empty: unnamed) with a stack of
  // at least kMinThreadStackSize and at least stackSize bytes. False when the system cannot make
  // the thread, and when this object already has a thread that was not joined.
  virtual bool Start(ThreadProcedure procedure, void* argument, const char* name, int priority = 0,
                     size_t stackSize = 0);

  // Waits without time-out for the thread to end and keeps its exit code. Does nothing when no
  // thread was started.
  virtual void Join();

  // True from Start until Join.
  virtual bool IsRunning() const;

  // The procedure's result of the last joined thread (0 before the first Join).
  int GetExitCode() const { return exitCode_; }

  const StartRecord& GetStartRecord() const { return start_; }

 private:
  StartRecord start_;
  pthread_t handle_{};
  std::atomic<bool> running_{false};
  int exitCode_ = 0;
};

class CEvent {
 public:
  static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

  // Results of Wait.
  static constexpr int kSignalled = 0;
  static constexpr int kTimedOut = 1;
  static constexpr int kFailed = 2;

  // A manual-reset event, not signalled.
  CEvent() = default;
  virtual ~CEvent() = default;
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;

  // Makes this an auto-reset event, not signalled.
  void InitAutoReset();

  virtual void Set();
  virtual void Reset();

  // Waits up to `milliseconds` (kInfinite: no limit) for the event. kSignalled, kTimedOut or
  // kFailed.
  virtual int Wait(uint32_t milliseconds);

  // Wait(0) succeeded; consumes an auto-reset signal.
  virtual bool IsSignalled();

 private:
  std::mutex mutex_;
  std::condition_variable signal_;
  bool signalled_ = false;
  bool autoReset_ = false;
};

}  // namespace qv
