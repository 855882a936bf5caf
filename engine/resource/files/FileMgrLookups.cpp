// Lookups through the mount list, in search order, under the mount lock.

#include <cstring>

#include "engine/core/platform/Platform.h"
#include "engine/core/string/Strings.h"
#include "engine/resource/archive/ResourceArchive.h"
#include "engine/resource/files/FileMgr.h"
#include "engine/resource/gamenames/GameNames.h"
#include "engine/resource/files/SearchPath.h"

namespace qv {

namespace {

// Kind decides which pointer may be used: Mount fills only the archive or only the folder, and the
// other stays null.
bool MountHolds(const FileMount& mount, const char* name) {
  return mount.Kind() == MountKind::Archive ? mount.Archive()->HasFile(name) : mount.Folder()->HasFile(name);
}

void ClearOut(char* out, size_t outSize) {
  if (out != nullptr && outSize > 0) out[0] = '\0';
}

}  // namespace

IStreamIn* CFileMgr::OpenFile(const char* name, const FileMount* first) {
  // From here on the checked pointer is used, not name, because it may start past a leading
  // separator.
  const char* checked = CheckGameName(name);
  if (checked == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(mountLock_);
  size_t start = first != nullptr ? IndexOf(first) : 0;
  // IndexOf answers the list's size for a mount it does not know, which turns into a search from
  // the front.
  if (start == mounts_.size()) start = 0;
  for (size_t i = start; i < mounts_.size(); ++i) {
    const FileMount& mount = *mounts_[i];
    IStreamIn* stream =
        mount.Kind() == MountKind::Archive ? mount.Archive()->OpenMember(checked) : mount.Folder()->Open(checked);
    // A mount that yields no stream, for whatever reason, passes the search on to the next one.
    if (stream != nullptr) return stream;
  }
  return nullptr;
}

bool CFileMgr::FileExists(const char* name) {
  const char* checked = CheckGameName(name);
  if (checked == nullptr) return false;
  std::lock_guard<std::mutex> lock(mountLock_);
  for (const auto& mount : mounts_) {
    if (MountHolds(*mount, checked)) return true;
  }
  return false;
}

bool CFileMgr::FindInArchives(const char* name, CResourceArchive** archive, uint64_t* dataOffset) {
  const char* checked = CheckGameName(name);
  if (checked == nullptr) return false;
  std::lock_guard<std::mutex> lock(mountLock_);
  // Folders behind the last archive cannot change the answer, so the walk stops at archiveSpan_.
  // For folder, archive, folder the span is 2 and the last folder is not asked.
  for (size_t i = 0; i < archiveSpan_; ++i) {
    const FileMount& mount = *mounts_[i];
    if (mount.Kind() == MountKind::Folder) {
      if (mount.Folder()->HasFile(checked)) return false;
      continue;
    }
    uint64_t offset = 0;
    if (!mount.Archive()->GetFileOffset(checked, offset)) continue;
    // The outputs are written only on a hit; on false the caller's values are as they were.
    if (archive != nullptr) *archive = mount.Archive();
    if (dataOffset != nullptr) *dataOffset = offset;
    return true;
  }
  return false;
}

bool CFileMgr::ResolvePath(const char* name, char* out, size_t outSize, bool* fromArchive) {
  if (fromArchive != nullptr) *fromArchive = false;
  // Cleared before the name is checked, so a refused name also leaves an empty string.
  ClearOut(out, outSize);
  const char* checked = CheckGameName(name);
  if (checked == nullptr || out == nullptr) return false;
  std::lock_guard<std::mutex> lock(mountLock_);
  for (const auto& mount : mounts_) {
    if (!MountHolds(*mount, checked)) continue;
    // The first holder's answer is final: if the folder cannot write its path, later mounts are
    // not tried.
    if (mount->Kind() == MountKind::Folder) return mount->Folder()->ResolvePath(checked, out, outSize);
    if (!mount->Archive()->ExtractToTemp(checked, out, outSize)) {
      ClearOut(out, outSize);
      return false;
    }
    // Recorded under the mount lock so that DeleteFile can recognise the copy by this exact
    // string, and UnmountAll can remove it if nobody did.
    extracted_.emplace_back(out);
    if (fromArchive != nullptr) *fromArchive = true;
    return true;
  }
  return false;
}

bool CFileMgr::ResolveLooseFilePath(const char* name, char* out, size_t outSize) {
  ClearOut(out, outSize);
  const char* checked = CheckGameName(name);
  if (checked == nullptr || out == nullptr) return false;
  std::lock_guard<std::mutex> lock(mountLock_);
  for (const auto& mount : mounts_) {
    if (mount->Kind() == MountKind::Archive) {
      // An archive that holds the name hides loose files in the mounts after it.
      if (mount->Archive()->HasFile(checked)) return false;
      continue;
    }
    if (mount->Folder()->ResolvePath(checked, out, outSize)) return true;
  }
  return false;
}

FileListNode* CFileMgr::ListDirectory(const char* folderPath) {
  if (folderPath == nullptr) return nullptr;
  // Reads at most 520 characters, enough to tell an accepted 519 from a path that is too long.
  const size_t length = strnlen(folderPath, kMaxListPathLength + 1);
  if (length > kMaxListPathLength) return nullptr;
  std::string folder(folderPath, length);
  // Only one leading separator is dropped but every trailing one: "/maps//" becomes "maps", and
  // "/" becomes the empty name of the root.
  if (!folder.empty() && (folder.front() == '\\' || folder.front() == '/')) folder.erase(0, 1);
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  // The check answers null for a refused name and a later pointer when it skips a separator.
  // Requiring the same pointer therefore also refuses a path that began with two separators.
  if (CheckGameName(folder.c_str()) != folder.c_str()) return nullptr;

  FileListNode* list = nullptr;
  std::lock_guard<std::mutex> lock(mountLock_);
  for (const auto& mount : mounts_) {
    // Every mount gets the same list head, so a later mount sees the entries already there and can
    // leave out names an earlier one supplied.
    const bool listed = mount->Kind() == MountKind::Archive ? mount->Archive()->ListDirectory(folder.c_str(), &list)
                                                            : mount->Folder()->ListDirectory(folder.c_str(), &list);
    if (!listed) {
      // One failing mount discards the whole listing, so a caller does not mistake a partial
      // listing for a full one.
      FreeFileList(list);
      return nullptr;
    }
  }
  return list;
}

void CFileMgr::FreeListing(FileListNode* list) {
  std::lock_guard<std::mutex> lock(mountLock_);
  FreeFileList(list);
}

}  // namespace qv
