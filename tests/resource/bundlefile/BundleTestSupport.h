// Helpers of the bundle tests: bundles made by the writer, and a whole bundle read back through
// the engine's reader with a chosen amount of each embedded record read by the visitor.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/resource/bundlefile/BundleFile.h"
#include "tools/bundle/BundleWriter.h"

namespace qv::test {

using Bytes = std::vector<uint8_t>;

// How much of an embedded record the visitor reads.
inline constexpr size_t kReadAll = static_cast<size_t>(-1);

struct ReadEmbedded {
  std::string name;
  uint32_t size = 0;
  std::string bytes;  // what the visitor read
  bool readFailed = false;

  bool operator==(const ReadEmbedded&) const = default;
};

struct ReadBundle {
  bool accepted = false;
  BundleWalk walk = BundleWalk::kRefused;
  std::string error;
  std::string label;
  std::vector<std::string> folders;
  std::vector<std::string> members;
  std::vector<ReadEmbedded> embedded;
};

// Reads the bundle from the stream's position. reads[i] is how many bytes the visitor asks of
// record i (kReadAll: its size; missing: everything); a request past the record fails there.
inline ReadBundle ReadWholeBundle(IStreamIn& stream, const std::vector<size_t>& reads = {}) {
  ReadBundle out;
  BundleContents contents;
  out.accepted = ReadBundleContents(stream, contents, out.error);
  if (!out.accepted) return out;
  out.label = contents.Label();
  out.folders = contents.folders;
  for (size_t i = 0; i < contents.memberOffsets.size(); ++i) out.members.emplace_back(contents.MemberName(i));
  out.walk = ReadBundleEmbedded(
      stream, contents,
      [&](const char* name, uint32_t size, IStreamIn& data) {
        const size_t index = out.embedded.size();
        const size_t want = index < reads.size() && reads[index] != kReadAll ? reads[index] : size;
        ReadEmbedded record{name, size, std::string(want, '?'), false};
        record.readFailed = want > 0 && data.Read(record.bytes.data(), want) != 0;
        out.embedded.push_back(record);
        return true;
      },
      out.error);
  return out;
}

// A bundle written by the writer; fails the test when the writer refuses it.
inline Bytes BuildBundle(tools::BundleWriter& writer) {
  Bytes bytes;
  EXPECT_TRUE(writer.Build(bytes)) << writer.Error();
  return bytes;
}

inline void PatchU32(Bytes& bytes, uint64_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

// Header fields by their offset.
inline constexpr uint64_t kVersionField = 4;
inline constexpr uint64_t kLabelField = 8;
inline constexpr uint64_t kNameBlockSizeField = 12;
inline constexpr uint64_t kFolderCountField = 16;
inline constexpr uint64_t kMemberCountField = 20;
inline constexpr uint64_t kEmbeddedCountField = 24;

}  // namespace qv::test
