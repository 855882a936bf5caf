// Folder listings of the file manager: a singly linked list of nodes, newest first. Each node is
// one allocation holding its two texts. Archives and folder mounts push nodes; the caller of a
// listing frees it with FreeFileList (CFileMgr::FreeListing).
//
// Threads: a list belongs to one thread at a time; the functions keep no state.
#pragma once

#include <cstdint>

namespace qv {

struct FileListNode {
  uint8_t kind;        // kFileListFile or kFileListFolder
  const char* name;    // the entry's own name, stored in the node
  const char* path;    // the entry's game path ("folder\name"), stored in the node
  FileListNode* next;
};

constexpr uint8_t kFileListFile = 0;
constexpr uint8_t kFileListFolder = 1;

// Pushes a node with copies of name and path at the front of *list. False, with the list
// unchanged, when the node cannot be allocated.
bool PushFileListNode(FileListNode** list, uint8_t kind, const char* name, const char* path);
// Whether a node of the list has this name, ignoring ASCII case.
bool FileListContains(const FileListNode* list, const char* name);
void FreeFileList(FileListNode* list);

}  // namespace qv
