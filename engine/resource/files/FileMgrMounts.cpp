// The mount list: mounting, unmounting and the order of the list.

#include "engine/core/platform/Platform.h"
#include "engine/resource/archive/ResourceArchive.h"
#include "engine/resource/files/FileMgr.h"
#include "engine/resource/files/MountOrder.h"
#include "engine/resource/files/SearchPath.h"

namespace qv {

FileMount::FileMount(MountKind kind, std::string path, std::string orderName)
    : kind_(kind), path_(std::move(path)), orderName_(std::move(orderName)) {}

// Defined here because the unique_ptr members need the complete archive and folder types to delete
// them; the header only declares those types.
FileMount::~FileMount() = default;

CFileMgr::CFileMgr() { mounts_.reserve(8); }

CFileMgr::~CFileMgr() { UnmountAll(); }

CFileMgr& GetFileMgr() {
  // A function-local static: the language builds it once, even when several threads make the first
  // call together.
  static CFileMgr manager;
  return manager;
}

FileMount* CFileMgr::Mount(const char* path, size_t baseLength) {
  if (StrIsEmpty(path)) return nullptr;
  std::unique_ptr<FileMount> mount;
  // The folder or archive is opened before the lock is taken, so lookups go on meanwhile and a
  // failure leaves the list untouched.
  if (IsDirectory(path)) {
    mount = std::make_unique<FileMount>(MountKind::Folder, path, MountOrderName(path, baseLength));
    mount->folder_ = std::make_unique<CSearchPath>();
    if (!mount->folder_->Init(path)) return nullptr;
  } else if (IsPlainFile(path)) {
    mount = std::make_unique<FileMount>(MountKind::Archive, path, MountOrderName(path, baseLength));
    mount->archive_ = std::make_unique<CResourceArchive>();
    if (!mount->archive_->Open(path)) return nullptr;
  } else {
    return nullptr;
  }

  std::lock_guard<std::mutex> lock(mountLock_);
  // The handle stays valid through later inserts and sorts, because those move the owning pointers
  // and not the FileMount itself.
  FileMount* handle = mount.get();
  // Inserting at the front is what gives newest first; the stable sort then lifts DLC archives.
  // With dlc1.pak, a.pak mounted and b.pak added, b, dlc1, a becomes dlc1, b, a.
  mounts_.insert(mounts_.begin(), std::move(mount));
  SortAndRecount();
  return handle;
}

FileMount* CFileMgr::FindMount(const char* path) const {
  if (path == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(mountLock_);
  for (const std::unique_ptr<FileMount>& mount : mounts_) {
    // An exact comparison, case and separators included. If a path was mounted twice, the one
    // earlier in search order is answered.
    if (mount->Path() == path) return mount.get();
  }
  return nullptr;
}

bool CFileMgr::Unmount(FileMount* mount) {
  // Declared outside the locked block so that the mount is destroyed after the lock is released.
  std::unique_ptr<FileMount> removed;
  {
    std::lock_guard<std::mutex> lock(mountLock_);
    const size_t index = IndexOf(mount);
    if (index == mounts_.size()) return false;
    removed = std::move(mounts_[index]);
    mounts_.erase(mounts_.begin() + static_cast<std::ptrdiff_t>(index));
    SortAndRecount();
  }
  return true;
}

void CFileMgr::UnmountAll() {
  std::vector<std::unique_ptr<FileMount>> removed;
  {
    std::lock_guard<std::mutex> lock(mountLock_);
    removed.swap(mounts_);
    mounts_.reserve(8);
    archiveSpan_ = 0;
    DeleteExtractedFiles();
  }
}

std::vector<MountInfo> CFileMgr::GetMounts() const {
  std::lock_guard<std::mutex> lock(mountLock_);
  std::vector<MountInfo> out;
  out.reserve(mounts_.size());
  for (const auto& mount : mounts_) out.push_back({mount->Kind(), mount->Path()});
  return out;
}

// The caller must hold the mount lock. Only addresses are compared, so null or a foreign pointer
// is simply not found.
size_t CFileMgr::IndexOf(const FileMount* mount) const {
  for (size_t i = 0; i < mounts_.size(); ++i) {
    if (mounts_[i].get() == mount) return i;
  }
  return mounts_.size();
}

void CFileMgr::SortAndRecount() {
  SortMounts(mounts_);
  archiveSpan_ = 0;
  // The last archive met sets the span; without archives it stays 0 and FindInArchives looks at
  // nothing.
  for (size_t i = 0; i < mounts_.size(); ++i) {
    if (mounts_[i]->Kind() == MountKind::Archive) archiveSpan_ = i + 1;
  }
}

void CFileMgr::DeleteExtractedFiles() {
  for (const std::string& path : extracted_) PlatformDeleteFile(path.c_str());
  extracted_.clear();
}

}  // namespace qv
