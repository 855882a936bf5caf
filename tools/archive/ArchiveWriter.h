// The archive writer: builds "Arch04" archives, the only writer of the format (the engine only
// reads it, see engine/resource/archive/ResourceArchive.h for the byte layout). Tools, the sample
// game's build and tests use it.
//
// What it writes
// - Header with the given flags and values (0 unless set), a name block holding every distinct name
//   once (the root's "" at offset 0), the file records, the directory records, then the member data
//   in record order, members back to back.
// - Directories: every folder on a member's path, intermediate ones and the root "" included, plus
//   those added with AddDirectory; sorted by StrICompare of their full paths; each directory's files
//   sorted by StrICompare of the file name; first-child/next-sibling links follow the sorted order.
//   Names that differ only in ASCII case are one directory (its first spelling) or a duplicate file.
// - Compressed members: 64 KB chunks deflated with libdeflate in zlib format; a chunk that
//   compression does not shrink is stored (packed length = unpacked length). Every chunk is padded
//   to a multiple of 4 bytes from the member's start, and the stored size counts the last chunk's
//   padding too. An empty member is always written plain: the reader cannot open an empty
//   compressed member.
// - Chunks are compressed on a pool of threads; the bytes written never depend on the thread count.
//
// Member paths use '\' (a '/' is turned into '\'); they are refused when empty, absolute, with an
// empty, "." or ".." component, with a NUL byte, or when the engine's name check (CheckGameName)
// refuses them: a ':' anywhere, 260 characters or more. Every member written can be looked up.
//
// Threads: one ArchiveWriter belongs to one thread; Build/Write start and join their own workers.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::tools {

// How one member's bytes are stored.
enum class MemberPacking : uint8_t {
  kArchiveDefault,  // the writer's SetStore choice
  kPlain,
  kCompressed,
};

// Where a member landed, in file-record order (after Build or Write).
struct LaidOutMember {
  std::string path;  // game path with '\'
  uint32_t recordIndex;
  uint64_t recordOffset;  // of its 32-byte file record
  uint64_t dataOffset;
  uint64_t storedSize;
  uint64_t unpackedSize;
  uint32_t compressed;
};

struct LaidOutDirectory {
  std::string path;  // "" for the root
  uint32_t recordIndex;
  uint64_t recordOffset;  // of its 16-byte directory record
};

struct ArchiveLayout {
  uint32_t nameBlockSize = 0;
  uint64_t fileRecordsOffset = 0;
  uint64_t directoryRecordsOffset = 0;
  uint64_t dataOffset = 0;  // where member data starts
  uint64_t totalSize = 0;
  std::vector<LaidOutMember> members;
  std::vector<LaidOutDirectory> directories;
};

class ArchiveWriter {
 public:
  static constexpr int kDefaultLevel = 6;

  // Store every member of packing kArchiveDefault plainly (no compression).
  void SetStore(bool store) { store_ = store; }
  // libdeflate level, 0 to 12.
  void SetLevel(int level) { level_ = level; }
  // Compression threads; 0 (the default) uses std::thread::hardware_concurrency().
  void SetThreadCount(unsigned threads) { threads_ = threads; }
  void SetFlag(uint32_t index, uint32_t value) { flags_.at(index) = value; }
  void SetValue(uint32_t index, uint32_t value) { values_.at(index) = value; }

  // Each Add answers false (and Error() says why) for a refused path or a duplicate member.
  bool AddMember(std::string_view path, std::span<const uint8_t> bytes,
                 MemberPacking packing = MemberPacking::kArchiveDefault);
  bool AddMember(std::string_view path, std::string_view bytes,
                 MemberPacking packing = MemberPacking::kArchiveDefault);
  // The file is read when the archive is built.
  bool AddFile(std::string_view path, const std::string& sourceFile,
               MemberPacking packing = MemberPacking::kArchiveDefault);
  // A directory with no member of its own (and its parents).
  bool AddDirectory(std::string_view path);
  // Every regular file below folder as a member named by its relative path, and every folder
  // below it as a directory. Links to files are followed; links to folders are skipped. A file or
  // folder whose name holds a '\' is refused (with its path), as is any path refused above.
  bool AddFolderTree(const std::string& folder, MemberPacking packing = MemberPacking::kArchiveDefault);

  // For deliberately odd archives: the stored bytes are written as given, and the record carries
  // the given unpacked size and compressed value.
  bool AddRawMember(std::string_view path, std::span<const uint8_t> storedBytes, uint64_t unpackedSize,
                    uint32_t compressed);

  // The whole archive in memory, or in a file (written to "<path>.tmp", then renamed over the path).
  bool Build(std::vector<uint8_t>& out);
  bool Write(const std::string& outPath);

  const std::string& Error() const { return error_; }
  const ArchiveLayout& Layout() const { return layout_; }

 private:
  struct Member {
    std::string directory;  // canonical spelling
    std::string name;
    std::vector<uint8_t> bytes;
    std::string sourceFile;  // read at build time when not empty
    MemberPacking packing;
    bool raw = false;
    uint64_t rawUnpackedSize = 0;
    uint32_t rawCompressed = 0;
  };

  bool AddEntry(std::string_view path, Member member);
  // Registers the directory and its parents; answers its canonical spelling.
  std::string EnsureDirectory(const std::string& path);
  bool Fail(std::string text);

  std::vector<Member> members_;
  std::vector<std::string> directories_;  // canonical spellings, in the order added
  bool store_ = false;
  int level_ = kDefaultLevel;
  unsigned threads_ = 0;
  std::array<uint32_t, 3> flags_{};
  std::array<uint32_t, 4> values_{};
  std::string error_;
  ArchiveLayout layout_;
};

// The chunked form of a compressed member (what the writer stores for it): 64 KB chunks, each
// {u32 packed, u32 unpacked, bytes, padding to 4}. storeEveryChunk writes every chunk unpacked.
// Empty for empty input.
std::vector<uint8_t> EncodeCompressedMember(std::span<const uint8_t> bytes,
                                            int level = ArchiveWriter::kDefaultLevel,
                                            bool storeEveryChunk = false);

}  // namespace qv::tools
