// Archives: single "Arch04" files holding a directory tree of members, each stored plainly or
// compressed in 64 KB chunks. CResourceArchive opens one archive, keeps its directory and file
// tables in one memory block, answers lookups by path (case-insensitive, two binary searches, no
// allocation), lists directories, opens members as input streams (plain members as a window on
// the archive file, compressed members through the file decompressor) and extracts members into
// the engine's private temporary folder.
//
// File format (little-endian, no alignment between sections)
// - Header, 48 bytes: "KVAR", u32 version 3, u32 name-block size, u32 directory count, u32 file
//   count, u32 x 3 flags, u32 x 4 values.
// - Name block: NUL-terminated names addressed by their byte offset in the block.
// - File records, 32 bytes each: u32 name offset, u64 data offset, u64 stored size, u64 unpacked
//   size, u32 compressed (0 plain).
// - Directory records, 16 bytes each: u32 name offset (full path, no leading or trailing
//   separator, the root ""), u32 first child, u32 next sibling (0xFFFFFFFF none), u32 file count.
//   Directory i owns the run of file records after the runs of directories 0..i-1. Directories
//   and each run of files are sorted in StrICompare order.
// - A compressed member is a run of chunks {u32 packed, u32 unpacked <= 65536, packed bytes (a
//   zlib stream, or the bytes themselves when packed is 65536 or equals unpacked), padding to a
//   multiple of 4 from the member's start}; every chunk but the last unpacks to 65536 bytes. A
//   compressed member of stored bytes whose unpacked size is more than they can give under these
//   rules (MaxMemberUnpackedSize, ChunkReader.h) refuses the archive; one of no stored bytes only
//   never opens.
//
// Archives are outside input: every count, offset, link and size is checked against the file
// before it is used or allocated, and directory walks are bounded. A refused archive stays closed.
// A member whose data would run past the end of the file refuses the whole archive: a truncated or
// damaged file shows when it is mounted, not as a read failure somewhere later. Directories that
// are not sorted only make lookups miss.
//
// An open archive holds one reference on the file decompressor, from a successful Open to Close.
// Member streams hold their own reference and their own handle (ArchiveHandlePool.h): a stream
// keeps reading its member after the archive is closed, reopened or destroyed.
//
// Threads
// - Open and Close: one thread, while no other thread uses the archive (the file manager calls
//   them under its mount lock).
// - Lookups, listing, OpenMember and ExtractToTemp: any thread, concurrently. Three pooled file
//   handles serve three member streams at once; a fourth concurrent reader gets a handle of its
//   own, closed with its stream.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/stream/Stream.h"

namespace qv {

class CArchiveFile;
class CArchiveHandlePool;
class CFileDecompressor;
struct FileListNode;

struct ArchiveFileEntry {
  const char* name;  // in the name block
  uint64_t dataOffset;
  uint64_t storedSize;
  uint64_t unpackedSize;
  uint32_t compressed;
};

struct ArchiveDirEntry {
  const char* name;  // full path in the name block; "" for the root
  uint32_t fileCount;
  const ArchiveFileEntry* firstFile;
  const ArchiveDirEntry* firstChild;   // null for none
  const ArchiveDirEntry* nextSibling;  // null for none
};

class CResourceArchive final {
 public:
  static constexpr uint32_t kPooledHandles = 3;

  CResourceArchive();
  ~CResourceArchive();
  CResourceArchive(const CResourceArchive&) = delete;
  CResourceArchive& operator=(const CResourceArchive&) = delete;

  // Closes what was open, reads and checks the header and tables, and opens the pooled handles.
  // False (and closed) when the file cannot be opened or is refused; GetOpenError then says why.
  bool Open(const char* path);
  void Close();
  bool IsOpen() const;
  // Why the last Open failed ("" after a successful one); a static text.
  const char* GetOpenError() const { return openError_; }

  // path splits at its last '\' or '/': the directory part (no separator: the root) is matched
  // case-insensitively but separator-sensitively, the file name case-insensitively.
  const ArchiveFileEntry* FindFile(const char* path) const;
  bool HasFile(const char* path) const;
  bool GetFileOffset(const char* path, uint64_t& offset) const;

  // A plain member as a window on the archive file, a compressed one through the decompressor.
  // Null for an unknown member, a compressed member of stored or unpacked size 0, or when no
  // handle can be had.
  IStreamIn* OpenMember(const char* path);

  // Adds the directory's files not yet in the list (by name, case-insensitive) and then its child
  // directories. An unknown directory adds nothing and answers true; false only when a node
  // cannot be allocated.
  bool ListDirectory(const char* directory, FileListNode** list) const;

  // Copies the member into a new file of the engine's temporary folder and writes its path. True
  // only when every byte was copied.
  bool ExtractToTemp(const char* path, char* outPath, size_t outSize);

  // A pooled handle that is open and free (pooled = true), else a new handle on the archive's path
  // (pooled = false; the caller deletes it). Null when none can be opened.
  CArchiveFile* AcquireFile(bool& pooled);
  // False when the handle is not one of the pooled ones.
  bool ReleaseFile(CArchiveFile* file);

  const char* GetPath() const;
  bool GetFlag(uint32_t index) const;       // index < 3
  uint32_t GetValue(uint32_t index) const;  // index < 4
  const ArchiveDirEntry* GetDirectories() const { return directories_; }
  uint32_t GetDirectoryCount() const { return directoryCount_; }

 private:
  bool ReadHeader(const char* path, IStreamIn& stream);
  bool Refuse(const char* reason);
  const ArchiveDirEntry* FindDirectory(const char* name, size_t length) const;

  CArchiveHandlePool* handles_ = nullptr;  // while open; member streams may keep it longer
  void* block_ = nullptr;  // names, file entries, directory entries, the path
  const ArchiveFileEntry* files_ = nullptr;
  uint32_t fileCount_ = 0;
  const ArchiveDirEntry* directories_ = nullptr;
  uint32_t directoryCount_ = 0;
  const char* path_ = nullptr;
  bool flags_[3] = {};
  uint32_t values_[4] = {};
  CFileDecompressor* decompressor_ = nullptr;
  const char* openError_ = "";
};

}  // namespace qv
