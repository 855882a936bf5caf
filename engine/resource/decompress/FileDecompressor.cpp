#include "engine/resource/decompress/FileDecompressor.h"

#include <cstring>
#include <mutex>
#include <new>

#include "engine/resource/decompress/DecompressJob.h"

namespace qv {
namespace {

struct Singleton {
  std::mutex lock;
  CFileDecompressor* instance = nullptr;
  int references = 0;
};

// Never destroyed: an archive or stream released by an exit handler still finds it.
Singleton& TheSingleton() {
  static Singleton* singleton = new Singleton;
  return *singleton;
}

}  // namespace

CFileDecompressor::CFileDecompressor() : workers_{{signal_}, {signal_}} {}

CFileDecompressor::~CFileDecompressor() { Shutdown(); }

bool CFileDecompressor::Start() {
  for (CDecompressWorker& worker : workers_) {
    if (!worker.Start()) return false;
  }
  if (!manager_.Start(&CFileDecompressor::ManagerMain, this, "FileDecompressor")) return false;
  // Answer only once all three run under their names, so a reference means working threads.
  std::unique_lock<std::mutex> lock(signal_.mutex);
  signal_.started.wait(lock, [this] { return signal_.startedThreads == kWorkers + 1; });
  return true;
}

void CFileDecompressor::Shutdown() {
  // The manager first: it finishes the job it runs (which may still need the workers) and fails
  // whatever is left in the queue.
  {
    std::lock_guard<std::mutex> lock(signal_.mutex);
    stop_ = true;
  }
  signal_.wake.notify_one();
  manager_.Join();
  for (CDecompressWorker& worker : workers_) worker.Stop();
  FreeJobRecords();
}

bool CFileDecompressor::ThreadsRunning() const {
  return manager_.IsRunning() && workers_[0].IsRunning() && workers_[1].IsRunning();
}

CDecompressJob* CFileDecompressor::QueueJob(CChunkReader& reader, uint8_t* output, uint32_t outputSize) {
  CDecompressJob* job = TakeJobRecord();
  if (job == nullptr) {
    if (output != nullptr && outputSize > 0) std::memset(output, 0, outputSize);
    return nullptr;
  }
  job->reader = &reader;
  job->output = output;
  job->outputSize = output != nullptr ? outputSize : 0;
  job->result = DecompressJobResult{};
  job->next = nullptr;
  {
    std::lock_guard<std::mutex> lock(signal_.mutex);
    if (stop_) {
      // Nobody would run it: answer at once rather than leave the caller waiting forever.
      job->result = DecompressJobResult{0, true};
      job->done.Set();
      return job;
    }
    if (queueLast_ != nullptr) {
      queueLast_->next = job;
    } else {
      queueFirst_ = job;
    }
    queueLast_ = job;
  }
  signal_.wake.notify_one();
  return job;
}

DecompressJobResult CFileDecompressor::WaitJob(CDecompressJob* job) {
  if (job == nullptr) return DecompressJobResult{0, true};
  while (job->done.Wait(CEvent::kInfinite) != CEvent::kSignalled) {
  }
  const DecompressJobResult result = job->result;
  ReturnJobRecord(job);
  return result;
}

int CFileDecompressor::ManagerMain(void* self) {
  auto* decompressor = static_cast<CFileDecompressor*>(self);
  decompressor->signal_.ReportStarted();
  std::unique_lock<std::mutex> lock(decompressor->signal_.mutex);
  for (;;) {
    decompressor->signal_.wake.wait(
        lock, [decompressor] { return decompressor->stop_ || decompressor->queueFirst_; });
    if (decompressor->stop_) break;
    CDecompressJob* job = decompressor->queueFirst_;
    decompressor->queueFirst_ = job->next;
    if (decompressor->queueFirst_ == nullptr) decompressor->queueLast_ = nullptr;
    lock.unlock();
    decompressor->RunJob(*job);
    lock.lock();
  }
  // Only a holder of a reference queues jobs, and it waits for them before letting go; should one
  // be left anyway, its caller learns it failed instead of waiting forever.
  while (CDecompressJob* job = decompressor->queueFirst_) {
    decompressor->queueFirst_ = job->next;
    job->result = DecompressJobResult{0, true};
    job->done.Set();
  }
  decompressor->queueLast_ = nullptr;
  return 0;
}

void CFileDecompressor::RunJob(CDecompressJob& job) {
  const uint32_t wanted = job.outputSize >> 16;
  uint32_t dispatched = 0;
  uint64_t bytes = 0;
  bool failed = false;
  bool dispatching = true;
  CDecompressWorker* idle[kWorkers] = {&workers_[0], &workers_[1]};
  int idleCount = kWorkers;
  CDecompressWorker* busy[kWorkers] = {};
  uint32_t busyUnpacked[kWorkers] = {};
  int busyCount = 0;

  for (;;) {
    // Read chunks while a worker is free to take a compressed one; stored chunks are in place as
    // soon as they are read.
    while (dispatching && dispatched < wanted && idleCount > 0) {
      CChunkReader& reader = *job.reader;
      if (!reader.HasMoreData()) {
        failed = failed || reader.HasError();
        dispatching = false;
        break;
      }
      uint8_t* const place = job.output + static_cast<size_t>(dispatched) * kDecompressChunkSize;
      ChunkInfo chunk;
      if (!reader.ReadChunk(place, chunk)) {
        failed = true;
        dispatching = false;
        break;
      }
      ++dispatched;
      if (!chunk.compressed) {
        bytes += chunk.unpacked;
        continue;
      }
      CDecompressWorker* worker = idle[--idleCount];
      worker->Submit(place, chunk.packed, chunk.unpacked);
      busy[busyCount] = worker;
      busyUnpacked[busyCount] = chunk.unpacked;
      ++busyCount;
    }
    if (dispatched == wanted) dispatching = false;
    // A job that ended early still waits here for the chunks being inflated: until they are
    // collected the workers write into the caller's area.
    if (busyCount == 0 && !dispatching) break;

    std::unique_lock<std::mutex> lock(signal_.mutex);
    signal_.wake.wait(lock, [&] {
      for (int i = 0; i < busyCount; ++i) {
        if (busy[i]->IsFinished()) return true;
      }
      return false;
    });
    for (int i = 0; i < busyCount;) {
      if (!busy[i]->IsFinished()) {
        ++i;
        continue;
      }
      if (busy[i]->TakeResult()) {
        bytes += busyUnpacked[i];
      } else {
        failed = true;
        dispatching = false;
        // Where the member goes on is unknown now that a chunk was bad: later jobs fail too.
        job.reader->SetError();
      }
      idle[idleCount++] = busy[i];
      --busyCount;
      busy[i] = busy[busyCount];
      busyUnpacked[i] = busyUnpacked[busyCount];
    }
  }

  job.result =
      failed ? DecompressJobResult{0, true} : DecompressJobResult{static_cast<uint32_t>(bytes), false};
  job.done.Set();
}

void CFileDecompressor::Release() { ReleaseFileDecompressorReference(this); }

CFileDecompressor* GetFileDecompressor() {
  Singleton& singleton = TheSingleton();
  std::lock_guard<std::mutex> lock(singleton.lock);
  if (singleton.instance == nullptr) {
    auto* decompressor = new (std::nothrow) CFileDecompressor;
    if (decompressor == nullptr) return nullptr;
    if (!decompressor->Start()) {
      delete decompressor;  // stops whatever had started
      return nullptr;
    }
    singleton.instance = decompressor;
  }
  ++singleton.references;
  return singleton.instance;
}

void ReleaseFileDecompressorReference(CFileDecompressor* decompressor) {
  if (decompressor == nullptr) return;
  Singleton& singleton = TheSingleton();
  std::lock_guard<std::mutex> lock(singleton.lock);
  if (decompressor != singleton.instance || singleton.references == 0) return;
  if (--singleton.references > 0) return;
  singleton.instance = nullptr;
  delete decompressor;
}

bool IsFileDecompressorRunning() {
  Singleton& singleton = TheSingleton();
  std::lock_guard<std::mutex> lock(singleton.lock);
  return singleton.instance != nullptr && singleton.instance->ThreadsRunning();
}

}  // namespace qv
