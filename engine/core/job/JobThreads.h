// The job threads: the process-wide queue, the per-thread job context, and JobSystem, which owns
// the ring and its five "Job Thread" workers.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/core/job/JobQueue.h"
#include "engine/core/job/JobSemaphore.h"
#include "engine/core/thread/Thread.h"

namespace qv {

// The queue job builders push into when they are given none; null while no job system runs.
void SetGlobalJobQueue(JobQueue* queue);
JobQueue* GetGlobalJobQueue();

// Gives the calling thread the next job-thread index from a process-wide counter and answers it
// (the main thread registers first, at start-up). A thread that has one keeps it.
int InitJobThreadContext();
// The calling thread's job-thread index; -1 when it never registered.
int GetJobThreadIndex();

// Runs one popped record: the descriptor's function with the argument, then the counter's
// completion, then the follow-up pushed into its queue (waking one thread). A follow-up that
// finds its ring full runs here instead of being lost. `size` is what the ring answered for the
// record and `capacity` the bytes it could copy; a record that is not a whole job record is
// dropped with a console warning.
void RunJobRecord(const void* record, uint32_t size, uint32_t capacity);

class JobSystem {
 public:
  static constexpr uint32_t kWorkerCount = 5;
  static constexpr size_t kQueueBufferSize = 64 * 1024;
  static constexpr size_t kQueueBufferAlignment = 128;
  static constexpr size_t kWorkerStackSize = 256 * 1024;
  // Largest record a job thread takes whole.
  static constexpr uint32_t kMaxRecordSize = 256;
  static constexpr const char* kWorkerName = "Job Thread";

  JobSystem() = default;
  // Stops the workers when Stop was not called.
  ~JobSystem();
  JobSystem(const JobSystem&) = delete;
  JobSystem& operator=(const JobSystem&) = delete;

  // Registers the calling thread's job context, makes the ring over a 64 KB buffer from IMemory,
  // makes it the global queue and starts the workers. True when running (also when it already
  // was); false, with nothing left behind, when the buffer or a thread cannot be had.
  bool Start();

  // Lets the workers run every job still in the ring (and the follow-ups those push), then wakes
  // and joins each of them, drops the global queue when it is this ring, and frees the buffer.
  // Nothing may push into the ring once Stop has begun, except the jobs themselves. Does nothing
  // when not running.
  void Stop();

  bool IsRunning() const { return running_.load(std::memory_order_acquire); }
  // The ring while running, else null.
  JobQueue* GetQueue() { return IsRunning() ? &queue_ : nullptr; }

 private:
  static int WorkerMain(void* system);
  void StopWorkers(uint32_t started);

  std::atomic<bool> running_{false};
  std::atomic<bool> stopping_{false};
  std::optional<JobSemaphore> wake_;
  JobSemaphore started_;  // each new worker signals once it has its job-thread index
  JobQueue queue_;
  void* buffer_ = nullptr;
  CThread workers_[kWorkerCount];
};

// The process-wide job system that the program entry starts at start-up and stops at shutdown.
JobSystem& GetJobSystem();

}  // namespace qv
