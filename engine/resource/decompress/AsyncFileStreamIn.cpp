// CAsyncFileStreamIn: a compressed archive member read front to back, one half of the buffer
// being filled by the file decompressor while the other is read.

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "engine/core/memory/EngineMemory.h"
#include "engine/core/platform/ArchiveFile.h"
#include "engine/core/stream/StreamBase.h"
#include "engine/resource/decompress/DecompressStream.h"
#include "engine/resource/decompress/FileDecompressor.h"

namespace qv {
namespace {

constexpr uint32_t kHalfSize = 0x40000;
constexpr size_t kHalvesBlockSize = 0x80100;
constexpr size_t kHalvesAlignment = 128;
constexpr int kKeptBuffers = 2;

// What a stream needs besides its small state: 512 KB of halves and the chunk reader's 64 KB.
// Kept across streams, since members are opened one after another all the time.
struct StreamBuffers {
  uint8_t* halves = nullptr;
  uint8_t* readerBuffer = nullptr;
  StreamBuffers* next = nullptr;
};

void FreeBuffers(StreamBuffers* buffers) {
  if (buffers == nullptr) return;
  EngineFreeAligned(buffers->halves);
  delete[] buffers->readerBuffer;
  delete buffers;
}

struct KeptBuffers {
  std::mutex lock;
  StreamBuffers* first = nullptr;
  int count = 0;
};

// Never destroyed: a stream released by an exit handler may still give its buffers back.
KeptBuffers& Kept() {
  static KeptBuffers* kept = new KeptBuffers;
  return *kept;
}

StreamBuffers* TakeBuffers() {
  KeptBuffers& kept = Kept();
  {
    std::lock_guard<std::mutex> guard(kept.lock);
    if (StreamBuffers* buffers = kept.first) {
      kept.first = buffers->next;
      --kept.count;
      buffers->next = nullptr;
      return buffers;
    }
  }
  auto* buffers = new (std::nothrow) StreamBuffers;
  if (buffers == nullptr) return nullptr;
  buffers->halves = static_cast<uint8_t*>(EngineAllocAligned(kHalvesBlockSize, kHalvesAlignment));
  buffers->readerBuffer = new (std::nothrow) uint8_t[CChunkReader::kBufferSize];
  if (buffers->halves == nullptr || buffers->readerBuffer == nullptr) {
    FreeBuffers(buffers);
    return nullptr;
  }
  return buffers;
}

void ReturnBuffers(StreamBuffers* buffers) {
  KeptBuffers& kept = Kept();
  {
    std::lock_guard<std::mutex> guard(kept.lock);
    if (kept.count < kKeptBuffers) {
      buffers->next = kept.first;
      kept.first = buffers;
      ++kept.count;
      return;
    }
  }
  FreeBuffers(buffers);
}

}  // namespace

class CAsyncFileStreamIn final : public CStreamInBase {
 public:
  CAsyncFileStreamIn(CArchiveFile* file, uint64_t storedSize, uint64_t size, IArchiveFileOwner* owner,
                     CFileDecompressor* decompressor, StreamBuffers* buffers)
      : file_(file), owner_(owner), decompressor_(decompressor), buffers_(buffers), size_(size) {
    reader_.Begin(file, storedSize, buffers->readerBuffer);
    StartJob(0);
  }
  ~CAsyncFileStreamIn() override = default;

  void Release() override {
    if (pending_ != nullptr) decompressor_->WaitJob(pending_);
    if (owner_ != nullptr) {
      owner_->ReturnFile(file_);
    } else {
      delete file_;
    }
    decompressor_->Release();
    ReturnBuffers(buffers_);
    delete this;
  }

  int Read(void* buffer, size_t length) override {
    if (HasError() || length > size_ - position_) return FailRead(buffer, length);
    auto* out = static_cast<uint8_t*>(buffer);
    size_t left = length;
    while (left > 0) {
      if (currentOffset_ == currentBytes_) {
        if (!TakeNextHalf()) return FailRead(buffer, length);
        continue;
      }
      const size_t step = std::min<size_t>(left, currentBytes_ - currentOffset_);
      std::memcpy(out, Half(current_) + currentOffset_, step);
      out += step;
      left -= step;
      currentOffset_ += static_cast<uint32_t>(step);
    }
    position_ += length;
    return 0;
  }

  bool CanSeek() const override { return false; }

  int Seek(uint64_t) override {
    SetReadError();
    return 1;
  }

  uint64_t Tell() override { return position_; }
  uint64_t Size() override { return size_; }

 private:
  uint8_t* Half(int index) const { return buffers_->halves + static_cast<size_t>(index) * kHalfSize; }

  void StartJob(int half) {
    pendingHalf_ = half;
    pending_ = decompressor_->QueueJob(reader_, Half(half), kHalfSize);
    // A job that cannot be queued leaves pending_ null: the next read that needs it fails.
  }

  // Waits for the half being filled, makes it the current one and starts filling the other.
  // False when the member ends here or is found bad.
  bool TakeNextHalf() {
    if (pending_ == nullptr) return false;
    const DecompressJobResult result = decompressor_->WaitJob(pending_);
    pending_ = nullptr;
    if (result.failed || result.bytes > size_ - produced_) return false;
    produced_ += result.bytes;
    // A short job means the stored bytes ran out: the member must be complete then. A complete
    // member must have nothing left after its last chunk.
    if (result.bytes < kHalfSize && produced_ != size_) return false;
    if (produced_ == size_ && reader_.HasMoreData()) return false;
    current_ = pendingHalf_;
    currentBytes_ = result.bytes;
    currentOffset_ = 0;
    if (produced_ < size_) StartJob(1 - current_);
    return currentBytes_ > 0;
  }

  CArchiveFile* file_;
  IArchiveFileOwner* owner_;
  CFileDecompressor* decompressor_;
  StreamBuffers* buffers_;
  CChunkReader reader_;
  uint64_t size_;
  uint64_t position_ = 0;
  uint64_t produced_ = 0;  // bytes of every finished job
  int current_ = 0;
  uint32_t currentBytes_ = 0;
  uint32_t currentOffset_ = 0;
  CDecompressJob* pending_ = nullptr;
  int pendingHalf_ = 0;
};

IStreamIn* CreateDecompressStream(CArchiveFile* file, uint64_t storedSize, uint64_t size,
                                  IArchiveFileOwner* owner) {
  if (file == nullptr || storedSize == 0 || size == 0) return nullptr;
  CFileDecompressor* decompressor = GetFileDecompressor();
  if (decompressor == nullptr) return nullptr;
  StreamBuffers* buffers = TakeBuffers();
  if (buffers == nullptr) {
    decompressor->Release();
    return nullptr;
  }
  auto* stream = new (std::nothrow) CAsyncFileStreamIn(file, storedSize, size, owner, decompressor, buffers);
  if (stream == nullptr) {
    ReturnBuffers(buffers);
    decompressor->Release();
  }
  return stream;
}

}  // namespace qv
