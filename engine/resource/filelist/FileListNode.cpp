#include "engine/resource/filelist/FileListNode.h"

#include <cstring>

#include "engine/core/memory/EngineMemory.h"
#include "engine/core/string/Strings.h"

namespace qv {

bool PushFileListNode(FileListNode** list, uint8_t kind, const char* name, const char* path) {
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
    FileListNode* next = list->next;
    MemFree(list);
    list = next;
  }
}

}  // namespace qv
