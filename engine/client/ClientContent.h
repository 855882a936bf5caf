// The engine client's content packages: it starts scans of the content location, takes their
// results during its frame, mounts the package archives they report through the file manager,
// unmounts those that went away, and keeps the list of packages it mounted.
//
// Contract
// - ScanStep, once per client frame (the online service's ScanContentPackages): while a scan is
//   in progress, its result is taken without waiting and handled; then, when no scan is in
//   progress, one is wanted and no online session is active, the wanted kind is requested (the
//   scan in progress becomes kind 1).
// - HandleContentScanResult applies the changes in up to three passes; changes that could not be
//   applied are tried again by the next pass, the third keeps none:
//     removed: unmount and destroy the listed package (the result counts as changed when the
//       package carries its changed flag);
//     added: mount folder + file name (unless the package needs no mount); a mounted package is
//       listed and reported with offer state 2, one that failed with state 1 and tried again;
//     found again: offer state 3;
//     rescan: the loader's ScanNow, its changes going to the next pass; in the third pass, or when
//       it fails, the result's value becomes 1.
//   Then the offer states are recomputed and the listeners told {value, kind 2 or flagged,
//   changed}.
// - A package is mounted only when folder + file name lies inside the content location: below it,
//   with no ".." component, no drive or device prefix and no absolute part. A refused package is
//   reported on the console ("[content] package refused: ...") and never mounted or listed. A new
//   package whose folder + file name (ignoring case) is already listed is dropped: it would share
//   that package's mount.
// - IEngineClient operations: StartContentScan (kind, force) does nothing while an online session
//   is active; for a kind other than the last one, or with force, it cancels the loader's scan,
//   requests kind 2, handles a finished result and requests kind 3; otherwise it marks a scan of
//   that kind wanted. IsContentReady (flag): true while a scan of kind 1 or 2 is in progress, the
//   flag for kind 3, else false. MountContentPackages tells the online side and recomputes the
//   offers (nothing to mount: no list of installed packages comes from the platform).
//   UnmountContentPackages unmounts and destroys every listed package. Each answers 0.
// - A result the loader hands back on Cancel is applied only when this client has a scan in
//   progress: otherwise it belongs to another requester (start-up mounting, a client that went
//   away) and its package pointers mean nothing here.
// - Close (termination): drops the scan in progress, unmounts every package, and until Open (the
//   next start-up) the slots and the frame step neither scan nor mount. The client's own packages
//   start closed: mounted before start-up, a package would be mounted again by start-up mounting.
// - Without an online side there is no session, no offer manager and no scan notice.
//
// Threads: main thread only, like the client.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/online/content/ContentLoader.h"
#include "engine/resource/mounting/GameArchives.h"

namespace qv {

class CFileMgr;
class FileMount;

// Offer states reported for a package; what they mean lies with the content-offer manager.
inline constexpr uint32_t kOfferStateMountFailed = 1;
inline constexpr uint32_t kOfferStateMounted = 2;
inline constexpr uint32_t kOfferStateFoundAgain = 3;

// Scan kinds in progress: 1 for a scan the frame step started.
inline constexpr uint32_t kContentScanKindFrame = 1;
inline constexpr uint32_t kContentScanKindFull = 2;
inline constexpr uint32_t kContentScanKindFollowUp = 3;

// The online request object and the content-offer manager, as content packages use them.
class IContentOnlineSide {
 public:
  virtual ~IContentOnlineSide() = default;
  virtual bool IsSessionActive() = 0;
  // The request object's content-scan notice.
  virtual void NoticeContentScan() = 0;
  virtual void PostOfferEvent(const CContentPackage& package, uint32_t value, uint32_t state) = 0;
  virtual void RecomputeOfferStates() = 0;
};

// Where package archives are mounted: the file manager (FileManagerContentMounts), or a fake.
class IContentMounts {
 public:
  virtual ~IContentMounts() = default;
  // Null when it cannot be mounted. baseLength as CFileMgr::Mount.
  virtual FileMount* Mount(const std::string& path, size_t baseLength) = 0;
  virtual void Unmount(FileMount* mount) = 0;
};

// Told after each handled scan result.
class IContentScanListener {
 public:
  virtual ~IContentScanListener() = default;
  virtual void OnContentScanHandled(uint32_t value, bool full, bool changed) = 0;
};

// Whether folder + file name of the package lies inside the location (which ends with a separator).
bool IsInsideContentLocation(const CContentPackage& package, const std::string& location);

struct ClientContentSources {
  IContentLoader* loader = nullptr;      // null: GetLocalContentLoader()
  CFileMgr* fileMgr = nullptr;           // null: GetFileMgr()
  IContentOnlineSide* online = nullptr;  // null: no online platform
  IContentMounts* mounts = nullptr;      // null: the file manager's mounts
  std::string location;                  // empty: GetUserContentLocation() at each use
  bool closed = false;                   // true: closed until Open (the client's start-up)
};

class CClientContent final : public IContentPackageHost {
 public:
  explicit CClientContent(ClientContentSources sources = {});
  ~CClientContent() override;
  CClientContent(const CClientContent&) = delete;
  CClientContent& operator=(const CClientContent&) = delete;

  IContentLoader& Loader() const { return *loader_; }

  // IContentPackageHost
  bool IsSessionActive() override;
  std::vector<CContentPackage*> GetKnownPackages() override;
  void HandleContentScanResult(ContentScanResult& result) override;

  void ScanStep();

  int32_t StartContentScan(uint32_t kind, bool force);
  bool IsContentReady(uint32_t flag) const;
  int32_t MountContentPackages(uint32_t value);
  int32_t UnmountContentPackages();

  // The online side the packages ask and tell (null: none), for an online side made after them.
  void SetOnlineSide(IContentOnlineSide* online) { online_ = online; }

  void Open() { closed_ = false; }
  void Close();

  // The listed packages, in the order they were listed.
  std::vector<const CContentPackage*> GetPackages() const;
  uint32_t GetScanKind() const { return scanKind_; }
  bool IsScanWanted() const { return wanted_; }

  void AddListener(IContentScanListener* listener);
  void RemoveListener(IContentScanListener* listener);

 private:
  class FileManagerMounts;

  std::string Location() const;
  bool IsListed(const CContentPackage* package) const;
  // Names ignore case.
  bool IsPathListed(const std::string& path) const;
  // False when it is not listed.
  bool DestroyListed(CContentPackage* package);
  void HandleTaken(ContentScanResultPtr result);

  IContentLoader* loader_;
  IContentOnlineSide* online_;
  std::unique_ptr<IContentMounts> ownMounts_;
  IContentMounts* mounts_;
  std::string location_;
  std::vector<std::unique_ptr<CContentPackage>> listed_;
  std::vector<IContentScanListener*> listeners_;
  uint32_t scanKind_ = 0;
  uint32_t lastKind_ = 0;
  bool wanted_ = false;
  bool closed_ = false;
  uint32_t wantedKind_ = 0;
};

}  // namespace qv
