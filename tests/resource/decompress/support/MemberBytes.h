// Compressed archive members for the decompressor tests: the stored bytes of a member built chunk
// by chunk (well-formed ones as the archive writer lays them out, and chunks that break the
// format on purpose), test content, and a member written into a file between unrelated bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/platform/ArchiveFile.h"
#include "engine/core/stream/Stream.h"
#include "tests/core/platform/PlatformTestSupport.h"

namespace qv::test {

// Text-like bytes that deflate well (different for every seed).
std::vector<uint8_t> CompressibleBytes(size_t size, uint32_t seed);
// Bytes that do not deflate at all.
std::vector<uint8_t> NoiseBytes(size_t size, uint32_t seed);
// One zlib stream of data.
std::vector<uint8_t> Deflate(std::span<const uint8_t> data);

class MemberBuilder {
 public:
  // data as it is (its lengths: packed = unpacked = data.size()).
  MemberBuilder& Stored(std::span<const uint8_t> data);
  // data as one zlib stream; the stream must come out smaller than data.
  MemberBuilder& Compressed(std::span<const uint8_t> data);
  // A chunk with the lengths given, followed by payload (whatever its size) and the padding.
  MemberBuilder& Raw(uint32_t packed, uint32_t unpacked, std::span<const uint8_t> payload);

  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// A member's stored bytes in a file, after and before unrelated bytes that a reader must not
// take for the member's.
class MemberFile {
 public:
  // fileBytes: how much of the member the file holds (less than all: a file cut short).
  explicit MemberFile(const std::vector<uint8_t>& member, size_t fileBytes = SIZE_MAX);

  // A new file handle standing at the member's first byte; null when it cannot be opened.
  CArchiveFile* Open() const;

 private:
  TempTestFolder folder_;
  std::string path_;
};

// An archive stand-in that takes file handles back, as archives do for their pooled handles.
class RecordingOwner final : public IArchiveFileOwner {
 public:
  ~RecordingOwner();
  void ReturnFile(CArchiveFile* file) override;
  const std::vector<CArchiveFile*>& Returned() const { return returned_; }

 private:
  std::vector<CArchiveFile*> returned_;
};

// Reads the whole stream in pieces that cycle through `pieces` (each clipped to what is left);
// false at the first failed read.
bool ReadAll(IStreamIn& stream, std::span<const size_t> pieces, std::vector<uint8_t>& out);

}  // namespace qv::test
