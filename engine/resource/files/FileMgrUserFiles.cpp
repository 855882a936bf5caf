// User files: the user folder and the cloud files, under the user-path lock.

#include <algorithm>

#include "engine/core/platform/Platform.h"
#include "engine/core/string/Strings.h"
#include "engine/online/cloud/CloudStorage.h"
#include "engine/resource/files/FileMgr.h"
#include "engine/resource/gamenames/GameNames.h"

namespace qv {

// The name is appended directly, so the user folder has to end in its own separator. The strict
// size test leaves room for the terminator.
bool CFileMgr::UserFilePath(const char* checkedName, std::string& path) const {
  char folder[kMaxPathSize];
  if (!GetUserDirectory(folder, sizeof(folder))) return false;
  path = folder;
  path += checkedName;
  return path.size() < kMaxPathSize;
}

bool CFileMgr::GetUserFilePath(const char* name, char* out, size_t outSize) {
  if (out == nullptr || outSize == 0) return false;
  out[0] = '\0';
  const char* checked = CheckGameName(name);
  if (checked == nullptr) return false;
  std::lock_guard<std::mutex> lock(userPathLock_);
  std::string path;
  // A path of 10 characters needs an outSize of at least 11; otherwise out keeps the empty string
  // set above.
  if (!UserFilePath(checked, path) || path.size() >= outSize) return false;
  StrCopy(out, path.c_str(), outSize);
  return true;
}

IStreamIn* CFileMgr::OpenUserFileRead(const char* name, bool noCloud) {
  const char* checked = CheckGameName(name);
  if (checked == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(userPathLock_);
  if (!noCloud) {
    // No cloud stream is not an error: the file in the user folder is tried next.
    if (IStreamIn* stream = CCloudReadStream::Open(checked)) return stream;
  }
  std::string path;
  if (!UserFilePath(checked, path)) return nullptr;
  return OpenFileStreamIn(path.c_str());
}

IStreamOut* CFileMgr::OpenUserFileWrite(const char* name, bool noCloud) {
  const char* checked = CheckGameName(name);
  // An empty name would address the user folder itself, not a file in it.
  if (checked == nullptr || checked[0] == '\0') return nullptr;
  std::lock_guard<std::mutex> lock(userPathLock_);
  if (!noCloud) {
    if (IStreamOut* stream = CCloudWriteStream::Open(checked)) return stream;
  }
  std::string path;
  if (!UserFilePath(checked, path)) return nullptr;
  const size_t separator = path.find_last_of("\\/");
  // For "saves\a.sav" the saves folder must exist before the output stream can create a file
  // there.
  if (separator != std::string::npos && !CreateDirectoryTree(path.substr(0, separator).c_str())) return nullptr;
  return OpenFileOutStreamAtomic(path.c_str());
}

bool CFileMgr::DeleteFile(const char* path) {
  if (path == nullptr) return false;
  {
    std::lock_guard<std::mutex> lock(mountLock_);
    // Extracted copies are looked for before the name check, since they are recorded by disk path
    // and not by game name. The caller must pass the path exactly as ResolvePath wrote it.
    auto copy = std::find(extracted_.begin(), extracted_.end(), path);
    if (copy != extracted_.end()) {
      extracted_.erase(copy);
      return PlatformDeleteFile(path);
    }
  }
  const char* checked = CheckGameName(path);
  if (checked == nullptr || checked[0] == '\0') return false;
  std::string userPath;
  {
    // The mount lock has been released by now, so this function does not hold both locks at once.
    std::lock_guard<std::mutex> lock(userPathLock_);
    if (!UserFilePath(checked, userPath)) return false;
  }
  return PlatformDeleteFile(userPath.c_str());
}

}  // namespace qv
