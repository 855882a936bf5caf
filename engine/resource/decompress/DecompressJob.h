// CDecompressJob: one queued request of the file decompressor, and the free list of job records
// (up to 8 kept for reuse, under its own lock; the rest are freed).
//
// A record is filled by the caller's thread (QueueJob), run by the manager thread, and handed back
// through its done event: the result is read only after waiting for it.
#pragma once

#include <cstdint>

#include "engine/core/thread/Thread.h"
#include "engine/resource/decompress/FileDecompressor.h"

namespace qv {

class CChunkReader;

class CDecompressJob {
 public:
  CDecompressJob() { done.InitAutoReset(); }

  CChunkReader* reader = nullptr;
  uint8_t* output = nullptr;
  uint32_t outputSize = 0;
  DecompressJobResult result;
  CEvent done;
  CDecompressJob* next = nullptr;  // in the job queue or the free list
};

// A recycled record or a new one; null when no memory can be had.
CDecompressJob* TakeJobRecord();
// Keeps the record for reuse, or frees it when enough are kept.
void ReturnJobRecord(CDecompressJob* job);
// Frees every kept record (when the decompressor shuts down).
void FreeJobRecords();

}  // namespace qv
