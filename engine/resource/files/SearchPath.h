// CSearchPath: a folder mount of the file manager. It holds its base folder (the mounted path,
// always ending with a separator) and answers for names below it. Every name goes through
// CheckGameName first (gamenames/GameNames.h): a refused name is never joined to the base, so
// nothing outside the folder is opened, tested or listed. Joined paths longer than a path buffer
// are refused too, never cut.
//
// Threads: Init once, before other use; the lookups from any thread.
#pragma once

#include <cstddef>
#include <string>

#include "engine/core/stream/Stream.h"
#include "engine/resource/filelist/FileListNode.h"

namespace qv {

class CSearchPath {
 public:
  // Copies the base; a separator is added unless the path ends with '\' or '/'. False for an
  // empty path or one too long to join names to.
  bool Init(const char* path);
  const std::string& Base() const { return base_; }

  // The file base + name, as a file input stream; null when refused or it cannot be opened.
  IStreamIn* Open(const char* name) const;
  // base + name is a plain file.
  bool HasFile(const char* name) const;
  // Writes base + name when that file exists.
  bool ResolvePath(const char* name, char* out, size_t outSize) const;
  // Adds the entries of base + folderPath not yet in the list by name (ignoring case), other than
  // "." and "..": kind folder or file, the name as stored on disk, the path folderPath + '\' +
  // name (as archives write it: "\name" for the root, an empty folderPath). folderPath has no
  // leading or trailing separator. A folder that cannot be listed, or a refused path, adds nothing
  // and answers true; false only when a node cannot be allocated.
  bool ListDirectory(const char* folderPath, FileListNode** list) const;

 private:
  // base + the checked name; false when refused or too long.
  bool Join(const char* name, std::string& out) const;

  std::string base_;
};

}  // namespace qv
