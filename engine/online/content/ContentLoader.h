// The downloadable-content loader as the engine uses it: a caller asks for a scan of the content
// location with the packages it already knows, goes on with its work, and later takes the result:
// the list of changes (packages gone, found again, new). Archive mounting at start-up asks for
// one scan and takes its result after the list file's archives are mounted; the engine client
// applies each result to its package list.
//
// Contract
// - IContentLoader::RequestScan (kind, flag, known packages): true when the scan was queued;
//   false while a scan runs or a request waits. The known packages stay the caller's.
// - IContentLoader::TakeResult (wait): the finished result or null; with wait set it first waits
//   for the queued scan to finish. The caller owns the result from then on (ContentScanResultPtr).
// - IContentLoader::Cancel: stops a running scan and hands over its result, or a finished one that
//   was not taken; null when there is none.
// - IContentLoader::ScanNow (entry of a kContentChangeRescan change, changes): scans that entry at
//   once on the caller's thread and appends what it finds to the changes; the packages of new
//   package changes it appends belong to the caller. False when the scan fails.
// - GetLocalContentLoader (LocalContentLoader.h): the loader the engine uses when no online
//   platform brings one; it watches the user folder's content location.
// - GetNoPlatformContentLoader: the loader of a machine without an online platform or content
//   location: RequestScan answers false and TakeResult null. It is what the engine uses until the
//   online service brings a real one; tests fake IContentLoader.
// - A result owns the packages of its "new package" changes (kContentChangeAdded) until a caller
//   claims one (ClaimPackage); destroying the result destroys those left unclaimed. Packages of
//   the other changes belong to the caller that listed them.
//
// Threads: a loader may run its scans on a thread of its own; RequestScan and TakeResult are called
// from one thread (the main thread). Results and packages belong to one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class FileMount;

// One package of downloadable content: an archive file (or a folder) in the content location.
class CContentPackage {
 public:
  std::string folder;    // the content folder holding it, ending with a separator
  std::string fileName;  // the archive's file name in that folder
  uint32_t value = 0;    // size or device value
  std::vector<uint8_t> identity;
  bool needsNoMount = false;
  bool changed = false;
  FileMount* mount = nullptr;  // the mount the engine client made for it; null while unmounted
};

// Change kinds.
inline constexpr uint32_t kContentChangeRemoved = 0;
inline constexpr uint32_t kContentChangeAdded = 1;
inline constexpr uint32_t kContentChangeFoundAgain = 2;
inline constexpr uint32_t kContentChangeRescan = 3;

struct ContentChange {
  uint32_t kind = kContentChangeRemoved;
  CContentPackage* package = nullptr;
  uint32_t value = 0;
};

struct ContentScanResult {
  ContentScanResult() = default;
  ~ContentScanResult();
  ContentScanResult(const ContentScanResult&) = delete;
  ContentScanResult& operator=(const ContentScanResult&) = delete;

  // Takes a new package out of the result: the caller owns it, the change keeps a null package.
  CContentPackage* ClaimPackage(size_t changeIndex);

  uint32_t kind = 0;
  uint8_t flag = 255;
  uint32_t value = 0;
  bool cancelled = false;
  uint32_t error = 1;  // 0 after a completed scan
  std::vector<ContentChange> changes;
};

using ContentScanResultPtr = std::unique_ptr<ContentScanResult>;

// Scan kinds and the flag that start-up mounting asks for.
inline constexpr uint32_t kContentScanKindStartup = 2;
inline constexpr uint8_t kContentScanFlagAll = 255;

class IContentLoader {
 public:
  virtual ~IContentLoader() = default;
  virtual bool RequestScan(uint32_t kind, uint8_t flag, const std::vector<CContentPackage*>& known) = 0;
  virtual ContentScanResultPtr TakeResult(bool wait) = 0;
  // A loader whose scans finish inside RequestScan has nothing to stop.
  virtual ContentScanResultPtr Cancel() { return TakeResult(false); }
  virtual bool ScanNow(const ContentChange& /*entry*/, std::vector<ContentChange>& /*changes*/) { return false; }
};

IContentLoader& GetNoPlatformContentLoader();

}  // namespace qv
