// The bundle writer: builds "BNDL" version-4 files, the only writer of the format (the engine only
// reads it; engine/resource/bundlefile/BundleFile.h has the byte layout). Tools, the sample game's
// content build and tests use it.
//
// What it writes
// - The header, the folder paths in the order added, the name block, the member-name offsets in
//   the order added, then the embedded records in the order added.
// - The name block holds every distinct name once, byte for byte: the label first (at offset 0;
//   "" when none is set), then member names and embedded names as first seen.
//
// What it refuses (Error() says why), so that the engine takes every bundle it writes
// - folder paths the engine refuses (a leading separator, ':' or a ".." component) or would cut
//   (kMaxPathSize characters or more); '/' is written as '\';
// - empty names, names with a NUL byte, and a second embedded resource of a name already embedded
//   (ignoring ASCII case, as resource names do): it would never be loaded;
// - embedded data, a name block or counts that do not fit the format's 32-bit fields.
// AddRawFolder writes a path as given, for deliberately odd bundles in tests.
//
// Threads: one BundleWriter belongs to one thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::tools {

struct BundleEmbeddedLayout {
  std::string name;
  uint32_t nameOffset;
  uint64_t recordOffset;  // of its name offset field
  uint64_t dataOffset;
  uint32_t size;
};

// Where everything landed (after Build or Write).
struct BundleLayout {
  uint32_t labelOffset = 0;
  uint32_t nameBlockSize = 0;
  uint64_t nameBlockOffset = 0;
  uint64_t memberOffsetsOffset = 0;
  uint64_t embeddedOffset = 0;
  uint64_t totalSize = 0;
  std::vector<uint32_t> memberNameOffsets;
  std::vector<BundleEmbeddedLayout> embedded;
};

class BundleWriter {
 public:
  bool SetLabel(std::string_view label);
  bool AddFolder(std::string_view path);
  bool AddRawFolder(std::string_view path);
  bool AddMember(std::string_view name);
  bool AddEmbedded(std::string_view name, std::span<const uint8_t> bytes);
  bool AddEmbedded(std::string_view name, std::string_view bytes);
  // The file is read at once.
  bool AddEmbeddedFile(std::string_view name, const std::string& sourceFile);

  // The whole bundle in memory, or in a file (written to "<path>.tmp", then renamed over the path).
  bool Build(std::vector<uint8_t>& out);
  bool Write(const std::string& outPath);

  const std::string& Error() const { return error_; }
  const BundleLayout& Layout() const { return layout_; }

 private:
  struct Embedded {
    std::string name;
    std::vector<uint8_t> bytes;
  };

  bool CheckName(std::string_view what, std::string_view name);
  bool Fail(std::string text);

  std::string label_;
  std::vector<std::string> folders_;
  std::vector<std::string> members_;
  std::vector<Embedded> embedded_;
  std::string error_;
  BundleLayout layout_;
};

}  // namespace qv::tools
