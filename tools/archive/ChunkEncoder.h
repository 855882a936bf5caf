// Compressed members as chunk runs: splitting a member into 64 KB chunks, deflating the chunks of a
// whole archive on a pool of threads, and laying them out with their headers and padding. Internal
// to the archive writer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qv::tools::archive_detail {

constexpr uint32_t kChunkSize = 65536;

struct ChunkJob {
  std::span<const uint8_t> input;
  bool store = false;           // write unpacked whatever compression would give
  std::vector<uint8_t> packed;  // the zlib stream; empty when the chunk is stored
};

// Appends the chunks of bytes to jobs.
void SplitIntoChunks(std::span<const uint8_t> bytes, bool store, std::vector<ChunkJob>& jobs);

// Deflates every job not marked store on up to threads workers (0: one per hardware thread). A
// chunk whose zlib stream would not be shorter than its input is left stored. The result does not
// depend on the thread count. False (with error) when a compressor cannot be made.
bool CompressChunks(std::vector<ChunkJob>& jobs, int level, unsigned threads, std::string& error);

// Appends {u32 packed, u32 unpacked, bytes, padding} for each chunk; the padding is counted from
// memberStart, the index in out where the member begins.
void AppendChunks(std::vector<uint8_t>& out, size_t memberStart, std::span<const ChunkJob> chunks);

// Little-endian fields.
void PutU32(std::vector<uint8_t>& out, uint32_t value);
void PutU64(std::vector<uint8_t>& out, uint64_t value);

}  // namespace qv::tools::archive_detail
