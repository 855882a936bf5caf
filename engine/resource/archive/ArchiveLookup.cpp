// Finding members by path and listing directories: binary searches over the sorted tables, with no
// allocation; walks over directory links are bounded by the directory count.

#include <cstring>

#include "engine/core/string/Strings.h"
#include "engine/resource/archive/ResourceArchive.h"
#include "engine/resource/filelist/FileListNode.h"

namespace qv {
namespace {

// The last '\' or '/' of text, or null.
const char* LastSeparator(const char* text) {
  const char* last = nullptr;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '\\' || *c == '/') last = c;
  }
  return last;
}

template <typename Entry>
const Entry* BinarySearch(const Entry* entries, uint32_t count, const char* name) {
  uint32_t low = 0;
  uint32_t high = count;
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    const int order = StrICompare(name, entries[middle].name);
    if (order == 0) return &entries[middle];
    if (order < 0) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return nullptr;
}

}  // namespace

const ArchiveDirEntry* CResourceArchive::FindDirectory(const char* name, size_t length) const {
  if (length > kMaxPathSize) return nullptr;
  char key[kMaxPathSize + 1];
  std::memcpy(key, name, length);
  key[length] = '\0';
  return BinarySearch(directories_, directoryCount_, key);
}

const ArchiveFileEntry* CResourceArchive::FindFile(const char* path) const {
  if (path == nullptr || directories_ == nullptr) return nullptr;
  const char* separator = LastSeparator(path);
  const ArchiveDirEntry* directory = separator == nullptr
                                         ? FindDirectory("", 0)
                                         : FindDirectory(path, static_cast<size_t>(separator - path));
  if (directory == nullptr) return nullptr;
  return BinarySearch(directory->firstFile, directory->fileCount,
                      separator == nullptr ? path : separator + 1);
}

bool CResourceArchive::HasFile(const char* path) const { return FindFile(path) != nullptr; }

bool CResourceArchive::GetFileOffset(const char* path, uint64_t& offset) const {
  const ArchiveFileEntry* entry = FindFile(path);
  if (entry == nullptr) return false;
  offset = entry->dataOffset;
  return true;
}

bool CResourceArchive::ListDirectory(const char* directory, FileListNode** list) const {
  if (list == nullptr) return false;
  if (directory == nullptr) directory = "";
  const ArchiveDirEntry* entry = FindDirectory(directory, std::strlen(directory));
  if (entry == nullptr) return true;

  char path[kMaxPathSize];
  CFileListNames listed(*list);
  for (uint32_t i = 0; i < entry->fileCount; ++i) {
    const ArchiveFileEntry& file = entry->firstFile[i];
    if (listed.Contains(file.name)) continue;
    // A path cut to fit would name another file: such a member is left out of the listing.
    if (StrFormat(path, sizeof(path), "%s\\%s", entry->name, file.name) < 0) continue;
    if (!PushFileListNode(list, kFileListFile, file.name, path)) return false;
    listed.Add((*list)->name);
  }
  // Links come from the file: a cycle must not keep the walk going.
  uint32_t steps = 0;
  for (const ArchiveDirEntry* child = entry->firstChild; child != nullptr && steps < directoryCount_;
       child = child->nextSibling, ++steps) {
    const char* separator = LastSeparator(child->name);
    if (!PushFileListNode(list, kFileListFolder, separator == nullptr ? child->name : separator + 1,
                          child->name)) {
      return false;
    }
  }
  return true;
}

}  // namespace qv
