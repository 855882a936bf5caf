#include <cstring>

#include "engine/core/string/Strings.h"
#include "engine/core/stream/StreamPool.h"
#include "engine/online/cloud/CloudStorage.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

CCloudWriteStream::CCloudWriteStream(const char* name) { StrCopy(name_, name, sizeof(name_)); }

IStreamOut* CCloudWriteStream::Open(const char* name) {
  if (name == nullptr || GetCloudStorageProvider() == nullptr) return nullptr;
  return TStreamPool<CCloudWriteStream>::New(name);
}

int CCloudWriteStream::Write(const void* data, size_t length) {
  if (HasError()) return 1;
  if (length > kCloudFileMaxBytes - position_) return FailWrite();
  if (length == 0) return 0;
  // The buffer comes from a pool: bytes skipped by a seek past the end still hold whatever an
  // earlier stream wrote there.
  if (position_ > size_) std::memset(data_ + size_, 0, position_ - size_);
  std::memcpy(data_ + position_, data, length);
  position_ += static_cast<uint32_t>(length);
  if (position_ > size_) size_ = position_;
  return 0;
}

int CCloudWriteStream::Seek(uint64_t position) {
  if (position > kCloudFileMaxBytes) return FailWrite();
  position_ = static_cast<uint32_t>(position);
  return 0;
}

// A failed write would leave a cut file behind: the cloud keeps its previous copy instead.
bool CCloudWriteStream::Store() {
  ICloudStorageProvider* provider = GetCloudStorageProvider();
  if (provider == nullptr || HasError()) return false;
  return provider->WriteFile(name_, data_, size_);
}

void CCloudWriteStream::Release() {
  if (!Store()) {
    GetConsoleRepository().Print(kConsoleColourWarning, 0, "cloud file \"%s\" was not saved\n", name_);
  }
  TStreamPool<CCloudWriteStream>::Delete(this);
}

}  // namespace qv
