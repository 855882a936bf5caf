/*
 * Opens the path itself or a temporary file beside it, and settles in Finish which contents the
 * path ends up with. Open must succeed before Finish is called, and Finish is the one place that
 * renames or removes the temporary file. A non-null tempPath_ is what marks the target as atomic
 * from then on.
 */
#include "engine/core/stream/FileOutTarget.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/memory/EngineMemory.h"
#include "engine/core/platform/Platform.h"
#include "engine/core/string/Strings.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {
namespace {

constexpr char kTempSuffix[] = ".tmp";

}  // namespace

CFileOutTarget::~CFileOutTarget() {
  MemFree(path_);
  MemFree(tempPath_);
}

bool CFileOutTarget::Open(const char* path, int mode, bool atomic) {
  // Atomic appending is refused: the temporary file would not hold the existing contents to append
  // to.
  if (StrIsEmpty(path) || (atomic && mode != CArchiveFile::kModeWriteCreateAlways)) return false;
  path_ = StrDup(path);
  if (path_ == nullptr) return false;
  if (!atomic) return file_.OpenMode(path_, 0, mode);

  const size_t length = std::strlen(path_);
  // sizeof counts the suffix's terminator, so "a.sav" (5) needs 5 + 5 = 10 bytes and the second
  // copy ends the string.
  tempPath_ = static_cast<char*>(MemAlloc(length + sizeof(kTempSuffix)));
  if (tempPath_ == nullptr) return false;
  std::memcpy(tempPath_, path_, length);
  std::memcpy(tempPath_ + length, kTempSuffix, sizeof(kTempSuffix));
  return file_.OpenMode(tempPath_, 0, mode);
}

bool CFileOutTarget::Finish(bool failed, bool unseenFailure) {
  // A replacing file is made durable first, so a power cut cannot leave the new name on a file
  // whose contents never reached the disk.
  const bool flushed = tempPath_ == nullptr || failed || unseenFailure || file_.Flush();
  // Close stands first so that it runs even after a failed flush; the file must be closed before
  // it is renamed or deleted.
  const bool closed = file_.Close() && flushed;
  if (tempPath_ == nullptr) {
    // A failure the caller already saw returns false without a warning.
    if (closed && !unseenFailure) return !failed;
    GetConsoleRepository().Print(kConsoleColourWarning, 0,
                                 "Could not finish writing \"%s\"; the file may be incomplete", path_);
    return false;
  }
  if (!failed && !unseenFailure && closed && PlatformReplaceFile(tempPath_, path_)) return true;
  // Also reached when the rename itself failed.
  PlatformDeleteFile(tempPath_);
  GetConsoleRepository().Print(kConsoleColourWarning, 0, "Could not save \"%s\"; it was left as it was",
                               path_);
  return false;
}

}  // namespace qv
