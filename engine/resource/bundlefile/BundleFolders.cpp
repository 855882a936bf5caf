/*
 * Turns a folder path into the files below it by a depth-first walk over the file manager's
 * listings. Expand checks the path and starts ExpandLevel, which appends files to the caller's
 * vector and calls itself for sub-folders. A false from a deeper level passes straight up, and
 * Expand then cuts the vector back to its earlier length. CheckBundleFolderPath also serves the
 * bundle reader.
 */
#include "engine/resource/bundlefile/BundleFolders.h"

#include <cstring>

#include "engine/core/string/Strings.h"
#include "engine/resource/bundlefile/BundleFile.h"
#include "engine/resource/bundlefile/BundleReadSupport.h"
#include "engine/resource/files/FileMgr.h"
#include "engine/resource/gamenames/GameNames.h"

namespace qv {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Looks at whole components, so "a\..\b" and a final ".." are found while "a..b" and "..." are
// not.
bool HasParentComponent(const char* path) {
  const char* component = path;
  for (const char* c = path;; ++c) {
    if (*c == '\0' || IsSeparator(*c)) {
      if (c - component == 2 && component[0] == '.' && component[1] == '.') return true;
      if (*c == '\0') return false;
      component = c + 1;
    }
  }
}

// Frees a listing when the walk leaves its level, whichever way.
class ListingHolder {
 public:
  ListingHolder(CFileMgr& files, FileListNode* list) : files_(files), list_(list) {}
  ~ListingHolder() { files_.FreeListing(list_); }
  // A copy would free the same listing twice.
  ListingHolder(const ListingHolder&) = delete;
  ListingHolder& operator=(const ListingHolder&) = delete;
  const FileListNode* Get() const { return list_; }

 private:
  CFileMgr& files_;
  FileListNode* list_;
};

}  // namespace

// Null is ruled out first because the later tests read the characters; reason is written only on
// refusal.
bool CheckBundleFolderPath(const char* path, std::string& reason) {
  if (path == nullptr) {
    reason = "no path";
  } else if (IsSeparator(path[0])) {
    reason = "an absolute path";
  } else if (std::strchr(path, ':') != nullptr) {
    reason = "a drive or device prefix";
  } else if (HasParentComponent(path)) {
    reason = "a \"..\" component";
  } else if (CheckGameName(path) != path) {
    reason = "not a game path";
  } else {
    return true;
  }
  return false;
}

CBundleFolderExpander::CBundleFolderExpander(CFileMgr& files, BundleFolderLimits limits)
    : files_(files), limits_(limits) {}

bool CBundleFolderExpander::Expand(const char* folder, std::vector<std::string>& members,
                                   std::string& error) {
  error.clear();
  std::string reason;
  if (!CheckBundleFolderPath(folder, reason)) {
    error = FormatText("folder \"%s\" is refused: %s", folder != nullptr ? folder : "", reason.c_str());
    return false;
  }
  const size_t before = members.size();
  if (ExpandLevel(folder, folder, 0, members, error)) return true;
  members.resize(before);
  return false;
}

bool CBundleFolderExpander::ExpandLevel(const std::string& root, const char* folder, uint32_t depth,
                                        std::vector<std::string>& members, std::string& error) {
  // Each level holds its listing until it returns, because the level below reads its folder path
  // from a node of this one.
  ListingHolder listing(files_, files_.ListDirectory(folder));
  // Archives list a sub-folder once each; its listing merges them all, so it is walked once.
  CFileListNames walked(nullptr);
  for (const FileListNode* node = listing.Get(); node != nullptr; node = node->next) {
    // Tested before counting, so a limit of 3 accepts three entries and refuses the fourth. Linked
    // and repeated folders are counted as well, though skipped below.
    if (entriesSeen_ >= limits_.maxEntries) {
      error = FormatText("the bundle's folders list more than %u entries (stopped in folder \"%s\")",
                         limits_.maxEntries, root.c_str());
      return false;
    }
    ++entriesSeen_;
    if (node->kind == kFileListFolder) {
      if (node->throughLink != 0 || walked.Contains(node->name)) continue;
      walked.Add(node->name);
      // The first folder is depth 0: with a maxDepth of 2, levels 1 and 2 are walked and a
      // sub-folder found at depth 2 is refused, even an empty one.
      if (depth >= limits_.maxDepth) {
        error = FormatText("folder \"%s\" holds \"%s\", more than %u levels down", root.c_str(), node->path,
                           limits_.maxDepth);
        return false;
      }
      if (!ExpandLevel(root, node->path, depth + 1, members, error)) return false;
    } else {
      // A listing of the root names its own entries "\name".
      members.emplace_back(IsSeparator(node->path[0]) ? node->path + 1 : node->path);
    }
  }
  return true;
}

}  // namespace qv
