#pragma once
// Byte sources the Vorbis decoder reads media from.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace audiokit {

// A seekable sequence of bytes. Read fills at most `bytes` bytes from the current position and
// returns how many it gave (0 at the end or on failure); Seek moves to an absolute offset no
// larger than Size() and returns false (position unchanged) otherwise.
class IMediaSource {
 public:
  virtual ~IMediaSource() = default;
  virtual size_t Read(void* dst, size_t bytes) = 0;
  virtual bool Seek(uint64_t offset) = 0;
  virtual uint64_t Size() const = 0;
};

// Media held in memory. The source keeps its own copy, so a streamed voice may outlive the bytes
// its caller read.
class CMemoryMediaSource final : public IMediaSource {
 public:
  CMemoryMediaSource(const void* data, size_t size);
  explicit CMemoryMediaSource(std::vector<uint8_t> bytes);
  size_t Read(void* dst, size_t bytes) override;
  bool Seek(uint64_t offset) override;
  uint64_t Size() const override { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
  size_t position_ = 0;
};

// Media read from a file as the decoder needs them (long media are never held whole).
class CFileMediaSource final : public IMediaSource {
 public:
  CFileMediaSource() = default;
  ~CFileMediaSource() override;
  CFileMediaSource(const CFileMediaSource&) = delete;
  CFileMediaSource& operator=(const CFileMediaSource&) = delete;

  // Opens the file at `path` (an operating-system path); false with an error text on failure.
  bool Open(const std::string& path, std::string* error);
  size_t Read(void* dst, size_t bytes) override;
  bool Seek(uint64_t offset) override;
  uint64_t Size() const override { return size_; }

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
  uint64_t position_ = 0;
};

}  // namespace audiokit
