/*
 * Holds CArchiveFile to the bytes of a 100000-byte file and of a registered memory blob. The
 * fixture writes pseudo-random bytes and keeps them in reference_, so a read from any offset can
 * be compared with memory. One test walks the file at random beside a position it tracks itself;
 * the others pin the reported position, failing reads, write modes and blobs. A read is expected
 * to be all or nothing: it delivers the full size, or it fails and leaves zeros in the
 * destination.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/core/platform/ArchiveFile.h"
#include "engine/core/platform/Platform.h"
#include "tests/core/platform/PlatformTestSupport.h"

namespace qv {
namespace {

bool AllZero(const std::vector<uint8_t>& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

class ArchiveFileTest : public ::testing::Test {
 protected:
  static constexpr size_t kFileSize = 100000;

  void SetUp() override {
    ASSERT_TRUE(folder_.Valid());
    // The fixed seed gives the same bytes on every run, so a failing step can be reproduced.
    std::mt19937 random(1234);
    reference_.resize(kFileSize);
    for (char& c : reference_) c = static_cast<char>(random());
    folder_.WriteFile("Reference.bin", reference_);
    path_ = folder_.Engine("Reference.bin");
  }

  test::TempTestFolder folder_;
  std::string reference_;
  std::string path_;
};

// Sizes around the buffer's edges: small reads, the 2047-byte switch to direct reads, a full buffer.
size_t PickSize(std::mt19937& random) {
  // The first three cases give 1 to 16, 2040 to 2055 and 4090 to 4101 bytes, so both sides of each
  // edge come up. No case gives 0, which the random walk relies on: at the very end of the file
  // the next read has to fail.
  switch (random() % 4) {
    case 0:
      return 1 + random() % 16;
    case 1:
      return 2040 + random() % 16;
    case 2:
      return 4090 + random() % 12;
    default:
      return 1 + random() % 12000;
  }
}

TEST_F(ArchiveFileTest, BufferedReadsMatchTheFile) {
  CArchiveFile file;
  ASSERT_TRUE(file.Open(path_.c_str()));
  std::mt19937 random(99);
  // The test's own idea of the file position. It must follow every Seek and every successful Read,
  // or the comparisons below look at the wrong bytes.
  uint64_t position = 0;
  for (int step = 0; step < 3000; ++step) {
    if (random() % 8 == 0) {
      position = random() % kFileSize;
      ASSERT_TRUE(file.Seek(position));
    }
    const size_t size = PickSize(random);
    // Prefilled with a nonzero byte, so a failing read that left the buffer untouched would not
    // pass for one that zeroed it.
    std::vector<uint8_t> out(size, 0xcc);
    // A read may end exactly at the end: from 99000, 1000 bytes must succeed and 1001 must fail.
    if (position + size <= kFileSize) {
      ASSERT_TRUE(file.Read(out.data(), size)) << "step " << step;
      ASSERT_EQ(0, std::memcmp(out.data(), reference_.data() + position, size)) << "step " << step;
      position += size;
      uint64_t told = 0;
      ASSERT_TRUE(file.Tell(told));
      ASSERT_EQ(told, position) << "step " << step;
    } else {
      ASSERT_FALSE(file.Read(out.data(), size)) << "step " << step;
      ASSERT_TRUE(AllZero(out)) << "step " << step;
      // The position after a failed read is not pinned down here, so a fresh seek brings file and
      // test back together.
      position = random() % kFileSize;
      ASSERT_TRUE(file.Seek(position));
    }
  }
}

TEST_F(ArchiveFileTest, TellCountsOnlyWhatWasHandedOut) {
  CArchiveFile file;
  ASSERT_TRUE(file.Open(path_.c_str()));
  std::vector<uint8_t> out(3000);
  ASSERT_TRUE(file.Read(out.data(), 10));  // fills the 4096-byte read-ahead
  uint64_t told = 0;
  // The position is that of the caller, 10, although 4096 bytes have been taken from the file.
  ASSERT_TRUE(file.Tell(told));
  EXPECT_EQ(told, 10u);
  // 4086 buffered bytes remain, so 3000 fit even though the size is above the switch to direct
  // reads.
  ASSERT_TRUE(file.Read(out.data(), 3000));  // served from the read-ahead
  ASSERT_TRUE(file.Tell(told));
  EXPECT_EQ(told, 3010u);
  EXPECT_EQ(0, std::memcmp(out.data(), reference_.data() + 10, 3000));

  ASSERT_TRUE(file.Seek(5000));  // the read-ahead is dropped
  ASSERT_TRUE(file.Read(out.data(), 4));
  EXPECT_EQ(0, std::memcmp(out.data(), reference_.data() + 5000, 4));

  // Starts as the opposite of the expected answer, so a call that does not set it is noticed.
  bool atEnd = true;
  ASSERT_TRUE(file.AtEnd(atEnd));
  EXPECT_FALSE(atEnd);
  uint64_t size = 0;
  ASSERT_TRUE(file.GetSize(size));
  EXPECT_EQ(size, kFileSize);
  ASSERT_TRUE(file.SeekEnd());
  ASSERT_TRUE(file.AtEnd(atEnd));
  EXPECT_TRUE(atEnd);
}

TEST_F(ArchiveFileTest, FailedReadsFillTheDestinationWithZeros) {
  CArchiveFile file;
  std::vector<uint8_t> out(5000, 0xcc);
  EXPECT_FALSE(file.Read(out.data(), out.size()));  // not open
  EXPECT_TRUE(AllZero(out));

  ASSERT_TRUE(file.Open(path_.c_str()));
  for (size_t size : {size_t{100}, size_t{5000}}) {  // through the read-ahead and direct
    std::fill(out.begin(), out.end(), 0xcc);
    // 50 real bytes are left, yet the whole requested range must read as zeros afterwards, not
    // just the part past the end.
    ASSERT_TRUE(file.Seek(kFileSize - 50));
    EXPECT_FALSE(file.Read(out.data(), size)) << size;
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + size, [](uint8_t b) { return b == 0; })) << size;
  }

  // Part buffered, the rest beyond the end.
  ASSERT_TRUE(file.Seek(kFileSize - 3000));
  // Reading one byte at 97000 leaves 2999 bytes before the end. The next read asks for 3500, which
  // is 501 too many.
  ASSERT_TRUE(file.Read(out.data(), 1));
  std::fill(out.begin(), out.end(), 0xcc);
  EXPECT_FALSE(file.Read(out.data(), 3500));
  EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 3500, [](uint8_t b) { return b == 0; }));
  // The zero fill stops at the requested size; the byte after it belongs to the caller.
  EXPECT_EQ(out[3500], 0xcc);

  // The object still has the reference file open here. A failed Open also gives that up, as the
  // next check shows.
  EXPECT_FALSE(file.Open(folder_.Engine("missing.bin").c_str()));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(file.Open(folder_.Engine("").c_str()));  // a folder is no file
}

TEST_F(ArchiveFileTest, WriteModes) {
  const std::string path = folder_.Engine("Out\\written.txt");
  folder_.MakeFolder("Out");
  CArchiveFile file;
  EXPECT_FALSE(file.OpenMode(path.c_str(), 0, 3));
  ASSERT_TRUE(file.OpenMode(path.c_str(), 0, CArchiveFile::kModeWriteCreateAlways));
  EXPECT_TRUE(file.Write("xyz", 3));
  std::vector<uint8_t> out(4, 0xcc);
  EXPECT_FALSE(file.Read(out.data(), out.size()));  // a write-only file
  EXPECT_TRUE(AllZero(out));
  EXPECT_TRUE(file.Close());
  EXPECT_FALSE(file.Close());

  // This mode keeps the old contents and starts at offset 0, so "AB" over "xyz" leaves "ABz".
  ASSERT_TRUE(file.OpenMode(path.c_str(), 0, CArchiveFile::kModeWriteOpenAlways));
  EXPECT_TRUE(file.Write("AB", 2));
  file.Close();
  EXPECT_EQ(folder_.ReadFile("Out/written.txt"), "ABz");

  // Opening in this mode empties the file even when nothing is written.
  ASSERT_TRUE(file.OpenMode(path.c_str(), 0, CArchiveFile::kModeWriteCreateAlways));
  file.Close();
  EXPECT_EQ(folder_.ReadFile("Out/written.txt"), "");

  ASSERT_TRUE(file.Open(path_.c_str()));
  EXPECT_FALSE(file.Write("no", 2));  // a read-only file
}

TEST_F(ArchiveFileTest, EmbeddedBlobsReadLikeFiles) {
  constexpr uint32_t kId = 77;
  const std::string blob = reference_.substr(0, 5000);
  // An id can be registered once, and 0 is refused as an id.
  ASSERT_TRUE(RegisterEmbeddedResource(kId, blob.data(), blob.size()));
  EXPECT_FALSE(RegisterEmbeddedResource(kId, blob.data(), blob.size()));
  EXPECT_FALSE(RegisterEmbeddedResource(0, blob.data(), blob.size()));

  CArchiveFile file;
  ASSERT_TRUE(file.OpenResource(kId));
  std::vector<uint8_t> out(4000);
  ASSERT_TRUE(file.Read(out.data(), 100));
  ASSERT_TRUE(file.Read(out.data() + 100, 2900));  // direct
  EXPECT_EQ(0, std::memcmp(out.data(), blob.data(), 3000));
  uint64_t told = 0;
  ASSERT_TRUE(file.Tell(told));
  EXPECT_EQ(told, 3000u);

  // Fewer bytes left than asked: a failure with zeros, not a short copy.
  std::fill(out.begin(), out.end(), 0xcc);
  // 2000 of the 5000 bytes are left after the two reads.
  EXPECT_FALSE(file.Read(out.data(), 2500));
  EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 2500, [](uint8_t b) { return b == 0; }));
  ASSERT_TRUE(file.Seek(4990));
  EXPECT_FALSE(file.Read(out.data(), 20));

  // The last position Seek accepts is 4999; the end itself is reached through SeekEnd.
  EXPECT_FALSE(file.Seek(5000));  // at or past the end is refused
  EXPECT_TRUE(file.Seek(4999));
  EXPECT_TRUE(file.SeekEnd());
  bool atEnd = false;
  ASSERT_TRUE(file.AtEnd(atEnd));
  EXPECT_TRUE(atEnd);

  // A file that cannot be opened for reading falls back to the blob; writing never does.
  ASSERT_TRUE(file.OpenMode(folder_.Engine("absent.bin").c_str(), kId, CArchiveFile::kModeRead));
  uint64_t size = 0;
  // The size of 5000 shows that the blob was opened in place of the absent file.
  ASSERT_TRUE(file.GetSize(size));
  EXPECT_EQ(size, blob.size());
  EXPECT_FALSE(file.OpenMode("", kId, CArchiveFile::kModeWriteCreateAlways));
  file.Close();

  // Registrations outlive the file object. Without this, running the test again in the same
  // process would fail at the first registration, since the id would be taken.
  UnregisterEmbeddedResource(kId);
  EXPECT_FALSE(file.OpenResource(kId));
}

}  // namespace
}  // namespace qv
