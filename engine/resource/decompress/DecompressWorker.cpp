#include "engine/resource/decompress/DecompressWorker.h"

#include <libdeflate.h>

#include <cstring>
#include <new>

#include "engine/resource/decompress/ChunkReader.h"

namespace qv {

CDecompressWorker::~CDecompressWorker() {
  Stop();
  if (inflater_ != nullptr) libdeflate_free_decompressor(inflater_);
  delete[] buffer_;
}

bool CDecompressWorker::Start() {
  work_.InitAutoReset();
  stopping_.store(false, std::memory_order_relaxed);
  if (buffer_ == nullptr) buffer_ = new (std::nothrow) uint8_t[kDecompressChunkSize];
  if (inflater_ == nullptr) inflater_ = libdeflate_alloc_decompressor();
  if (buffer_ == nullptr || inflater_ == nullptr) return false;
  return thread_.Start(&CDecompressWorker::ThreadMain, this, "FileDecompressorWorker");
}

void CDecompressWorker::Stop() {
  if (!thread_.IsRunning()) return;
  stopping_.store(true, std::memory_order_relaxed);
  work_.Set();
  thread_.Join();
}

void CDecompressWorker::Submit(uint8_t* chunk, uint32_t packed, uint32_t unpacked) {
  chunk_ = chunk;
  packed_ = packed;
  unpacked_ = unpacked;
  work_.Set();
}

bool CDecompressWorker::TakeResult() {
  finished_ = false;
  return succeeded_;
}

int CDecompressWorker::ThreadMain(void* self) {
  auto* worker = static_cast<CDecompressWorker*>(self);
  worker->signal_.ReportStarted();
  for (;;) {
    if (worker->work_.Wait(CEvent::kInfinite) != CEvent::kSignalled) continue;
    if (worker->stopping_.load(std::memory_order_relaxed)) return 0;
    worker->Inflate();
  }
}

void CDecompressWorker::Inflate() {
  // The output room is exactly the declared length: a stream that would produce more fails for
  // lack of room, one that produces less reports its short count; both fail the chunk.
  size_t produced = 0;
  const libdeflate_result result =
      libdeflate_zlib_decompress(inflater_, chunk_, packed_, buffer_, unpacked_, &produced);
  const bool succeeded = result == LIBDEFLATE_SUCCESS && produced == unpacked_;
  if (succeeded) std::memcpy(chunk_, buffer_, unpacked_);
  {
    std::lock_guard<std::mutex> lock(signal_.mutex);
    succeeded_ = succeeded;
    finished_ = true;
  }
  // The decompressor outlives its workers, so notifying after the unlock is safe.
  signal_.wake.notify_one();
}

}  // namespace qv
