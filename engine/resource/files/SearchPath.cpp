/*
 * Answers opens, existence tests, path lookups and listings for names below one base folder. The
 * lookups share Join, which puts the checked name straight behind the base; that works without a
 * separator between them because Init stored the base with one at its end. After Init the base is
 * only read, and each lookup builds its path in a local string.
 */
#include "engine/resource/files/SearchPath.h"

#include "engine/core/platform/Platform.h"
#include "engine/core/string/Strings.h"
#include "engine/resource/gamenames/GameNames.h"

namespace qv {

bool CSearchPath::Init(const char* path) {
  const size_t length = StrLen(path);
  // Leaves room for the separator added below: the longest accepted path has kMaxPathSize - 2
  // characters, so the base stays under kMaxPathSize.
  if (length == 0 || length >= kMaxPathSize - 1) return false;
  base_.assign(path, length);
  if (base_.back() != '\\' && base_.back() != '/') base_ += '\\';
  return true;
}

bool CSearchPath::Join(const char* name, std::string& out) const {
  const char* checked = CheckGameName(name);
  if (checked == nullptr) return false;
  out = base_;
  out += checked;
  // out is already filled when this test fails, so callers must go by the result.
  return out.size() < kMaxPathSize;
}

IStreamIn* CSearchPath::Open(const char* name) const {
  std::string path;
  if (!Join(name, path)) return nullptr;
  return OpenFileStreamIn(path.c_str());
}

bool CSearchPath::HasFile(const char* name) const {
  std::string path;
  return Join(name, path) && IsPlainFile(path.c_str());
}

bool CSearchPath::ResolvePath(const char* name, char* out, size_t outSize) const {
  std::string path;
  if (!Join(name, path) || !IsPlainFile(path.c_str()) || out == nullptr || path.size() >= outSize) return false;
  StrCopy(out, path.c_str(), outSize);
  return true;
}

bool CSearchPath::ListDirectory(const char* folderPath, FileListNode** list) const {
  if (list == nullptr) return false;
  std::string folder;
  if (!Join(folderPath != nullptr ? folderPath : "", folder)) return true;
  const std::string prefix = std::string(folderPath != nullptr ? folderPath : "") + '\\';

  DirSearch search;
  DirEntry entry;
  // Starts from the names already in the list, so entries put there by earlier listings hide those
  // of the same name here.
  CFileListNames listed(*list);
  for (bool found = FindFirstDirEntry(folder.c_str(), search, entry); found;
       found = FindNextDirEntry(search, entry)) {
    if (StrCompare(entry.name, ".") == 0 || StrCompare(entry.name, "..") == 0) continue;
    if (listed.Contains(entry.name)) continue;
    const std::string path = prefix + entry.name;
    const uint8_t kind = entry.isDirectory != 0 ? kFileListFolder : kFileListFile;
    if (!PushFileListNode(list, kind, entry.name, path.c_str(),
                          entry.isLink != 0 && kind == kFileListFolder)) {
      return false;
    }
    listed.Add((*list)->name);
  }
  return true;
}

}  // namespace qv
