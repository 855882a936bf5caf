/*
 * Builds, searches and frees singly linked listings, and offers a hashed set of their names for
 * callers that test many names. A node and its two strings share one MemAlloc block, so a single
 * MemFree releases all three. The name set stores pointers into those nodes and copies nothing, so
 * it must not be used once FreeFileList has run on the list.
 */
#include "engine/resource/filelist/FileListNode.h"

#include <cstring>

#include "engine/core/memory/EngineMemory.h"
#include "engine/core/string/Strings.h"

namespace qv {

bool PushFileListNode(FileListNode** list, uint8_t kind, const char* name, const char* path, bool throughLink) {
  if (list == nullptr) return false;
  if (name == nullptr) name = "";
  if (path == nullptr) path = "";
  const size_t nameSize = std::strlen(name) + 1;
  const size_t pathSize = std::strlen(path) + 1;
  auto* node = static_cast<FileListNode*>(MemAlloc(sizeof(FileListNode) + nameSize + pathSize));
  if (node == nullptr) return false;
  char* texts = reinterpret_cast<char*>(node + 1);
  std::memcpy(texts, name, nameSize);
  std::memcpy(texts + nameSize, path, pathSize);
  node->kind = kind;
  node->throughLink = throughLink ? 1 : 0;
  node->name = texts;
  node->path = texts + nameSize;
  node->next = *list;
  *list = node;
  return true;
}

bool FileListContains(const FileListNode* list, const char* name) {
  for (const FileListNode* node = list; node != nullptr; node = node->next) {
    if (StrICompare(node->name, name) == 0) return true;
  }
  return false;
}

void FreeFileList(FileListNode* list) {
  while (list != nullptr) {
    // The link lives in the block being freed, so it is read first.
    FileListNode* next = list->next;
    MemFree(list);
    list = next;
  }
}

CFileListNames::CFileListNames(const FileListNode* list) {
  for (const FileListNode* node = list; node != nullptr; node = node->next) names_.insert(node->name);
}

bool CFileListNames::Contains(const char* name) const { return name != nullptr && names_.count(name) != 0; }

void CFileListNames::Add(const char* name) {
  if (name != nullptr) names_.insert(name);
}

size_t CFileListNames::FoldedHash::operator()(const char* name) const {
  // FNV-1a over the ASCII-folded bytes, so names equal under StrICompare hash alike.
  uint64_t hash = 14695981039346656037ull;
  for (const char* c = name; *c != '\0'; ++c) {
    const auto byte = static_cast<unsigned char>(*c);
    // Hash and FoldedEqual must agree on folding: 'A' (65) becomes 97, the byte of 'a'. A change
    // to one needs the same change to the other, or equal names land in different buckets.
    hash = (hash ^ (byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte)) * 1099511628211ull;
  }
  return static_cast<size_t>(hash);
}

bool CFileListNames::FoldedEqual::operator()(const char* a, const char* b) const { return StrICompare(a, b) == 0; }

}  // namespace qv
