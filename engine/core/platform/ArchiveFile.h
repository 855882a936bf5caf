// CArchiveFile: the engine's buffered file object, used by the archive reader, the file streams and
// the text-file readers. It reads a file (or a blob compiled into the program) through a 4096-byte
// read-ahead buffer taken from a shared pool; reads above 2047 bytes bypass the buffer. A failed
// read fills the whole destination with zeros and answers false.
//
// Contract
// - One thread at a time per object. The read-buffer pool is shared and locked, so objects may
//   live on different threads.
// - Paths are engine paths (see Platform.h); they are resolved case-insensitively.
// - Embedded blobs are registered by the program (none by default) and must outlive every object
//   that reads them. Register/Unregister may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

class CArchiveFile {
 public:
  // Modes of OpenMode.
  static constexpr int kModeRead = 0;
  static constexpr int kModeWriteCreateAlways = 1;  // created or truncated
  static constexpr int kModeWriteOpenAlways = 2;    // created when missing, kept otherwise

  static constexpr size_t kReadBufferSize = 4096;
  static constexpr size_t kDirectReadThreshold = 2047;  // reads of more bytes bypass the buffer
  static constexpr size_t kMaxRawReadPiece = 8192000;

  CArchiveFile() = default;
  virtual ~CArchiveFile();
  CArchiveFile(const CArchiveFile&) = delete;
  CArchiveFile& operator=(const CArchiveFile&) = delete;

  // Mode 0 without a resource.
  virtual bool Open(const char* path);
  virtual bool IsOpen() const;
  // All size bytes or false (the destination then holds zeros).
  virtual bool Read(void* buffer, size_t size);
  // Discards the read-ahead. On an embedded blob a position at or past its end is refused.
  virtual bool Seek(uint64_t position);
  virtual bool SeekEnd();
  // The position the next Read starts at.
  virtual bool Tell(uint64_t& position);
  virtual bool AtEnd(bool& atEnd);
  virtual bool GetSize(uint64_t& size);
  // False when nothing was open.
  virtual bool Close();
  // Mode 0 with an empty path and the embedded blob's id.
  virtual bool OpenResource(uint32_t resourceId);

  // Closes first. Opens the file in the mode (another mode fails); a folder is refused. When a
  // read-mode open fails and resourceId is above 0, the embedded blob of that id is read instead.
  bool OpenMode(const char* path, uint32_t resourceId, int mode);
  // Writes all size bytes (write modes only).
  bool Write(const void* buffer, size_t size);
  // Makes what was written durable on disk (write modes only), before a file replaces another.
  bool Flush();

 private:
  bool Fail(void* buffer, size_t size);
  // Reads up to size bytes from the file or blob; answers the count (less only at the end), or
  // -1 on an error.
  int64_t RawRead(void* buffer, size_t size);
  void DiscardReadAhead();
  size_t Buffered() const { return bufferCount_ - bufferPos_; }

  int fd_ = -1;
  const uint8_t* blob_ = nullptr;  // set instead of fd_ for an embedded blob
  uint64_t blobSize_ = 0;
  uint64_t blobPos_ = 0;
  uint8_t* buffer_ = nullptr;  // from the read-buffer pool, taken on the first buffered read
  size_t bufferPos_ = 0;
  size_t bufferCount_ = 0;
};

// Makes a blob readable as CArchiveFile::OpenResource(id). False for id 0, a null blob or an id in
// use.
bool RegisterEmbeddedResource(uint32_t id, const void* data, size_t size);
void UnregisterEmbeddedResource(uint32_t id);

}  // namespace qv
