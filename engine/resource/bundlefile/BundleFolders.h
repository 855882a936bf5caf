// The members a bundle's folder paths stand for: every file the file manager lists below each
// folder, recursively through sub-folders, in listing order (a sub-folder's files where the
// sub-folder is listed). The listings are the file manager's merged ones (CFileMgr::ListDirectory):
// the first mount's entry wins a name, and archives and folder mounts mix. A sub-folder that
// several mounts hold is walked once.
//
// Folders come from outside input, and a folder mount may hold anything, so the walk is bounded:
// - the folder path must pass CheckBundleFolderPath (BundleFile.h);
// - sub-folders more than maxDepth levels below it refuse the expansion;
// - every listed entry (file or folder) counts against maxEntries, across all the folders one
//   expander walks (one bundle); passing it refuses the expansion;
// - folders a folder mount reaches through a symbolic link are left out, so a link cycle adds
//   nothing.
// A folder that no mount holds adds nothing. Member names are game paths as listed, without the
// leading separator a listing of the root gives its own entries.
//
// Threads: one expander belongs to one thread (the resource loader thread); the file manager
// serialises the listings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class CFileMgr;

struct BundleFolderLimits {
  uint32_t maxDepth = 32;          // levels of sub-folders below a bundle's folder
  uint32_t maxEntries = 1u << 16;  // listing entries, files and folders, per expander
};

class CBundleFolderExpander {
 public:
  explicit CBundleFolderExpander(CFileMgr& files, BundleFolderLimits limits = {});

  // Appends the game path of every file below folder to members. False, with error set and the
  // members added by this call removed, when the folder is refused or a limit is passed.
  bool Expand(const char* folder, std::vector<std::string>& members, std::string& error);

  // Listing entries seen so far (what maxEntries bounds).
  uint32_t EntriesSeen() const { return entriesSeen_; }

 private:
  bool ExpandLevel(const std::string& root, const char* folder, uint32_t depth,
                   std::vector<std::string>& members, std::string& error);

  CFileMgr& files_;
  BundleFolderLimits limits_;
  uint32_t entriesSeen_ = 0;
};

}  // namespace qv
