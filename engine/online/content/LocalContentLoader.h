// The content loader of a machine without an online platform: it looks for package archives in
// the user folder's content location ("Custom\AdditionalContent"), the folder where the player
// drops downloaded content by hand, and answers like a platform loader would: the known packages
// whose archive is gone come back as removed, those still there as found again, and every other
// archive of the folder as a new package.
//
// Why the engine uses it: without an online platform no loader would ever report a package, and a
// package dropped into the content location while the game runs would stay unseen until the next
// start. With it, the engine client's next scan mounts it, and removing the file unmounts it.
// An online platform that brings a loader of its own replaces this one.
//
// Contract (beside IContentLoader's)
// - A scan lists one folder, so it runs on the caller's thread inside RequestScan; no thread is
//   started. RequestScan always accepts (no scan is ever left running), dropping an untaken
//   result; TakeResult answers the result once, waiting or not.
// - Kinds 1, 2 and 3 scan; any other kind yields a result with error 1 and no changes.
// - A package's identity is its file name, lower-cased (names ignore case); known packages match
//   by identity and, when they have one, their exact file name (a known package whose own file is
//   gone is removed). Archives whose names differ only in case are one package: the first by
//   name order, or the one a known package carries. Packages found here carry the changed flag: their removal changes the game files.
// - Only plain files with the extension "Arch04" are packages; folders and links to folders are
//   skipped. A folder that cannot be listed (missing) finds nothing, with error 0.
// - ScanNow answers false: this folder has no devices whose entries need a scan of their own.
//
// Threads: the main thread, like every loader's RequestScan and TakeResult.
#pragma once

#include <string>

#include "engine/online/content/ContentLoader.h"

namespace qv {

// Below the user folder.
inline constexpr char kContentLocationFolder[] = "Custom\\AdditionalContent";
inline constexpr char kContentPackageExtension[] = "Arch04";

// The user folder's content location with its trailing '\', or "" when there is no user folder.
std::string GetUserContentLocation();

class CLocalContentLoader final : public IContentLoader {
 public:
  // Empty location: GetUserContentLocation() at each scan (so a changed user folder is followed).
  explicit CLocalContentLoader(std::string location = {});

  bool RequestScan(uint32_t kind, uint8_t flag, const std::vector<CContentPackage*>& known) override;
  ContentScanResultPtr TakeResult(bool wait) override;

 private:
  std::string location_;
  ContentScanResultPtr result_;
};

// The process's loader of this kind, over the user folder.
IContentLoader& GetLocalContentLoader();

}  // namespace qv
