/*
 * Keeps the list of content packages in step with the loader's scan results, with scanKind_
 * telling which scan is in progress (0 for none). ScanStep and StartContentScan hand the loader
 * the packages listed at that moment and pass its result to HandleContentScanResult, which mounts
 * or destroys packages and then tells the listeners. Listed packages are owned here while results
 * refer to them by address, so a pending result must be handled or dropped before the list is
 * emptied. Close keeps that order by cancelling the scan before it unmounts.
 */
#include "engine/client/ClientContent.h"

#include <algorithm>
#include <cstring>

#include "engine/core/string/Strings.h"
#include "engine/online/content/LocalContentLoader.h"
#include "engine/resource/files/FileMgr.h"
#include "engine/resource/gamenames/GameNames.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

constexpr uint32_t kContentColour = 0xffffffffu;
// The first pass takes the scan's own changes, later ones take failed mounts and rescan finds. The
// bound ends the work when a mount keeps failing or rescans keep asking for more.
constexpr int kPasses = 3;
// The flag byte of the scans the client asks for itself.
constexpr uint8_t kClientScanFlag = 0;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Either separator matches the other and only ASCII letters fold, so "C:/DLC/a.zip" starts with
// "c:\dlc\".
bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    const char a = LowerAscii(text[i]);
    const char b = LowerAscii(prefix[i]);
    if (a != b && !(IsSeparator(a) && IsSeparator(b))) return false;
  }
  return true;
}

// Mount order names are taken below the user folder, as for the archives mounted at start-up.
size_t BaseLength(const std::string& location) {
  // Counts the folder name plus its closing separator: a 40-character location ending in a
  // 7-character folder name gives 40 - 8 = 32. A location without that ending counts in full.
  const size_t tail = std::strlen(kContentLocationFolder) + 1;
  if (location.size() > tail &&
      StartsWithIgnoringCase(location.substr(location.size() - tail), std::string(kContentLocationFolder) + '\\')) {
    return location.size() - tail;
  }
  return location.size();
}

std::string PathOf(const CContentPackage& package) { return package.folder + package.fileName; }

}  // namespace

// The archives in the content location are also mounted at start-up, before the first scan result
// arrives: a package whose archive is mounted already takes over that mount instead of mounting it
// a second time, so its removal unmounts it.
class CClientContent::FileManagerMounts final : public IContentMounts {
 public:
  explicit FileManagerMounts(CFileMgr* files) : files_(files) {}
  FileMount* Mount(const std::string& path, size_t baseLength) override {
    if (FileMount* existing = Files().FindMount(path.c_str())) return existing;
    return Files().Mount(path.c_str(), baseLength);
  }
  void Unmount(FileMount* mount) override { Files().Unmount(mount); }

 private:
  CFileMgr& Files() const { return files_ != nullptr ? *files_ : GetFileMgr(); }
  CFileMgr* files_;
};

// The location must end with a separator, or "C:\dlc" would also accept "C:\dlc2\a.zip". With
// "C:\dlc\", the path "c:/DLC/a.zip" leaves "a.zip" for the name check, while "C:\dlc\\a.zip"
// leaves a leading separator and is refused.
bool IsInsideContentLocation(const CContentPackage& package, const std::string& location) {
  if (location.empty() || !IsSeparator(location.back()) || package.fileName.empty()) return false;
  const std::string path = PathOf(package);
  if (!StartsWithIgnoringCase(path, location)) return false;
  const std::string below = path.substr(location.size());
  if (below.empty() || IsSeparator(below[0])) return false;
  return CheckGameName(below.c_str()) != nullptr;
}

CClientContent::CClientContent(ClientContentSources sources)
    : loader_(sources.loader != nullptr ? sources.loader : &GetLocalContentLoader()),
      online_(sources.online),
      mounts_(sources.mounts),
      location_(std::move(sources.location)),
      closed_(sources.closed) {
  if (mounts_ == nullptr) {
    ownMounts_ = std::make_unique<FileManagerMounts>(sources.fileMgr);
    mounts_ = ownMounts_.get();
  }
  // IsInsideContentLocation refuses every package when the location lacks its closing separator.
  if (!location_.empty() && !IsSeparator(location_.back())) location_ += '\\';
}

CClientContent::~CClientContent() = default;

std::string CClientContent::Location() const { return location_.empty() ? GetUserContentLocation() : location_; }

bool CClientContent::IsSessionActive() { return online_ != nullptr && online_->IsSessionActive(); }

std::vector<CContentPackage*> CClientContent::GetKnownPackages() {
  std::vector<CContentPackage*> known;
  known.reserve(listed_.size());
  for (const auto& package : listed_) known.push_back(package.get());
  return known;
}

std::vector<const CContentPackage*> CClientContent::GetPackages() const {
  std::vector<const CContentPackage*> packages;
  packages.reserve(listed_.size());
  for (const auto& package : listed_) packages.push_back(package.get());
  return packages;
}

// Equal length plus a matching prefix makes this a whole-path comparison under the same case and
// separator rules.
bool CClientContent::IsPathListed(const std::string& path) const {
  return std::any_of(listed_.begin(), listed_.end(), [&](const auto& p) {
    const std::string listedPath = PathOf(*p);
    return listedPath.size() == path.size() && StartsWithIgnoringCase(listedPath, path);
  });
}

// Compares addresses without reading the package, so it can be asked about a pointer whose package
// is already destroyed.
bool CClientContent::IsListed(const CContentPackage* package) const {
  return std::any_of(listed_.begin(), listed_.end(), [&](const auto& p) { return p.get() == package; });
}

// Frees the package, so the caller's pointer must not be used after a true return. Unmounting and
// printing come before the erase because both still read the package.
bool CClientContent::DestroyListed(CContentPackage* package) {
  auto found = std::find_if(listed_.begin(), listed_.end(), [&](const auto& p) { return p.get() == package; });
  if (found == listed_.end()) return false;
  if (package->mount != nullptr) {
    mounts_->Unmount(package->mount);
    package->mount = nullptr;
    GetConsoleRepository().Print(kContentColour, 0, "[content] package unmounted: %s\n", PathOf(*package).c_str());
  }
  listed_.erase(found);
  return true;
}

// Works on a copy of the changes, pass by pass. A new package has one owner throughout: unlisted
// until it is applied, then listed_. Those refused, dropped as duplicates or never mounted are
// destroyed with unlisted on return.
void CClientContent::HandleContentScanResult(ContentScanResult& result) {
  if (online_ != nullptr) online_->NoticeContentScan();
  const std::string location = Location();

  // New packages are the client's from here on: listed when applied, destroyed otherwise.
  std::vector<std::unique_ptr<CContentPackage>> unlisted;
  std::vector<ContentChange> pending;
  pending.reserve(result.changes.size());
  for (size_t i = 0; i < result.changes.size(); ++i) {
    ContentChange change = result.changes[i];
    if (change.kind == kContentChangeAdded) {
      // Takes ownership out of the result, so the result no longer frees a package that may end up
      // listed.
      change.package = result.ClaimPackage(i);
      if (change.package != nullptr) unlisted.emplace_back(change.package);
    }
    pending.push_back(change);
  }

  bool changed = false;
  for (int pass = 0; pass < kPasses && !pending.empty(); ++pass) {
    const bool lastPass = pass == kPasses - 1;
    std::vector<ContentChange> next;
    for (const ContentChange& change : pending) {
      CContentPackage* package = change.package;
      switch (change.kind) {
        case kContentChangeRemoved:
          // The list check comes before any read of the package, so a repeated removal of the same
          // one is skipped.
          if (package != nullptr && IsListed(package)) {
            changed |= package->changed;
            DestroyListed(package);
          }
          break;
        case kContentChangeAdded: {
          // A second package of a listed archive would share its mount: the first one's removal
          // would leave it pointing at a mount that is gone.
          if (package == nullptr || IsListed(package) || IsPathListed(PathOf(*package))) break;
          if (!IsInsideContentLocation(*package, location)) {
            GetConsoleRepository().Print(kContentColour, 0, "[content] package refused: %s\n",
                                         PathOf(*package).c_str());
            break;
          }
          // A package that needs no mount keeps a null mount, which DestroyListed takes as nothing
          // to unmount.
          if (!package->needsNoMount) package->mount = mounts_->Mount(PathOf(*package), BaseLength(location));
          if (package->needsNoMount || package->mount != nullptr) {
            auto owned = std::find_if(unlisted.begin(), unlisted.end(),
                                      [&](const auto& p) { return p.get() == package; });
            // The pointer is moved into the list before its emptied slot is erased; erasing first
            // would destroy the package.
            listed_.push_back(std::move(*owned));
            unlisted.erase(owned);
            if (package->mount != nullptr) {
              GetConsoleRepository().Print(kContentColour, 0, "[content] package mounted: %s\n",
                                           PathOf(*package).c_str());
            }
            if (online_ != nullptr) online_->PostOfferEvent(*package, change.value, kOfferStateMounted);
          } else {
            if (online_ != nullptr) online_->PostOfferEvent(*package, change.value, kOfferStateMountFailed);
            // The package stays in unlisted for the retry. A mount failing in all three passes
            // posts three failure events, and the package is then destroyed.
            if (!lastPass) next.push_back(change);
          }
          break;
        }
        case kContentChangeFoundAgain:
          if (package != nullptr && IsListed(package) && online_ != nullptr) {
            online_->PostOfferEvent(*package, change.value, kOfferStateFoundAgain);
          }
          break;
        case kContentChangeRescan: {
          std::vector<ContentChange> scanned;
          // Finds of a rescan need a further pass, so none is run in the last one. A rescan met in
          // the first pass leaves its finds two passes: one to mount, one to retry.
          if (lastPass || !loader_->ScanNow(change, scanned)) {
            result.value = 1;
            // Whatever a failed scan left is not applied; its new packages are still ours to free.
            if (!lastPass) {
              for (const ContentChange& found : scanned) {
                if (found.kind == kContentChangeAdded) delete found.package;
              }
            }
            break;
          }
          for (const ContentChange& found : scanned) {
            // Owned from here on, even if the package is never listed.
            if (found.kind == kContentChangeAdded && found.package != nullptr) unlisted.emplace_back(found.package);
            next.push_back(found);
          }
          break;
        }
        default:
          break;
      }
    }
    pending = std::move(next);
  }

  if (online_ != nullptr) online_->RecomputeOfferStates();
  const bool full = result.kind == kContentScanKindFull || result.flag != 0;
  // Copied because a listener may add or remove listeners while it is being told, which would
  // invalidate the iteration.
  const std::vector<IContentScanListener*> listeners = listeners_;
  for (IContentScanListener* listener : listeners) listener->OnContentScanHandled(result.value, full, changed);
}

void CClientContent::HandleTaken(ContentScanResultPtr result) {
  if (result != nullptr) HandleContentScanResult(*result);
}

void CClientContent::ScanStep() {
  if (closed_) return;
  if (scanKind_ != 0) {
    if (ContentScanResultPtr result = loader_->TakeResult(false)) {
      // Cleared before handling, so a scan that a listener starts from its callback is not wiped
      // out afterwards. The check below then sees that new scan.
      scanKind_ = 0;
      HandleContentScanResult(*result);
    }
  }
  if (scanKind_ != 0 || !wanted_ || IsSessionActive()) return;
  // A refused request leaves wanted_ set, so the next frame tries again.
  if (loader_->RequestScan(wantedKind_, kClientScanFlag, GetKnownPackages())) {
    scanKind_ = kContentScanKindFrame;
    wanted_ = false;
  }
}

// The returned 0 does not tell whether a scan was started.
int32_t CClientContent::StartContentScan(uint32_t kind, bool force) {
  if (closed_ || IsSessionActive()) return 0;
  // lastKind_ starts at 0, so an unforced first call with kind 0 only marks a scan wanted, for
  // ScanStep to request.
  if (kind == lastKind_ && !force) {
    wanted_ = true;
    wantedKind_ = kind;
    return 0;
  }
  lastKind_ = kind;
  ContentScanResultPtr cancelled = loader_->Cancel();
  // Applied before the new request, so that GetKnownPackages below already reflects the cancelled
  // scan's changes.
  if (scanKind_ != 0) HandleTaken(std::move(cancelled));
  cancelled.reset();
  scanKind_ = 0;
  if (!loader_->RequestScan(kContentScanKindFull, kClientScanFlag, GetKnownPackages())) return 0;
  scanKind_ = kContentScanKindFull;
  ContentScanResultPtr finished = loader_->TakeResult(false);
  if (finished == nullptr) return 0;  // still running: the frame step takes it
  scanKind_ = 0;
  HandleContentScanResult(*finished);
  // Asked for only when the full scan finished at once. If ScanStep takes the full result later,
  // no follow-up is requested.
  if (loader_->RequestScan(kContentScanKindFollowUp, kClientScanFlag, GetKnownPackages())) {
    scanKind_ = kContentScanKindFollowUp;
  }
  return 0;
}

// With no scan in progress the answer is false, whatever the flag.
bool CClientContent::IsContentReady(uint32_t flag) const {
  if (scanKind_ == kContentScanKindFrame || scanKind_ == kContentScanKindFull) return true;
  if (scanKind_ == kContentScanKindFollowUp) return flag != 0;
  return false;
}

int32_t CClientContent::MountContentPackages(uint32_t /*value*/) {
  if (online_ != nullptr) {
    online_->NoticeContentScan();
    online_->RecomputeOfferStates();
  }
  return 0;
}

// Ends because DestroyListed erases the package it is given, newest first.
int32_t CClientContent::UnmountContentPackages() {
  while (!listed_.empty()) DestroyListed(listed_.back().get());
  return 0;
}

void CClientContent::Close() {
  // The scan's known packages are about to go: its result must never be applied.
  if (scanKind_ != 0) loader_->Cancel();
  scanKind_ = 0;
  wanted_ = false;
  UnmountContentPackages();
  // Set last; a later UnmountContentPackages still works, as it does not check this.
  closed_ = true;
}

// Null and duplicates are ignored, so each listener is told once per result and one RemoveListener
// is enough.
void CClientContent::AddListener(IContentScanListener* listener) {
  if (listener != nullptr && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) {
    listeners_.push_back(listener);
  }
}

void CClientContent::RemoveListener(IContentScanListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

}  // namespace qv
