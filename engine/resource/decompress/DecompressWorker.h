// CDecompressWorker: one of the file decompressor's two inflating threads
// ("FileDecompressorWorker"). The manager hands it a compressed chunk lying in a job's output
// area; the worker inflates it into its own 64 KB buffer with one whole-buffer call and copies the
// result back over the chunk's place, then tells the manager through the manager's lock and
// condition variable.
//
// Submit, IsFinished and TakeResult are called by the manager thread only; Start and Stop by the
// thread that starts or shuts down the decompressor. Until the manager has taken the result, the
// chunk's place in the output area belongs to the worker.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "engine/core/thread/Thread.h"

struct libdeflate_decompressor;

namespace qv {

// The manager's wake-up: workers and callers notify it; guards the workers' finished flags.
// Also counts the threads that have begun running (named), for the start-up to wait on.
struct DecompressorSignal {
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable started;
  int startedThreads = 0;

  void ReportStarted() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      ++startedThreads;
    }
    started.notify_all();
  }
};

class CDecompressWorker {
 public:
  CDecompressWorker(DecompressorSignal& signal) : signal_(signal) {}
  ~CDecompressWorker();
  CDecompressWorker(const CDecompressWorker&) = delete;
  CDecompressWorker& operator=(const CDecompressWorker&) = delete;

  // Makes the buffer and the inflater and starts the thread; false when any of them fails.
  bool Start();
  // Ends and joins the thread (after the chunk it works on, if any).
  void Stop();
  bool IsRunning() const { return thread_.IsRunning(); }

  // chunk: the packed bytes, with kDecompressChunkSize bytes of room for the unpacked ones.
  void Submit(uint8_t* chunk, uint32_t packed, uint32_t unpacked);
  // Under the signal's lock.
  bool IsFinished() const { return finished_; }
  // Under the signal's lock, once finished: true when the chunk inflated to exactly its declared
  // unpacked length (the bytes are then in place); the worker is free again.
  bool TakeResult();

 private:
  static int ThreadMain(void* self);
  void Inflate();

  DecompressorSignal& signal_;
  CThread thread_;
  CEvent work_;
  std::atomic<bool> stopping_{false};
  libdeflate_decompressor* inflater_ = nullptr;
  uint8_t* buffer_ = nullptr;

  // The current chunk: written by the manager before work_ is set, read by the worker after.
  uint8_t* chunk_ = nullptr;
  uint32_t packed_ = 0;
  uint32_t unpacked_ = 0;
  // Written by the worker before it sets finished_ under the signal's lock.
  bool succeeded_ = false;
  bool finished_ = false;
};

}  // namespace qv
