/*
 * Wraps a POSIX thread: Start passes a heap record to ThreadStartRoutine, which names the thread,
 * runs the procedure and returns its result for Join to store. running_ guards handle_: it is set
 * once the handle exists and cleared after a successful join, so the destructor detaches a thread
 * that was not joined. Names live in a thread-local string, so each thread sees its own.
 */
#include "engine/core/thread/Thread.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

namespace qv {
namespace {

thread_local std::string tCurrentThreadName;

// The new thread's own copy of the start record, so the thread never reads the CThread object,
// which may be destroyed before the thread has even begun.
struct ThreadLaunch {
  ThreadProcedure procedure;
  void* argument;
  std::string name;
};

void* ThreadStartRoutine(void* opaque) {
  std::unique_ptr<ThreadLaunch> launch(static_cast<ThreadLaunch*>(opaque));
  if (!launch->name.empty()) SetThreadDebugName(launch->name.c_str());
  const ThreadProcedure procedure = launch->procedure;
  void* const argument = launch->argument;
  // Frees the record before the procedure, which may run for the life of the program.
  launch.reset();
  const int exitCode = procedure(argument);
  return reinterpret_cast<void*>(static_cast<intptr_t>(exitCode));
}

size_t StackSizeFor(size_t requested) {
  const size_t size = std::max(requested, kMinThreadStackSize);
  const long page = sysconf(_SC_PAGESIZE);
  const size_t pageSize = page > 0 ? static_cast<size_t>(page) : 4096;
  // Rounds up to whole pages: with 4096-byte pages, 300000 becomes 74 pages or 303104 bytes, and 0
  // becomes the 256 KB minimum.
  return (size + pageSize - 1) / pageSize * pageSize;
}

}  // namespace

void SetThreadDebugName(const char* name) {
  if (name == nullptr || name[0] == '\0') return;
  tCurrentThreadName = name;
  // pthread_setname_np refuses a longer name outright instead of cutting it.
  const std::string osName = tCurrentThreadName.substr(0, kOsThreadNameLength);
  pthread_setname_np(pthread_self(), osName.c_str());
}

const char* GetCurrentThreadName() { return tCurrentThreadName.c_str(); }

CThread::~CThread() {
  if (running_.load(std::memory_order_acquire)) pthread_detach(handle_);
}

bool CThread::Start(ThreadProcedure procedure, void* argument, const char* name, int /*priority*/,
                    size_t stackSize) {
  // Starting over a thread that was never joined would lose its handle.
  if (running_.load(std::memory_order_acquire) || procedure == nullptr) return false;
  start_.procedure = procedure;
  start_.argument = argument;
  start_.name = name != nullptr ? name : "";

  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  bool started = pthread_attr_setstacksize(&attributes, StackSizeFor(stackSize)) == 0;
  if (started) {
    auto* launch = new ThreadLaunch{procedure, argument, start_.name};
    started = pthread_create(&handle_, &attributes, ThreadStartRoutine, launch) == 0;
    // On success the new thread owns the record and frees it; a failed create leaves it here.
    if (!started) delete launch;
  }
  pthread_attr_destroy(&attributes);
  if (started) running_.store(true, std::memory_order_release);
  return started;
}

void CThread::Join() {
  if (!running_.load(std::memory_order_acquire)) return;
  void* result = nullptr;
  if (pthread_join(handle_, &result) != 0) return;
  exitCode_ = static_cast<int>(reinterpret_cast<intptr_t>(result));
  // Stored last so that a thread which reads false also sees the exit code.
  running_.store(false, std::memory_order_release);
}

bool CThread::IsRunning() const { return running_.load(std::memory_order_acquire); }

}  // namespace qv
