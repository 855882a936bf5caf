// The archive's life: opening (the header and tables are read by ArchiveTables.cpp), the pooled
// handles and the decompressor reference, closing.

#include "engine/resource/archive/ResourceArchive.h"

#include "engine/core/memory/EngineMemory.h"
#include "engine/core/string/Strings.h"
#include "engine/resource/archive/ArchiveHandlePool.h"
#include "engine/resource/decompress/FileDecompressor.h"

namespace qv {

static_assert(CArchiveHandlePool::kHandles == CResourceArchive::kPooledHandles);

CResourceArchive::CResourceArchive() = default;

CResourceArchive::~CResourceArchive() { Close(); }

bool CResourceArchive::Open(const char* path) {
  Close();
  openError_ = "";
  if (StrIsEmpty(path)) {
    openError_ = "no archive path";
    return false;
  }
  IStreamIn* stream = OpenFileStreamIn(path);
  if (stream == nullptr) {
    openError_ = "the file cannot be opened";
    return false;
  }
  const bool accepted = ReadHeader(path, *stream);
  stream->Release();
  if (!accepted) {
    Close();
    return false;
  }
  // A pooled handle that does not open is simply never handed out; without a pool every member
  // gets a handle of its own.
  handles_ = CArchiveHandlePool::Open(path);
  decompressor_ = GetFileDecompressor();
  return true;
}

void CResourceArchive::Close() {
  // Handles still read by member streams close when those streams give them back.
  if (handles_ != nullptr) {
    handles_->Detach();
    handles_ = nullptr;
  }
  MemFree(block_);
  block_ = nullptr;
  files_ = nullptr;
  fileCount_ = 0;
  directories_ = nullptr;
  directoryCount_ = 0;
  path_ = nullptr;
  for (bool& flag : flags_) flag = false;
  for (uint32_t& value : values_) value = 0;
  if (decompressor_ != nullptr) {
    ReleaseFileDecompressorReference(decompressor_);
    decompressor_ = nullptr;
  }
}

bool CResourceArchive::IsOpen() const { return block_ != nullptr; }

const char* CResourceArchive::GetPath() const { return path_ != nullptr ? path_ : ""; }

bool CResourceArchive::GetFlag(uint32_t index) const { return index < 3 && flags_[index]; }

uint32_t CResourceArchive::GetValue(uint32_t index) const { return index < 4 ? values_[index] : 0; }

}  // namespace qv
