// The file decompressor's jobs, its chunk reader and its threads' lifetime.

#include <dirent.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/resource/decompress/DecompressStream.h"
#include "engine/resource/decompress/FileDecompressor.h"
#include "tests/resource/decompress/support/MemberBytes.h"

namespace qv::test {
namespace {

constexpr uint32_t kFull = 65536;
constexpr uint32_t kArea = 4 * kFull;

// A chunk reader over a member file, with the file and the reader's buffer it needs.
struct ReaderOver {
  explicit ReaderOver(const MemberFile& file, uint64_t storedSize)
      : handle(file.Open()), buffer(new uint8_t[CChunkReader::kBufferSize]) {
    reader.Begin(handle.get(), storedSize, buffer.get());
  }
  std::unique_ptr<CArchiveFile> handle;
  std::unique_ptr<uint8_t[]> buffer;
  CChunkReader reader;
};

struct DecompressorRef {
  DecompressorRef() : decompressor(GetFileDecompressor()) {}
  ~DecompressorRef() { ReleaseFileDecompressorReference(decompressor); }
  CFileDecompressor* decompressor;
};

// Jobs take the member's next chunks, as many as their area asks for, and report the sum; once
// the stored bytes ran out a job reports 0 bytes without failing.
TEST(FileDecompressor, JobsTakeTheNextChunksAndReportTheirSum) {
  const std::vector<uint8_t> full = CompressibleBytes(kFull, 7);
  const std::vector<uint8_t> noise = NoiseBytes(kFull, 8);
  const std::vector<uint8_t> tail = CompressibleBytes(4321, 9);
  MemberBuilder builder;
  std::vector<uint8_t> unpacked;
  for (int i = 0; i < 7; ++i) {
    (i % 2 == 0) ? builder.Compressed(full) : builder.Stored(noise);
    const std::vector<uint8_t>& data = (i % 2 == 0) ? full : noise;
    unpacked.insert(unpacked.end(), data.begin(), data.end());
  }
  builder.Compressed(tail);
  unpacked.insert(unpacked.end(), tail.begin(), tail.end());
  const MemberFile file(builder.Bytes());
  ReaderOver over(file, builder.Bytes().size());
  DecompressorRef ref;
  ASSERT_NE(ref.decompressor, nullptr);

  struct Step {
    uint32_t areaSize;
    uint32_t expectedBytes;
  };
  // 8 chunks: one, then none (an area smaller than a chunk), then 4, and the job over the 3
  // remaining chunks gets 2 full ones and the short last one; after them, the end.
  const Step steps[] = {
      {kFull + 100, kFull}, {kFull - 1, 0}, {kArea, kArea}, {kArea, 2 * kFull + 4321}, {kArea, 0}};
  std::vector<uint8_t> area(kArea);
  size_t offset = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "area " << step.areaSize << " at " << offset);
    std::fill(area.begin(), area.end(), 0xab);
    CDecompressJob* job = ref.decompressor->QueueJob(over.reader, area.data(), step.areaSize);
    ASSERT_NE(job, nullptr);
    const DecompressJobResult result = ref.decompressor->WaitJob(job);
    EXPECT_FALSE(result.failed);
    ASSERT_EQ(result.bytes, step.expectedBytes);
    EXPECT_EQ(std::memcmp(area.data(), unpacked.data() + offset, result.bytes), 0);
    offset += result.bytes;
  }
  EXPECT_EQ(offset, unpacked.size());
}

// A bad chunk fails the whole job (not a short one) and leaves the reader failed. A job ended by
// a refused chunk while an earlier one still inflates is reported only after that chunk is done:
// the area is freed at once here, so a worker still writing into it shows as a use after free.
TEST(FileDecompressor, ABadChunkFailsItsJobOnlyOnceItsChunksAreDone) {
  const std::vector<uint8_t> full = CompressibleBytes(kFull, 7);
  const std::vector<uint8_t> junk = NoiseBytes(kFull + 4, 8);
  struct Case {
    const char* name;
    std::vector<uint8_t> member;
  };
  const Case cases[] = {
      {"chunk that does not inflate", MemberBuilder().Compressed(full).Raw(300, 5000, junk).Bytes()},
      {"refused while the first inflates",
       MemberBuilder().Compressed(full).Raw(kFull + 4, kFull, junk).Bytes()},
  };
  DecompressorRef ref;
  ASSERT_NE(ref.decompressor, nullptr);
  // Repeated: without the wait, the late write shows only when the timing lines up (always under
  // ThreadSanitizer, which sees the missing order).
  constexpr int kRounds = 8;
  for (int round = 0; round < kRounds; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const MemberFile file(c.member);
      ReaderOver over(file, c.member.size());
      for (int job = 0; job < 2; ++job) {
        auto area = std::make_unique<uint8_t[]>(kArea);
        const DecompressJobResult result =
            ref.decompressor->WaitJob(ref.decompressor->QueueJob(over.reader, area.get(), kArea));
        area.reset();
        EXPECT_TRUE(result.failed) << "job " << job;
        EXPECT_EQ(result.bytes, 0u);
      }
    }
  }
}

// Lengths are checked before a byte of the chunk reaches the destination.
TEST(ChunkReader, RefusesAChunkBeforeCopyingIt) {
  const std::vector<uint8_t> bytes = NoiseBytes(kFull + 8, 5);
  struct Case {
    const char* name;
    std::vector<uint8_t> member;
  };
  const Case cases[] = {
      {"packed above 65536", MemberBuilder().Raw(kFull + 1, kFull, bytes).Bytes()},
      {"unpacked above 65536", MemberBuilder().Raw(100, kFull + 1, std::span(bytes).first(100)).Bytes()},
      {"packed past the stored bytes", MemberBuilder().Raw(3000, 3000, std::span(bytes).first(2000)).Bytes()},
      {"stored lengths that differ", MemberBuilder().Raw(kFull, 100, std::span(bytes).first(kFull)).Bytes()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MemberFile file(c.member);
    ReaderOver over(file, c.member.size());
    std::vector<uint8_t> destination(kFull, 0xab);
    ChunkInfo chunk;
    EXPECT_TRUE(over.reader.HasMoreData());
    EXPECT_FALSE(over.reader.ReadChunk(destination.data(), chunk));
    EXPECT_TRUE(over.reader.HasError());
    EXPECT_FALSE(over.reader.HasMoreData());
    EXPECT_TRUE(std::all_of(destination.begin(), destination.end(), [](uint8_t v) { return v == 0xab; }));
  }
}

// Threads of this process whose system name starts like the decompressor's (the system keeps 15
// characters: "FileDecompresso" for the manager and the workers alike).
int DecompressorThreads() {
  int count = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  while (dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind("FileDecompresso", 0) == 0) ++count;
  }
  closedir(tasks);
  return count;
}

TEST(FileDecompressor, ThreadsRunFromTheFirstReferenceToTheLast) {
  EXPECT_FALSE(IsFileDecompressorRunning());
  EXPECT_EQ(DecompressorThreads(), 0);

  CFileDecompressor* archiveRef = GetFileDecompressor();
  ASSERT_NE(archiveRef, nullptr);
  EXPECT_TRUE(IsFileDecompressorRunning());
  EXPECT_EQ(DecompressorThreads(), 3);

  // A stream takes a reference of its own, so the threads outlive the first holder.
  const std::vector<uint8_t> data = CompressibleBytes(5000, 3);
  const std::vector<uint8_t> member = MemberBuilder().Compressed(data).Bytes();
  const MemberFile file(member);
  IStreamIn* stream = CreateDecompressStream(file.Open(), member.size(), data.size(), nullptr);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(GetFileDecompressor(), archiveRef);
  ReleaseFileDecompressorReference(archiveRef);
  archiveRef->Release();
  EXPECT_TRUE(IsFileDecompressorRunning());
  std::vector<uint8_t> got(data.size());
  EXPECT_EQ(stream->Read(got.data(), got.size()), 0);
  EXPECT_TRUE(got == data);
  stream->Release();

  EXPECT_FALSE(IsFileDecompressorRunning());
  EXPECT_EQ(DecompressorThreads(), 0);

  // And they come back with the next reference.
  CFileDecompressor* again = GetFileDecompressor();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(DecompressorThreads(), 3);
  again->Release();
  EXPECT_EQ(DecompressorThreads(), 0);
}

}  // namespace
}  // namespace qv::test
