// Bundle files: what a bundle names (folders of members, single members) and the small resources
// it carries inside itself. This folder reads the file; loading what it names is the resource
// bundle's job. The writer is tools/bundle.
//
// File format (little-endian, no alignment between sections)
// - Header, 28 bytes: "BNDL", u32 version 4, u32 label offset (into the name block), u32
//   name-block size, u32 folder count, u32 member-name count, u32 embedded count.
// - Folder count x folder path: u16 length, then that many characters (no terminator). Every file
//   below each folder, recursively, becomes a member (BundleFolders.h).
// - Name block: name-block size bytes of NUL-terminated names.
// - Member-name count x u32: offset of a member name in the name block.
// - Embedded count x record: u32 name offset (in the name block), u32 size, then size bytes of
//   resource data, which the resource's type handler reads as a stream.
//
// Bundles are outside input. Before anything is allocated, the counts and the name-block size
// must fit in the rest of the stream. The label and every member or embedded name offset must lie
// inside the name block; the block is kept with one NUL after it, so a last name without its own
// terminator ends at the block's end. A folder path keeps at most kMaxPathSize - 1 characters (the
// rest is skipped) and must be a relative game path: one with a ".." component, a drive or device
// prefix (':'), or a leading separator is refused. Every refusal comes with an error text.
//
// Use (on the resource loader thread, or any one thread per stream)
// 1. ReadBundleContents reads the header, the folder paths, the name block and the member-name
//    offsets, and leaves the stream at the first embedded record.
// 2. ReadBundleEmbedded walks the embedded records one at a time from there: each is handed to
//    the caller's visitor with its name, its size and a bounded stream over its bytes. The visitor
//    may read less than the whole record (or nothing); the walk then skips to the record's end. A
//    visitor that answers false stops the walk there (a load abandoned by its caller).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/stream/Stream.h"

namespace qv {

inline constexpr char kBundleMagic[4] = {'B', 'N', 'D', 'L'};
inline constexpr uint32_t kBundleVersion = 4;
inline constexpr uint32_t kBundleHeaderSize = 28;
// The smallest record of each section: a folder path's length, a member-name offset, and an
// embedded record's name offset and size.
inline constexpr uint32_t kBundleFolderMinSize = 2;
inline constexpr uint32_t kBundleMemberOffsetSize = 4;
inline constexpr uint32_t kBundleEmbeddedHeadSize = 8;

struct BundleHeader {
  uint32_t version = 0;
  uint32_t labelOffset = 0;
  uint32_t nameBlockSize = 0;
  uint32_t folderCount = 0;
  uint32_t memberCount = 0;
  uint32_t embeddedCount = 0;
};

// Everything of a bundle file before its embedded records.
struct BundleContents {
  BundleHeader header;
  std::vector<std::string> folders;     // as stored (cut to kMaxPathSize - 1 characters)
  std::vector<char> nameBlock;          // the block and one NUL after it
  std::vector<uint32_t> memberOffsets;  // each inside the name block
  uint64_t embeddedStart = 0;           // stream position of the first embedded record

  // The name at an offset into the block, or null for an offset outside it.
  const char* NameAt(uint32_t offset) const;
  const char* Label() const { return NameAt(header.labelOffset); }
  const char* MemberName(size_t index) const { return NameAt(memberOffsets[index]); }
};

// Reads from the stream's current position. False, with error set and contents emptied, for a
// refused or unreadable bundle.
bool ReadBundleContents(IStreamIn& stream, BundleContents& contents, std::string& error);

// One embedded record as the visitor sees it. The data stream is lent for the call: its position
// 0 is the record's first byte, its size the record's size, and reads past its end fail (zeros,
// sticky error) without touching the bytes after the record. It may seek when the bundle stream
// can. Never Release it. Answer false to stop the walk.
using BundleEmbeddedVisitor = std::function<bool(const char* name, uint32_t size, IStreamIn& data)>;

enum class BundleWalk : uint8_t {
  kDone,     // every record was handed to the visitor
  kStopped,  // the visitor answered false; the stream stands at the end of that record
  kRefused,  // a record is refused or the stream failed; error says why
};

// Walks the embedded records of contents, starting at the stream's current position (where
// ReadBundleContents left it).
BundleWalk ReadBundleEmbedded(IStreamIn& stream, const BundleContents& contents,
                              const BundleEmbeddedVisitor& visitor, std::string& error);

// The check every folder path of a bundle passes; false (and a reason) when refused.
bool CheckBundleFolderPath(const char* path, std::string& reason);

}  // namespace qv
