// Laying an archive out: sorting the directories and files, the name block, the records, and the
// member data (compressed chunks made in parallel).

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

#include "engine/core/string/Strings.h"
#include "tools/common/ToolFiles.h"
#include "tools/archive/ArchiveWriter.h"
#include "tools/archive/ChunkEncoder.h"

namespace qv::tools {
namespace {

using archive_detail::ChunkJob;
using archive_detail::PutU32;
using archive_detail::PutU64;

// The magic and four 32-bit numbers take 20 bytes, the 3 flags 12 and the 4 values 16, which makes
// 48. Build must put exactly this many bytes before the name block.
constexpr uint32_t kHeaderSize = 48;
// A 4-byte name offset, three 8-byte numbers and the 4-byte compressed value.
constexpr uint32_t kFileRecordSize = 32;
constexpr uint32_t kDirectoryRecordSize = 16;
// Marks "no child" or "no sibling" in a directory record. No real index equals it, since Build
// refuses UINT32_MAX directories or more.
constexpr uint32_t kNoDirectory = 0xFFFFFFFFu;

bool ILess(const std::string& a, const std::string& b) { return StrICompare(a.c_str(), b.c_str()) < 0; }

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

class NameBlock {
 public:
  // Answers the name's offset in the block, appending it with a NUL only the first time. Starting
  // empty, "" gets 0, "a.txt" gets 1 and the block is then 7 bytes; a second "a.txt" gets 1 again.
  // Names are compared exactly, so "A.txt" would be a separate entry.
  uint32_t Add(const std::string& name) {
    auto [it, added] = offsets_.emplace(name, static_cast<uint32_t>(bytes_.size()));
    if (added) {
      bytes_.insert(bytes_.end(), name.begin(), name.end());
      bytes_.push_back(0);
    }
    return it->second;
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::map<std::string, uint32_t> offsets_;
  std::vector<uint8_t> bytes_;
};

}  // namespace

// Leaves the collected members and directories as they are and resets the layout, so it can be
// called again. The steps depend on each other: sorting fixes the record order, the names fix
// where the data starts, and the data fixes the offsets that the records carry.
bool ArchiveWriter::Build(std::vector<uint8_t>& out) {
  error_.clear();
  layout_ = ArchiveLayout{};
  out.clear();

  // Directories in lookup order; the root sorts first.
  std::vector<std::string> directories = directories_;
  directories.push_back(std::string());
  std::sort(directories.begin(), directories.end(), ILess);
  std::map<std::string, uint32_t> directoryIndex;
  // A directory's place in the sorted list is also its record index. The lookup is by exact
  // spelling, which works because members carry the canonical spelling that EnsureDirectory gave
  // them.
  for (uint32_t i = 0; i < directories.size(); ++i) directoryIndex.emplace(directories[i], i);

  // Files in record order: by directory, then by name.
  std::vector<std::vector<size_t>> runs(directories.size());
  for (size_t i = 0; i < members_.size(); ++i) runs[directoryIndex.at(members_[i].directory)].push_back(i);
  std::vector<size_t> order;
  for (std::vector<size_t>& run : runs) {
    // No two names in a run compare equal, since AddEntry refuses duplicates, so the order does
    // not depend on the order of adding.
    std::sort(run.begin(), run.end(),
              [&](size_t a, size_t b) { return ILess(members_[a].name, members_[b].name); });
    order.insert(order.end(), run.begin(), run.end());
  }

  std::vector<std::vector<uint8_t>> loaded(members_.size());
  // Views into either the member's own bytes or its entry in loaded. Both vectors must stay
  // unchanged until the data has been written.
  std::vector<std::span<const uint8_t>> contents(members_.size());
  for (size_t i = 0; i < members_.size(); ++i) {
    const Member& member = members_[i];
    if (!member.sourceFile.empty() && !ReadWholeFile(member.sourceFile, loaded[i])) {
      return Fail("cannot read \"" + member.sourceFile + "\"");
    }
    contents[i] = member.sourceFile.empty() ? std::span<const uint8_t>(member.bytes) : loaded[i];
  }

  // Chunks of every compressed member, compressed together so that small members share the pool.
  std::vector<ChunkJob> chunks;
  // Kept as positions because chunks grows while members are split, which would invalidate
  // pointers into it.
  std::vector<std::pair<size_t, size_t>> chunkRange(members_.size());  // first, count
  std::vector<bool> compressed(members_.size(), false);
  for (size_t i : order) {
    const Member& member = members_[i];
    // An explicit packing wins over SetStore: with store_ set, a kArchiveDefault member is written
    // plain but a kCompressed one is still compressed. Raw and empty members are never chunked,
    // whatever their packing.
    const bool compress = member.packing == MemberPacking::kCompressed ||
                          (member.packing == MemberPacking::kArchiveDefault && !store_);
    compressed[i] = !member.raw && compress && !contents[i].empty();
    if (!compressed[i]) continue;
    const size_t first = chunks.size();
    archive_detail::SplitIntoChunks(contents[i], false, chunks);
    chunkRange[i] = {first, chunks.size() - first};
  }
  if (!archive_detail::CompressChunks(chunks, level_, threads_, error_)) return false;

  NameBlock names;
  // Every name has to be in the block before its size is taken below. The later calls of Add for
  // the records then only look offsets up; a name added there would be missing from the bytes
  // already copied.
  names.Add(std::string());
  for (const std::string& directory : directories) names.Add(directory);
  for (size_t i : order) names.Add(members_[i].name);

  if (members_.size() >= UINT32_MAX || directories.size() >= UINT32_MAX ||
      names.Bytes().size() > UINT32_MAX) {
    return Fail("too many members or names for the archive's 32-bit counts");
  }
  const auto fileCount = static_cast<uint32_t>(members_.size());
  const auto directoryCount = static_cast<uint32_t>(directories.size());
  layout_.nameBlockSize = static_cast<uint32_t>(names.Bytes().size());
  layout_.fileRecordsOffset = kHeaderSize + layout_.nameBlockSize;
  // The 64-bit factor matters: 134,217,728 records of 32 bytes already reach 2^32. For a lone
  // "a.txt" in the root, the name block is 7 bytes, the file records start at 55, the directory
  // records at 87 and the data at 103.
  layout_.directoryRecordsOffset = layout_.fileRecordsOffset + uint64_t{kFileRecordSize} * fileCount;
  layout_.dataOffset = layout_.directoryRecordsOffset + uint64_t{kDirectoryRecordSize} * directoryCount;

  // Member data first, so that the records can carry the offsets and sizes.
  out.resize(layout_.dataOffset);
  for (size_t i : order) {
    const Member& member = members_[i];
    const size_t start = out.size();
    if (compressed[i]) {
      const auto [first, count] = chunkRange[i];
      archive_detail::AppendChunks(out, start, std::span<const ChunkJob>(chunks).subspan(first, count));
    } else {
      out.insert(out.end(), contents[i].begin(), contents[i].end());
    }
    LaidOutMember laid;
    laid.path = member.directory.empty() ? member.name : member.directory + '\\' + member.name;
    // Members are laid out in record order, so the count so far is this one's index, and
    // layout_.members[k] matches order[k] below.
    laid.recordIndex = static_cast<uint32_t>(layout_.members.size());
    laid.recordOffset = layout_.fileRecordsOffset + uint64_t{kFileRecordSize} * laid.recordIndex;
    laid.dataOffset = start;
    // Measured from what was appended, so chunk headers and padding count too: a single chunk
    // stored as 10 bytes takes 8 + 10 + 2 = 20.
    laid.storedSize = out.size() - start;
    laid.unpackedSize = member.raw ? member.rawUnpackedSize : contents[i].size();
    laid.compressed = member.raw ? member.rawCompressed : (compressed[i] ? 1u : 0u);
    layout_.members.push_back(std::move(laid));
  }
  layout_.totalSize = out.size();

  // Must come out exactly dataOffset bytes long: a longer head would overwrite member data in the
  // final copy, and a shorter one would leave a gap.
  std::vector<uint8_t> head;
  head.reserve(layout_.dataOffset);
  head.insert(head.end(), {'K', 'V', 'A', 'R'});
  PutU32(head, 3);
  PutU32(head, layout_.nameBlockSize);
  PutU32(head, directoryCount);
  PutU32(head, fileCount);
  for (uint32_t flag : flags_) PutU32(head, flag);
  for (uint32_t value : values_) PutU32(head, value);
  head.insert(head.end(), names.Bytes().begin(), names.Bytes().end());

  for (size_t k = 0; k < order.size(); ++k) {
    const LaidOutMember& laid = layout_.members[k];
    PutU32(head, names.Add(members_[order[k]].name));
    PutU64(head, laid.dataOffset);
    PutU64(head, laid.storedSize);
    PutU64(head, laid.unpackedSize);
    PutU32(head, laid.compressed);
  }

  // Children of each directory in sorted order; the root has no parent.
  std::vector<uint32_t> firstChild(directoryCount, kNoDirectory);
  // With the sorted directories "", "a", "a\b" and "c", the root's first child is 1, the next
  // sibling of 1 is 3, and the first child of 1 is 2.
  std::vector<uint32_t> nextSibling(directoryCount, kNoDirectory);
  // Only a help for appending to the sibling chains; it is not written.
  std::vector<uint32_t> lastChild(directoryCount, kNoDirectory);
  for (uint32_t i = 1; i < directoryCount; ++i) {
    const size_t split = directories[i].rfind('\\');
    const uint32_t parent =
        split == std::string::npos ? 0 : directoryIndex.at(directories[i].substr(0, split));
    if (lastChild[parent] == kNoDirectory) {
      firstChild[parent] = i;
    } else {
      nextSibling[lastChild[parent]] = i;
    }
    lastChild[parent] = i;
  }
  for (uint32_t i = 0; i < directoryCount; ++i) {
    PutU32(head, names.Add(directories[i]));
    PutU32(head, firstChild[i]);
    PutU32(head, nextSibling[i]);
    // Only the count is stored. File records follow directory order, so a directory's first file
    // is the sum of the counts before it: with counts 2, 0 and 3, the third directory starts at
    // file 2.
    PutU32(head, static_cast<uint32_t>(runs[i].size()));
    layout_.directories.push_back(
        {directories[i], i, layout_.directoryRecordsOffset + uint64_t{kDirectoryRecordSize} * i});
  }

  std::copy(head.begin(), head.end(), out.begin());
  return true;
}

bool ArchiveWriter::Write(const std::string& outPath) {
  std::vector<uint8_t> bytes;
  if (!Build(bytes)) return false;
  std::string error;
  // A failed Build has already set the error text; a failed write gets its text through Fail,
  // which also gives the false result.
  return WriteFileAtomically(outPath, bytes, error) || Fail(error);
}

// Runs the same split, compress and append steps as Build, on one thread and with the member
// starting at offset 0. The result is also empty when compression fails.
std::vector<uint8_t> EncodeCompressedMember(std::span<const uint8_t> bytes, int level, bool storeEveryChunk) {
  std::vector<ChunkJob> chunks;
  archive_detail::SplitIntoChunks(bytes, storeEveryChunk, chunks);
  std::string error;
  std::vector<uint8_t> out;
  if (!archive_detail::CompressChunks(chunks, level, 1, error)) return out;
  archive_detail::AppendChunks(out, 0, chunks);
  return out;
}

}  // namespace qv::tools
