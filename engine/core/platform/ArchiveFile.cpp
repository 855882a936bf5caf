/*
 * Serves reads from a descriptor or an in-memory blob through one interface: OpenMode picks the
 * source, RawRead hides the difference, and Read adds the read-ahead on top. The raw position can
 * therefore run ahead of the caller's by Buffered() bytes, which Tell subtracts and the seeks
 * drop. Writes go straight to the descriptor. Close clears the state and returns the read buffer
 * to the shared pool; OpenMode calls it first, so one object can be reused.
 */
#include "engine/core/platform/ArchiveFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

#include "engine/core/memory/FixedPool.h"
#include "engine/core/platform/Platform.h"
#include "engine/core/platform/PlatformInternal.h"

namespace qv {
namespace {

constexpr size_t kReadBuffersPerChunk = 5;

// The mutex covers the creation on first use as well as Alloc and Free, so two first readers
// cannot both create the pool.
struct ReadBufferPool {
  std::mutex mutex;
  CFixedPool pool;
  bool created = false;
};

// Never destroyed: a file object in static storage may give its buffer back after other statics
// are gone.
ReadBufferPool& Pool() {
  static ReadBufferPool* pool = new ReadBufferPool;
  return *pool;
}

uint8_t* TakeReadBuffer() {
  ReadBufferPool& pool = Pool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  if (!pool.created) {
    pool.pool.Create(CArchiveFile::kReadBufferSize, kReadBuffersPerChunk);
    pool.created = true;
  }
  return static_cast<uint8_t*>(pool.pool.Alloc());
}

void ReturnReadBuffer(uint8_t* buffer) {
  ReadBufferPool& pool = Pool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  pool.pool.Free(buffer);
}

}  // namespace

CArchiveFile::~CArchiveFile() { CArchiveFile::Close(); }

bool CArchiveFile::Open(const char* path) { return OpenMode(path, 0, kModeRead); }

bool CArchiveFile::OpenResource(uint32_t resourceId) { return OpenMode("", resourceId, kModeRead); }

bool CArchiveFile::OpenMode(const char* path, uint32_t resourceId, int mode) {
  CArchiveFile::Close();
  if (mode != kModeRead && mode != kModeWriteCreateAlways && mode != kModeWriteOpenAlways) return false;

  if (path != nullptr && path[0] != '\0') {
    const std::string native = ToNativePath(path);
    int flags = O_CLOEXEC;
    if (mode == kModeRead) {
      flags |= O_RDONLY;
    } else {
      // Without O_TRUNC the old bytes stay and writing starts at offset 0, so a caller that wants
      // to append must call SeekEnd first.
      flags |= O_WRONLY | O_CREAT | (mode == kModeWriteCreateAlways ? O_TRUNC : 0);
    }
    int fd = -1;
    do {
      fd = open(native.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (mode != kModeRead) platform_detail::InvalidateParentListing(native);
    if (fd >= 0) {
      struct stat info {};
      // A folder opens for reading here, but it is not a file.
      if (fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode)) {
        fd_ = fd;
        if (mode == kModeRead) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        return true;
      }
      close(fd);
    }
  }

  // Reached when the path is null or empty, when the open failed, or when the path named a folder.
  // Write modes never fall back to a blob.
  if (mode == kModeRead && resourceId > 0 &&
      platform_detail::FindEmbeddedResource(resourceId, blob_, blobSize_)) {
    blobPos_ = 0;
    return true;
  }
  blob_ = nullptr;
  blobSize_ = 0;
  return false;
}

bool CArchiveFile::IsOpen() const { return fd_ >= 0 || blob_ != nullptr; }

bool CArchiveFile::Fail(void* buffer, size_t size) {
  if (buffer != nullptr && size > 0) std::memset(buffer, 0, size);
  return false;
}

void CArchiveFile::DiscardReadAhead() {
  bufferPos_ = 0;
  bufferCount_ = 0;
}

int64_t CArchiveFile::RawRead(void* buffer, size_t size) {
  auto* out = static_cast<uint8_t*>(buffer);
  if (blob_ != nullptr) {
    const uint64_t left = blobPos_ < blobSize_ ? blobSize_ - blobPos_ : 0;
    const size_t count = static_cast<size_t>(std::min<uint64_t>(size, left));
    if (count > 0) std::memcpy(out, blob_ + blobPos_, count);
    blobPos_ += count;
    return static_cast<int64_t>(count);
  }
  size_t done = 0;
  while (done < size) {
    // read may return fewer bytes than asked for, so the loop goes on until size is reached or a 0
    // marks the end of the file.
    const size_t piece = std::min(size - done, kMaxRawReadPiece);
    const ssize_t got = read(fd_, out + done, piece);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}

bool CArchiveFile::Read(void* buffer, size_t size) {
  if (size == 0) return IsOpen();
  if (!IsOpen() || buffer == nullptr) return Fail(buffer, size);
  auto* out = static_cast<uint8_t*>(buffer);

  // With 100 bytes buffered, a read of 300 copies those 100, refills the buffer with up to 4096
  // bytes and copies 200 more, which leaves bufferPos_ at 200.
  const size_t buffered = Buffered();
  if (size <= buffered) {
    std::memcpy(out, buffer_ + bufferPos_, size);
    bufferPos_ += size;
    return true;
  }
  if (buffered > 0) std::memcpy(out, buffer_ + bufferPos_, buffered);
  DiscardReadAhead();
  const size_t remaining = size - buffered;

  // The threshold is compared with what the buffer could not supply, not with size: with 1000
  // bytes buffered, a read of 3000 leaves 2000 and still goes through the buffer.
  if (remaining > kDirectReadThreshold) {
    if (RawRead(out + buffered, remaining) != static_cast<int64_t>(remaining)) return Fail(buffer, size);
    return true;
  }

  if (buffer_ == nullptr) buffer_ = TakeReadBuffer();
  if (buffer_ == nullptr) return Fail(buffer, size);
  const int64_t got = RawRead(buffer_, kReadBufferSize);
  // The comparison is signed so that RawRead's -1 counts as too few bytes; as an unsigned value it
  // would pass for a huge count.
  if (got < static_cast<int64_t>(remaining)) return Fail(buffer, size);
  bufferCount_ = static_cast<size_t>(got);
  std::memcpy(out + buffered, buffer_, remaining);
  bufferPos_ = remaining;
  return true;
}

bool CArchiveFile::Write(const void* buffer, size_t size) {
  // An embedded blob has no descriptor, so writing to one fails here.
  if (fd_ < 0 || (buffer == nullptr && size > 0)) return false;
  const auto* in = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  while (done < size) {
    const ssize_t put = write(fd_, in + done, std::min(size - done, kMaxRawReadPiece));
    if (put < 0) {
      if (errno == EINTR) continue;
      // Bytes written by earlier rounds stay in the file, so false does not mean that nothing was
      // written.
      return false;
    }
    done += static_cast<size_t>(put);
  }
  return true;
}

bool CArchiveFile::Seek(uint64_t position) {
  if (!IsOpen()) return false;
  DiscardReadAhead();
  if (blob_ != nullptr) {
    if (position >= blobSize_) return false;
    blobPos_ = position;
    return true;
  }
  // off_t is signed, so a larger position would turn negative in the cast.
  if (position > static_cast<uint64_t>(INT64_MAX)) return false;
  return lseek(fd_, static_cast<off_t>(position), SEEK_SET) != -1;
}

bool CArchiveFile::SeekEnd() {
  if (!IsOpen()) return false;
  DiscardReadAhead();
  if (blob_ != nullptr) {
    blobPos_ = blobSize_;
    return true;
  }
  return lseek(fd_, 0, SEEK_END) != -1;
}

bool CArchiveFile::Tell(uint64_t& position) {
  if (!IsOpen()) return false;
  uint64_t raw = 0;
  if (blob_ != nullptr) {
    raw = blobPos_;
  } else {
    const off_t offset = lseek(fd_, 0, SEEK_CUR);
    if (offset < 0) return false;
    raw = static_cast<uint64_t>(offset);
  }
  // After a first read of 10 bytes from a large file the raw position is 4096 and 4086 bytes are
  // unread, which gives 10.
  position = raw - Buffered();
  return true;
}

bool CArchiveFile::GetSize(uint64_t& size) {
  if (blob_ != nullptr) {
    size = blobSize_;
    return true;
  }
  struct stat info {};
  if (fd_ < 0 || fstat(fd_, &info) != 0) return false;
  size = static_cast<uint64_t>(info.st_size);
  return true;
}

bool CArchiveFile::AtEnd(bool& atEnd) {
  uint64_t position = 0;
  uint64_t size = 0;
  if (!Tell(position) || !GetSize(size)) return false;
  // A file, unlike a blob, can be positioned past its end, so equality alone would miss that case.
  atEnd = position >= size;
  return true;
}

bool CArchiveFile::Flush() { return fd_ >= 0 && fsync(fd_) == 0; }

bool CArchiveFile::Close() {
  const bool wasOpen = IsOpen();
  bool closed = true;
  // close is not retried: Linux releases the descriptor even when close reports an error, and a
  // second call could close a file another thread has just opened.
  if (fd_ >= 0) closed = close(fd_) == 0;
  fd_ = -1;
  blob_ = nullptr;
  blobSize_ = 0;
  blobPos_ = 0;
  if (buffer_ != nullptr) {
    ReturnReadBuffer(buffer_);
    buffer_ = nullptr;
  }
  DiscardReadAhead();
  return wasOpen && closed;
}

}  // namespace qv
