#include "engine/core/job/JobThreads.h"

#include <cstring>

#include "engine/core/job/JobCounter.h"
#include "engine/core/job/JobRecord.h"
#include "engine/core/memory/EngineMemory.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {
namespace {

std::atomic<JobQueue*> gGlobalJobQueue{nullptr};
std::atomic<int> gNextJobThreadIndex{0};
thread_local int tJobThreadIndex = -1;

}  // namespace

void SetGlobalJobQueue(JobQueue* queue) { gGlobalJobQueue.store(queue, std::memory_order_release); }

JobQueue* GetGlobalJobQueue() { return gGlobalJobQueue.load(std::memory_order_acquire); }

int InitJobThreadContext() {
  if (tJobThreadIndex < 0) tJobThreadIndex = gNextJobThreadIndex.fetch_add(1, std::memory_order_relaxed);
  return tJobThreadIndex;
}

int GetJobThreadIndex() { return tJobThreadIndex; }

void RunJobRecord(const void* record, uint32_t size, uint32_t capacity) {
  if (size < kJobRecordSize || size > capacity) {
    GetConsoleRepository().Print(kConsoleColourWarning, 0,
                                 "Warning: a job record of %u bytes is not a job; it was dropped", size);
    return;
  }
  JobRecord job;
  std::memcpy(&job, record, sizeof job);
  for (;;) {
    if (job.descriptor != nullptr && job.descriptor->function != nullptr)
      job.descriptor->function(job.argument);
    if (job.counter != nullptr) job.counter->Complete();
    if (job.followUpSize == 0 || job.followUp == nullptr) return;
    if (job.followUpQueue != nullptr && job.followUpQueue->Push(job.followUp, 1, job.followUpSize)) return;
    // No room (or no queue): dropping the follow-up would lose its work and leave its counter
    // forever short, and waiting for room could deadlock when every job thread does the same.
    if (job.followUpSize < kJobRecordSize) {
      GetConsoleRepository().Print(kConsoleColourWarning, 0,
                                   "Warning: a job record of %u bytes is not a job; it was dropped",
                                   job.followUpSize);
      return;
    }
    std::memcpy(&job, job.followUp, sizeof job);
  }
}

JobSystem::~JobSystem() { Stop(); }

bool JobSystem::Start() {
  if (IsRunning()) return true;
  InitJobThreadContext();
  buffer_ = EngineAllocAligned(kQueueBufferSize, kQueueBufferAlignment);
  if (buffer_ == nullptr) return false;
  wake_.emplace();
  if (!queue_.Init(&*wake_, buffer_, kQueueBufferSize)) {  // its slots' state words could not be had
    wake_.reset();
    MemFree(buffer_);
    buffer_ = nullptr;
    return false;
  }
  stopping_.store(false, std::memory_order_relaxed);

  for (uint32_t i = 0; i < kWorkerCount; ++i) {
    if (!workers_[i].Start(&WorkerMain, this, kWorkerName, 0, kWorkerStackSize)) {
      StopWorkers(i);
      return false;
    }
    // Indices go out in start order: wait until this worker has taken its own.
    started_.Wait();
  }
  SetGlobalJobQueue(&queue_);
  running_.store(true, std::memory_order_release);
  return true;
}

void JobSystem::Stop() {
  if (!IsRunning()) return;
  JobQueue* expected = &queue_;
  gGlobalJobQueue.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
  StopWorkers(kWorkerCount);
  running_.store(false, std::memory_order_release);
}

void JobSystem::StopWorkers(uint32_t started) {
  // One extra wake-up per worker: a worker that wakes to an empty ring while stopping leaves.
  stopping_.store(true, std::memory_order_release);
  if (started != 0) wake_->Signal(started);
  for (uint32_t i = 0; i < started; ++i) workers_[i].Join();
  queue_.Init(nullptr, nullptr, 0);
  wake_.reset();
  MemFree(buffer_);
  buffer_ = nullptr;
}

int JobSystem::WorkerMain(void* opaque) {
  auto* const system = static_cast<JobSystem*>(opaque);
  InitJobThreadContext();
  system->started_.Signal(1);

  alignas(16) uint8_t record[kMaxRecordSize];
  for (;;) {
    const uint32_t size = system->queue_.Pop(record, sizeof record, &system->stopping_);
    if (size == 0) return 0;
    RunJobRecord(record, size, sizeof record);
  }
}

JobSystem& GetJobSystem() {
  static JobSystem system;
  return system;
}

}  // namespace qv
