// The file decompressor: compressed archive members are inflated in the background, so a reader
// never waits for inflation on its own thread. One reference-counted, process-wide instance with a
// manager thread ("FileDecompressor") and two worker threads ("FileDecompressorWorker"): for each
// queued job the manager reads the member's next chunks through its chunk reader into the
// caller's output area, 64 KB apart, and hands compressed ones to the workers, which inflate two
// chunks in parallel and write them in place. Nothing polls: the manager sleeps on a condition
// variable that queued jobs, workers and shutdown signal.
//
// Contract
// - GetFileDecompressor takes a reference (starting the threads with the first one) and answers
//   null only when the threads cannot be started; Release (or ReleaseFileDecompressorReference) gives one
//   back (the last one stops and joins the threads). Every archive holds one reference for its lifetime,
//   every decompressing stream one for its own. Jobs are queued only by a holder of a reference, and waited
//   for before the reference is given back.
// - QueueJob asks for (output size >> 16) chunks; WaitJob must be called exactly once for every
//   job QueueJob returned, and until then the reader and the output area belong to the job. The
//   job's bytes are the chunks' unpacked bytes back to back from the start of the area.
// - A chunk that is malformed (lengths above 65536, more than the member holds, a stored chunk
//   whose lengths differ, a chunk that does not inflate to exactly its declared length, a chunk
//   after a short one) or a failed file read fails its job: the caller sees a failed job, never
//   holes or garbage reported as data. A job that ends early waits for its chunks still being
//   inflated before it is reported, so the area is free when WaitJob returns.
// - A job with fewer bytes than asked for and no failure means the member's stored bytes ran out.
//
// Threads: every function may be called from any thread.
#pragma once

#include <cstdint>

#include "engine/core/thread/Thread.h"
#include "engine/resource/decompress/ChunkReader.h"
#include "engine/resource/decompress/DecompressWorker.h"

namespace qv {

class CDecompressJob;

struct DecompressJobResult {
  // Bytes produced (0 when failed).
  uint32_t bytes = 0;
  bool failed = false;
};

class CFileDecompressor {
 public:
  static constexpr int kWorkers = 2;

  // Queues a job that fills output (outputSize bytes; (outputSize >> 16) chunks of 64 KB are
  // asked for) with the reader's next chunks. Null when no job record can be had: output is then
  // zeroed.
  CDecompressJob* QueueJob(CChunkReader& reader, uint8_t* output, uint32_t outputSize);
  // Waits without time limit for the job and recycles its record. A null job counts as failed.
  DecompressJobResult WaitJob(CDecompressJob* job);
  // Gives back one reference; the last one shuts the decompressor down and frees it.
  void Release();

 private:
  friend CFileDecompressor* GetFileDecompressor();
  friend void ReleaseFileDecompressorReference(CFileDecompressor* decompressor);
  friend bool IsFileDecompressorRunning();

  CFileDecompressor();
  ~CFileDecompressor();
  CFileDecompressor(const CFileDecompressor&) = delete;
  CFileDecompressor& operator=(const CFileDecompressor&) = delete;

  bool Start();
  void Shutdown();
  bool ThreadsRunning() const;
  static int ManagerMain(void* self);
  void RunJob(CDecompressJob& job);

  DecompressorSignal signal_;
  CDecompressWorker workers_[kWorkers];
  CThread manager_;
  // Under signal_.mutex.
  bool stop_ = false;
  CDecompressJob* queueFirst_ = nullptr;
  CDecompressJob* queueLast_ = nullptr;
};

// Takes a reference. Null when the threads cannot be started.
CFileDecompressor* GetFileDecompressor();
// Gives back one reference taken by GetFileDecompressor; null is ignored.
void ReleaseFileDecompressorReference(CFileDecompressor* decompressor);

// True while the decompressor exists and its three threads run (between the first reference and
// the release of the last).
bool IsFileDecompressorRunning();

}  // namespace qv
