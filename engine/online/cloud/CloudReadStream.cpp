/*
 * Open does all the provider work up front: it asks for the size, takes a pooled stream and fills
 * its buffer, so Read and Seek only move within memory.
 */
#include <cstring>

#include "engine/core/string/Strings.h"
#include "engine/core/stream/StreamPool.h"
#include "engine/online/cloud/CloudStorage.h"

namespace qv {

CCloudReadStream::CCloudReadStream(const char* name) { StrCopy(name_, name, sizeof(name_)); }

IStreamIn* CCloudReadStream::Open(const char* name) {
  ICloudStorageProvider* provider = GetCloudStorageProvider();
  if (name == nullptr || provider == nullptr) return nullptr;
  const int64_t fileSize = provider->GetFileSize(name);
  if (fileSize < 1) return nullptr;

  CCloudReadStream* stream = TStreamPool<CCloudReadStream>::New(name);
  if (stream == nullptr) return nullptr;
  // Compared in 64 bits before narrowing, so a 3 MB file is cut to its first 1 MB.
  const uint32_t wanted = fileSize < kCloudFileMaxBytes ? static_cast<uint32_t>(fileSize) : kCloudFileMaxBytes;
  const int64_t read = provider->ReadFile(name, stream->data_, wanted);
  // A provider that answers more than it was asked for is not believed beyond the buffer.
  if (read < 1) {
    TStreamPool<CCloudReadStream>::Delete(stream);
    return nullptr;
  }
  // A short read shrinks the stream: with 100 bytes wanted and 60 read, the size is 60.
  stream->size_ = read < wanted ? static_cast<uint32_t>(read) : wanted;
  return stream;
}

void CCloudReadStream::Release() { TStreamPool<CCloudReadStream>::Delete(this); }

int CCloudReadStream::Read(void* buffer, size_t length) {
  // Seek and Read keep position_ at or below size_, so the subtraction cannot wrap: size 10 at
  // position 8 refuses length 3.
  if (HasError() || length > size_ - position_) return FailRead(buffer, length);
  if (length > 0) std::memcpy(buffer, data_ + position_, length);
  position_ += length;
  return 0;
}

int CCloudReadStream::Seek(uint64_t position) {
  if (position > size_) {
    SetReadError();
    return 1;
  }
  position_ = position;
  return 0;
}

}  // namespace qv
