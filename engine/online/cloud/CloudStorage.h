// Cloud files: the user's files kept by the online platform's remote storage, read and written
// whole. The file manager tries them before the user folder for user files (settings, profiles)
// unless the caller asks for no cloud.
//
// Contract
// - The storage itself is a provider (ICloudStorageProvider: file size, read, write, and a listing
//   by index that storage enumerations walk; a provider without one lists nothing). None is set
//   by default: this machine has no online platform, and then both Open functions answer null, so
//   callers fall back to the user folder. The online service (or a test) sets one with
//   SetCloudStorageProvider and clears it (null) before the provider goes away.
// - CCloudReadStream::Open reads the whole file (at most kCloudFileMaxBytes) into the stream at
//   once and serves it as a memory input stream. Null for a null name, without a provider, for a
//   missing or empty file, and when the read brings nothing.
// - CCloudWriteStream::Open gives an output stream that collects at most kCloudFileMaxBytes in
//   memory (a write past that copies nothing and fails the stream); its Release stores what was
//   written (the highest position reached) as the cloud file in one call, or prints a console
//   warning and stores nothing when a write failed or no provider is there any more. Releasing a
//   stream without writing stores an empty file.
// - Names keep at most kCloudNameMax characters.
// - Both streams come from pools of their own (elements of one stream with its 1 MB buffer, three
//   per chunk), so repeated saves and loads do not allocate large blocks each time. Give them back
//   with Release (or StreamInPtr / StreamOutPtr), never with delete.
//
// Threads: a stream is used on the thread that opened it; the Open functions and Release may be
// called from any thread. SetCloudStorageProvider: while no stream is being opened or released.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/stream/StreamBase.h"

namespace qv {

inline constexpr uint32_t kCloudFileMaxBytes = 1u << 20;
inline constexpr size_t kCloudNameMax = 260;

class ICloudStorageProvider {
 public:
  virtual ~ICloudStorageProvider() = default;
  // The file's size in bytes; 0 or less when it is missing.
  virtual int64_t GetFileSize(const char* name) = 0;
  // Reads up to `size` bytes from the start of the file; the bytes read (0 or less: failure).
  virtual int64_t ReadFile(const char* name, void* buffer, uint32_t size) = 0;
  // Replaces the file with `size` bytes of data; true when stored.
  virtual bool WriteFile(const char* name, const void* data, uint32_t size) = 0;
  // The listing: how many files there are, then each one's name (with '/' or '\' between folders,
  // copied terminated into name) and size by index 0 .. count - 1. False for an index out of range.
  virtual int32_t GetFileCount() { return 0; }
  virtual bool GetFileInfo(int32_t index, char* name, size_t nameSize, int64_t* size) {
    (void)index, (void)name, (void)nameSize, (void)size;
    return false;
  }
};

// Null: no cloud storage (the default).
void SetCloudStorageProvider(ICloudStorageProvider* provider);
ICloudStorageProvider* GetCloudStorageProvider();

class CCloudReadStream final : public CStreamInBase {
 public:
  static IStreamIn* Open(const char* name);

  void Release() override;
  int Read(void* buffer, size_t length) override;
  bool CanSeek() const override { return true; }
  // A position past the end fails and sets the error.
  int Seek(uint64_t position) override;
  uint64_t Tell() override { return position_; }
  uint64_t Size() override { return size_; }

  const char* GetName() const { return name_; }

  // Public only for the pool's placement construction.
  explicit CCloudReadStream(const char* name);
  ~CCloudReadStream() override = default;

 private:
  char name_[kCloudNameMax + 1];
  uint32_t size_ = 0;
  uint64_t position_ = 0;
  uint8_t data_[kCloudFileMaxBytes];
};

class CCloudWriteStream final : public CStreamOutBase {
 public:
  static IStreamOut* Open(const char* name);

  // Stores the file (see the contract) and gives the stream back to its pool.
  void Release() override;
  int Write(const void* data, size_t length) override;
  bool CanSeek() const override { return true; }
  // A position past the buffer fails and sets the error.
  int Seek(uint64_t position) override;
  uint64_t Tell() override { return position_; }

  const char* GetName() const { return name_; }

  // Public only for the pool's placement construction.
  explicit CCloudWriteStream(const char* name);
  ~CCloudWriteStream() override = default;

 private:
  // True when the file was stored.
  bool Store();

  char name_[kCloudNameMax + 1];
  uint32_t position_ = 0;
  uint32_t size_ = 0;  // the highest position written
  uint8_t data_[kCloudFileMaxBytes];
};

}  // namespace qv
