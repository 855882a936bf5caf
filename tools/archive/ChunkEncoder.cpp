/*
 * Cuts member bytes into jobs, deflates the jobs in parallel, and copies the results into the
 * archive image behind eight-byte headers. A job's input is only a view, so the member bytes must
 * stay alive and unmoved from SplitIntoChunks until AppendChunks has copied them. An empty packed
 * buffer is how CompressOne tells AppendChunks to write the raw input.
 */
#include "tools/archive/ChunkEncoder.h"

#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace qv::tools::archive_detail {
namespace {

struct CompressorDeleter {
  void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};
using CompressorPtr = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

void CompressOne(libdeflate_compressor* compressor, ChunkJob& job) {
  // The bound is the worst case for this input size, so the output always fits; the buffer is cut
  // to the real length afterwards.
  job.packed.resize(libdeflate_zlib_compress_bound(compressor, job.input.size()));
  const size_t packed = libdeflate_zlib_compress(compressor, job.input.data(), job.input.size(),
                                                 job.packed.data(), job.packed.size());
  // A stream as long as its input would read back as a stored chunk, so only a shorter one is kept.
  if (packed == 0 || packed >= job.input.size()) {
    job.packed.clear();
  } else {
    job.packed.resize(packed);
  }
  // Neither clear nor a smaller resize gives memory back, and the jobs of a whole archive are held
  // at once.
  job.packed.shrink_to_fit();
}

}  // namespace

void SplitIntoChunks(std::span<const uint8_t> bytes, bool store, std::vector<ChunkJob>& jobs) {
  for (size_t offset = 0; offset < bytes.size(); offset += kChunkSize) {
    ChunkJob job;
    // 150000 bytes give chunks of 65536, 65536 and 18928; empty input adds no job.
    job.input = bytes.subspan(offset, std::min<size_t>(kChunkSize, bytes.size() - offset));
    job.store = store;
    jobs.push_back(std::move(job));
  }
}

bool CompressChunks(std::vector<ChunkJob>& jobs, int level, unsigned threads, std::string& error) {
  if (level < 0 || level > 12) {
    error = "compression level " + std::to_string(level) + " is outside 0..12";
    return false;
  }
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  // At least one worker remains even with no jobs, so threads - 1 below cannot wrap around.
  threads = static_cast<unsigned>(std::min<size_t>(threads, std::max<size_t>(1, jobs.size())));

  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    // A compressor carries working state that threads cannot share, so each worker makes its own.
    CompressorPtr compressor(libdeflate_alloc_compressor(level));
    if (!compressor) {
      failed = true;
      return;
    }
    // The atomic counter gives each index to one worker, so a job's packed buffer needs no lock.
    for (size_t i = next++; i < jobs.size() && !failed; i = next++) {
      if (!jobs[i].store) CompressOne(compressor.get(), jobs[i]);
    }
  };

  std::vector<std::thread> pool;
  pool.reserve(threads - 1);
  for (unsigned i = 1; i < threads; ++i) pool.emplace_back(work);
  // The calling thread is the remaining worker.
  work();
  for (std::thread& thread : pool) thread.join();
  if (failed) {
    error = "cannot make a compressor";
    return false;
  }
  return true;
}

// A 5-byte stored chunk at memberStart takes 8 + 5 = 13 bytes and then three zeros, so the next
// header starts at 16.
void AppendChunks(std::vector<uint8_t>& out, size_t memberStart, std::span<const ChunkJob> chunks) {
  for (const ChunkJob& chunk : chunks) {
    const bool stored = chunk.packed.empty();
    const auto unpacked = static_cast<uint32_t>(chunk.input.size());
    PutU32(out, stored ? unpacked : static_cast<uint32_t>(chunk.packed.size()));
    PutU32(out, unpacked);
    if (stored) {
      out.insert(out.end(), chunk.input.begin(), chunk.input.end());
    } else {
      out.insert(out.end(), chunk.packed.begin(), chunk.packed.end());
    }
    while ((out.size() - memberStart) % 4 != 0) out.push_back(0);
  }
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutU64(std::vector<uint8_t>& out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace qv::tools::archive_detail
