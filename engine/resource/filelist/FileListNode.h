// Folder listings of the file manager: a singly linked list of nodes, newest first. Each node is
// one allocation holding its two texts. Archives and folder mounts push nodes; the caller of a
// listing frees it with FreeFileList (CFileMgr::FreeListing).
//
// Threads: a list belongs to one thread at a time; the functions keep no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>

namespace qv {

struct FileListNode {
  uint8_t kind;        // kFileListFile or kFileListFolder
  // 1 for a folder of a folder mount reached through a symbolic link. It is listed like any
  // folder; walkers that recurse leave it out, so a link cycle cannot make them endless.
  uint8_t throughLink;
  const char* name;    // the entry's own name, stored in the node
  const char* path;    // the entry's game path ("folder\name"), stored in the node
  FileListNode* next;
};

constexpr uint8_t kFileListFile = 0;
constexpr uint8_t kFileListFolder = 1;

// Pushes a node with copies of name and path at the front of *list. False, with the list
// unchanged, when the node cannot be allocated.
bool PushFileListNode(FileListNode** list, uint8_t kind, const char* name, const char* path,
                      bool throughLink = false);
// Whether a node of the list has this name, ignoring ASCII case.
bool FileListContains(const FileListNode* list, const char* name);
void FreeFileList(FileListNode* list);

// The names of a listing, ignoring ASCII case, for a mount that merges its entries into the list:
// asking it instead of walking the list for every new entry keeps a listing linear in its size
// (a directory of an archive, which is outside input, may hold any number of entries).
class CFileListNames {
 public:
  // Every name of the list.
  explicit CFileListNames(const FileListNode* list);
  bool Contains(const char* name) const;
  // name must stay valid while the set is used: the text of a node of the list.
  void Add(const char* name);

 private:
  struct FoldedHash {
    size_t operator()(const char* name) const;
  };
  struct FoldedEqual {
    bool operator()(const char* a, const char* b) const;
  };
  std::unordered_set<const char*, FoldedHash, FoldedEqual> names_;
};

}  // namespace qv
