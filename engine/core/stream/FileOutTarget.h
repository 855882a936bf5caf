// The file behind the file output streams: either the path itself, or (atomic) "<path>.tmp",
// renamed over the path when the stream finishes without a failure and removed otherwise. Used
// only by the output kinds in this folder.
#pragma once

#include "engine/core/platform/ArchiveFile.h"

namespace qv {

class CFileOutTarget {
 public:
  CFileOutTarget() = default;
  ~CFileOutTarget();
  CFileOutTarget(const CFileOutTarget&) = delete;
  CFileOutTarget& operator=(const CFileOutTarget&) = delete;

  // mode: CArchiveFile::kModeWriteCreateAlways or kModeWriteOpenAlways (not with atomic).
  bool Open(const char* path, int mode, bool atomic);
  CArchiveFile& File() { return file_; }

  // Closes the file. failed: some write failed (the stream's error flag); unseenFailure: a failure
  // no caller was told of (the final flush in Release). An atomic target is renamed over the path
  // when nothing failed, else removed. A console warning is printed when an atomic target is not
  // saved, or a plain one is left incomplete without the caller knowing. False then.
  bool Finish(bool failed, bool unseenFailure);

 private:
  CArchiveFile file_;
  char* path_ = nullptr;      // the path asked for (MemAlloc)
  char* tempPath_ = nullptr;  // "<path>.tmp" for an atomic target (MemAlloc)
};

}  // namespace qv
