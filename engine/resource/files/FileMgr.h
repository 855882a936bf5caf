// The file manager: the engine's one view of the game's files. It keeps an ordered list of mounts,
// each a folder on disk (CSearchPath) or an archive (CResourceArchive); reading a game file asks
// the mounts in order and takes the first that holds it, and listing a folder merges what every
// mount holds. Beside the mounts it knows the user folder, where settings and saves are written,
// optionally through the online platform's cloud files. "IFileMgr.Default" (FileMgrInterface.h)
// serves its operations to the game module.
//
// Contract
// - GetFileMgr answers the process's manager, built on first use. The engine client mounts the
//   game archives at start-up (engine/resource/mounting) and calls UnmountAll at termination;
//   tests may build managers of their own.
// - Mount: a folder becomes a search path, an existing plain file an archive (null when it cannot
//   be opened; the list stays as it was). The new mount goes to the front, then the list is
//   re-sorted with CompareMountsDlcFirst (MountOrder.h): archives whose path below their source's
//   base contains "DLC" come first, the greatest name first; everything else keeps newest first.
//   baseLength says how much of the path is the base (the working, user or content folder the
//   archive was found in); kBaseFromWorkingFolder takes a relative path as a whole and drops the
//   working folder from an absolute path under it.
// - Names given to lookups and user-file operations are game paths relative to a mount or to the
//   user folder: one leading '\' or '/' is ignored; a name with a ".." component, a drive or
//   device prefix (any ':'), a second leading separator, or too long for a path is refused
//   (gamenames/GameNames.h) and nothing is opened, listed, created or deleted for it. Archive
//   lookups apply the same check.
// - Folder lookups ignore case (the platform layer resolves each component); listings show names
//   as stored on disk. Archives match directory parts separator-sensitively (ResourceArchive.h).
// - ResolvePath copies an archive member to a file of the engine's private temporary folder; the
//   manager deletes those copies in DeleteFile (when the caller is done), UnmountAll and its
//   destructor, and the platform layer removes the folder at exit.
// - User files: OpenUserFileRead/Write try the cloud file of that name first unless noCloud is
//   set (engine/online/cloud; none on this machine), then the file under the user folder. Written
//   user files go through the atomic file output: a temporary file renamed over the old one on
//   Release, so a crash never leaves half a file. DeleteFile takes a user-file name, or the path
//   of a copy ResolvePath made.
// - Block chains are saved and loaded with 64 KB blocks (size class 4).
//
// Threads
// - Any thread may mount, unmount and look up: the mount lock serialises them, so no lookup sees a
//   half-sorted list. Streams returned keep working after the lock is left, also once their mount
//   is unmounted. A mount must not be unmounted while a caller still uses the FileMount it named
//   or the archive FindInArchives answered.
// - User-file operations are serialised by a second lock, the user-path lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/resource/filelist/FileListNode.h"

namespace qv {

class CResourceArchive;
class CSearchPath;
struct BlockChainBlock;

enum class MountKind : uint32_t { Archive = 0, Folder = 1 };

// One entry of the mount list; the handle Mount answers and Unmount takes.
class FileMount {
 public:
  FileMount(MountKind kind, std::string path, std::string orderName);
  ~FileMount();
  FileMount(const FileMount&) = delete;
  FileMount& operator=(const FileMount&) = delete;

  MountKind Kind() const { return kind_; }
  // The path as mounted.
  const std::string& Path() const { return path_; }
  // The part of the path below its base, which the mount order looks at.
  const std::string& OrderName() const { return orderName_; }
  CResourceArchive* Archive() const { return archive_.get(); }
  CSearchPath* Folder() const { return folder_.get(); }

 private:
  friend class CFileMgr;

  MountKind kind_;
  std::string path_;
  std::string orderName_;
  std::unique_ptr<CResourceArchive> archive_;
  std::unique_ptr<CSearchPath> folder_;
};

// What GetMounts reports of one mount.
struct MountInfo {
  MountKind kind;
  std::string path;
};

class CFileMgr {
 public:
  static constexpr size_t kBaseFromWorkingFolder = static_cast<size_t>(-1);
  // The longest folder path ListDirectory takes.
  static constexpr size_t kMaxListPathLength = 519;
  // Block chains of the manager use 64 KB blocks.
  static constexpr int kBlockChainSizeClass = 4;

  CFileMgr();
  ~CFileMgr();
  CFileMgr(const CFileMgr&) = delete;
  CFileMgr& operator=(const CFileMgr&) = delete;

  // ---- Mounts ----
  FileMount* Mount(const char* path, size_t baseLength = kBaseFromWorkingFolder);
  // False for a mount this manager does not hold.
  bool Unmount(FileMount* mount);
  void UnmountAll();
  // The mounts in search order.
  std::vector<MountInfo> GetMounts() const;
  // The mount made from exactly this path, or null.
  FileMount* FindMount(const char* path) const;

  // ---- Lookups ----
  // From `first` on (inclusive; every mount when null or unknown), the first mount that holds the
  // name opens it.
  IStreamIn* OpenFile(const char* name, const FileMount* first = nullptr);
  bool FileExists(const char* name);
  // The first archive that holds the name, and the member's data offset; false when no archive
  // does, or when a folder mount before it holds the name (the loose file wins).
  bool FindInArchives(const char* name, CResourceArchive** archive, uint64_t* dataOffset);
  // The first mount holding the name decides: a folder writes its path, an archive copies the
  // member to a temporary file, writes that path and sets *fromArchive.
  bool ResolvePath(const char* name, char* out, size_t outSize, bool* fromArchive);
  // The path in the first folder mount that holds the name; false when an archive holding it
  // comes first.
  bool ResolveLooseFilePath(const char* name, char* out, size_t outSize);
  // Every mount's entries of the folder, merged by name (the first mount's entry wins); a leading
  // and any trailing separators are ignored. Null when nothing is there or the path is refused.
  FileListNode* ListDirectory(const char* folderPath);
  void FreeListing(FileListNode* list);

  // ---- User files ----
  // The user folder followed by the name; false (and "") when refused or it does not fit.
  bool GetUserFilePath(const char* name, char* out, size_t outSize);
  IStreamIn* OpenUserFileRead(const char* name, bool noCloud);
  IStreamOut* OpenUserFileWrite(const char* name, bool noCloud);
  // A user file by name, or a copy that ResolvePath made by its path; true when deleted.
  bool DeleteFile(const char* path);

  // ---- Block chains (0 success, 1 failure) ----
  int SaveBlockChain(BlockChainBlock* chain, IStreamOut* out);
  int LoadBlockChain(BlockChainBlock** chain, IStreamIn* in);

 private:
  size_t IndexOf(const FileMount* mount) const;  // mounts_.size() when unknown
  void SortAndRecount();
  void DeleteExtractedFiles();
  bool UserFilePath(const char* checkedName, std::string& path) const;

  mutable std::mutex mountLock_;
  std::mutex userPathLock_;
  std::vector<std::unique_ptr<FileMount>> mounts_;
  size_t archiveSpan_ = 0;  // index just past the last archive
  std::vector<std::string> extracted_;  // copies made by ResolvePath, under the mount lock
};

CFileMgr& GetFileMgr();

}  // namespace qv
