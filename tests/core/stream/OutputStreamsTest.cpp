// What only some output kinds do: the memory output's capacity, the buffered output's buffer,
// failing writes on a full device, and atomic replacement.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/stream/MemoryStreamOut.h"
#include "engine/core/stream/Stream.h"
#include "modules/console/ConsoleOutputCapture.h"
#include "tests/core/platform/PlatformTestSupport.h"

namespace qv {
namespace {

// The colour and the text must match in the same line, so a warning about another file, or a plain
// message naming this one, does not count. An empty capture gives false.
bool HasWarning(const std::vector<CConsoleOutputCapture::Line>& lines, const std::string& part) {
  for (const auto& line : lines) {
    if (line.colour == kConsoleColourWarning && line.text.find(part) != std::string::npos) return true;
  }
  return false;
}

TEST(MemoryStreamOutTest, AWriteBeyondTheCapacityCopiesNothing) {
  EXPECT_EQ(CreateMemoryOutStream(nullptr, 8), nullptr);
  char buffer[8] = {};
  CMemoryStreamOut* stream = CreateMemoryOutStream(buffer, 6);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->Write("abcd", 4), 0);
  // Two of the six bytes are left, so three are refused as a whole: the position stays at 4 and
  // the last two bytes keep their zeros.
  EXPECT_EQ(stream->Write("xyz", 3), 1);
  EXPECT_TRUE(stream->HasError());
  EXPECT_EQ(stream->Tell(), 4u);
  EXPECT_EQ(std::string(buffer, 6), std::string("abcd\0\0", 6));
  // The error flag is still set from the refused write, yet this one is taken, because 4 + 2 just
  // reaches the capacity of 6.
  EXPECT_EQ(stream->Write("ef", 2), 0);  // an exact fit
  EXPECT_EQ(std::string(buffer, 6), "abcdef");
  // The capacity itself is a valid position, one past the last byte; 7 lies beyond it.
  EXPECT_EQ(stream->Seek(7), 1);
  EXPECT_EQ(stream->Seek(6), 0);

  // Another buffer starts afresh.
  char other[4] = {};
  EXPECT_FALSE(stream->SetBuffer(nullptr, 4));
  ASSERT_TRUE(stream->SetBuffer(other, sizeof(other)));
  EXPECT_FALSE(stream->HasError());
  EXPECT_EQ(stream->Tell(), 0u);
  EXPECT_EQ(stream->Write("wxyz", 4), 0);
  EXPECT_EQ(std::string(other, 4), "wxyz");
  // The stream is held by a plain pointer, so the test releases it itself, while both arrays are
  // still alive.
  stream->Release();
}

class FileOutputTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test works on a folder that
  // could not be made.
  void SetUp() override { ASSERT_TRUE(folder_.Valid()); }
  // Asks the file system rather than the stream, so bytes still waiting in a stream's buffer do
  // not show in the result.
  uintmax_t SizeOf(const std::string& name) const { return std::filesystem::file_size(folder_.Native(name)); }

  test::TempTestFolder folder_;
};

TEST_F(FileOutputTest, BufferedOutputWritesLargeBlocksAtOnceAndKeepsSmallOnes) {
  const std::string path = folder_.Engine("out.bin");
  IStreamOut* stream = CreateFileOutStream(path.c_str(), 4096);
  ASSERT_NE(stream, nullptr);
  EXPECT_FALSE(stream->CanSeek());
  EXPECT_EQ(stream->Seek(0), 1);

  const std::string large(10240, 'L');
  const std::string small(100, 's');
  ASSERT_EQ(stream->Write(large.data(), large.size()), 0);
  // The block is two and a half buffers of 4096 long. All 10240 bytes must be on disk, not just
  // the 8192 of the full buffers.
  EXPECT_EQ(SizeOf("out.bin"), 10240u);
  ASSERT_EQ(stream->Write(small.data(), small.size()), 0);
  // The 100 bytes fit the buffer and wait there, so the file does not grow yet. Tell counts them
  // all the same: 10240 + 100 = 10340.
  EXPECT_EQ(SizeOf("out.bin"), 10240u);
  EXPECT_EQ(stream->Tell(), 10340u);
  EXPECT_FALSE(stream->HasError());
  stream->Release();
  // Can only be checked after Release, which writes out the waiting 100 bytes.
  EXPECT_EQ(folder_.ReadFile("out.bin"), large + small);
}

TEST_F(FileOutputTest, PlainOutputTruncatesOrAppends) {
  folder_.WriteFile("log.txt", "old;");
  const std::string path = folder_.Engine("log.txt");
  StreamOutPtr append(OpenFileOutStream(path.c_str(), true));
  ASSERT_NE(append, nullptr);
  // When appending, the position starts at the length of the existing text, here the four bytes of
  // "old;".
  EXPECT_EQ(append->Tell(), 4u);
  ASSERT_EQ(append->Write("new;", 4), 0);
  append.reset();
  EXPECT_EQ(folder_.ReadFile("log.txt"), "old;new;");

  StreamOutPtr truncate(OpenFileOutStream(path.c_str(), false));
  ASSERT_NE(truncate, nullptr);
  ASSERT_EQ(truncate->Write("x", 1), 0);
  truncate.reset();
  EXPECT_EQ(folder_.ReadFile("log.txt"), "x");
  EXPECT_EQ(OpenFileOutStream(nullptr, false), nullptr);
  // Missing folders are not created on the way; the open fails with null.
  EXPECT_EQ(CreateFileOutStream(folder_.Engine("no\\such\\folder.bin").c_str(), 64), nullptr);
}

// /dev/full fails every write with "no space left".
TEST(FullDeviceTest, FailedWritesAreReported) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  const std::string block(8192, 'b');
  {
    StreamOutPtr plain(OpenFileOutStream("/dev/full", false));
    ASSERT_NE(plain, nullptr);
    // Without a buffer the bytes go to the device during the call, so this very write reports the
    // failure.
    EXPECT_EQ(plain->Write("abc", 3), 1);
    EXPECT_TRUE(plain->HasError());
  }
  {
    StreamOutPtr buffered(CreateFileOutStream("/dev/full", 4096));
    ASSERT_NE(buffered, nullptr);
    // The block is twice the buffer size, so it cannot just be held back: the device is reached
    // within Write and the failure shows there.
    EXPECT_EQ(buffered->Write(block.data(), block.size()), 1);
    EXPECT_TRUE(buffered->HasError());
  }
  {
    // Only the final flush in Release sees this one fail; it says so on the console.
    CConsoleOutputCapture capture;
    IStreamOut* buffered = CreateFileOutStream("/dev/full", 4096);
    ASSERT_NE(buffered, nullptr);
    // Three bytes fit the buffer, so Write succeeds although they can never be stored. A clear
    // error flag before Release is thus no proof that the data arrived.
    EXPECT_EQ(buffered->Write("abc", 3), 0);
    EXPECT_FALSE(buffered->HasError());
    buffered->Release();
    EXPECT_TRUE(HasWarning(capture.Lines(), "/dev/full"));
  }
}

// Adds a bool parameter to the folder fixture, so each TEST_P body below runs once for each of the
// two kinds.
class AtomicOutputTest : public FileOutputTest, public ::testing::WithParamInterface<bool> {
 protected:
  // The parameter picks the buffered or the plain kind.
  IStreamOut* Open(const std::string& name) {
    const std::string path = folder_.Engine(name);
    return GetParam() ? CreateFileOutStreamAtomic(path.c_str(), 4096) : OpenFileOutStreamAtomic(path.c_str());
  }
};

TEST_P(AtomicOutputTest, ReplacesTheFileOnlyWhenEverythingWasWritten) {
  folder_.WriteFile("settings.cfg", "old settings");
  IStreamOut* stream = Open("settings.cfg");
  ASSERT_NE(stream, nullptr);
  // Longer than the 4096 byte buffer, so the buffered kind too has to put bytes on disk before
  // Release; they must not land in the old file.
  const std::string content(10000, 'n');
  ASSERT_EQ(stream->Write(content.data(), content.size()), 0);
  ASSERT_EQ(stream->Write("end", 3), 0);
  // Until Release the old file is whole; a crash now would leave it so.
  EXPECT_EQ(folder_.ReadFile("settings.cfg"), "old settings");
  EXPECT_TRUE(folder_.Exists("settings.cfg.tmp"));
  stream->Release();
  EXPECT_EQ(folder_.ReadFile("settings.cfg"), content + "end");
  EXPECT_FALSE(folder_.Exists("settings.cfg.tmp"));
  // The name is matched ignoring case, so the existing file is the one replaced.
  stream = Open("SETTINGS.CFG");
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(stream->Write("v2", 2), 0);
  stream->Release();
  EXPECT_EQ(folder_.ReadFile("settings.cfg"), "v2");
  EXPECT_FALSE(folder_.Exists("SETTINGS.CFG"));
}

TEST_P(AtomicOutputTest, AFailedWriteKeepsThePreviousFile) {
  folder_.WriteFile("save.dat", "previous");
  CConsoleOutputCapture capture;
  IStreamOut* stream = Open("save.dat");
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(stream->Write("partial", 7), 0);
  // Both kinds accepted the bytes without complaint, so the flag alone makes Release drop the
  // temporary file instead of renaming it.
  stream->SetError();  // as a failed write would
  stream->Release();
  EXPECT_EQ(folder_.ReadFile("save.dat"), "previous");
  EXPECT_FALSE(folder_.Exists("save.dat.tmp"));
  EXPECT_TRUE(HasWarning(capture.Lines(), "save.dat"));

  // A new file that fails is not made at all.
  stream = Open("new.dat");
  ASSERT_NE(stream, nullptr);
  stream->SetError();
  stream->Release();
  EXPECT_FALSE(folder_.Exists("new.dat"));
  EXPECT_FALSE(folder_.Exists("new.dat.tmp"));
}

TEST_P(AtomicOutputTest, AFailedRenameRemovesTheTemporaryFile) {
  folder_.MakeFolder("shot.png");
  // A file cannot be renamed over a folder, and the entry inside also keeps the folder from being
  // removed as an empty one.
  folder_.WriteFile("shot.png/inside", "x");
  CConsoleOutputCapture capture;
  IStreamOut* stream = Open("shot.png");
  ASSERT_NE(stream, nullptr);
  // The write itself succeeds, as it goes to shot.png.tmp; the failure comes with the rename
  // inside Release.
  ASSERT_EQ(stream->Write("png", 3), 0);
  stream->Release();
  EXPECT_TRUE(std::filesystem::is_directory(folder_.Native("shot.png")));
  EXPECT_FALSE(folder_.Exists("shot.png.tmp"));
  EXPECT_TRUE(HasWarning(capture.Lines(), "shot.png"));
}

// Bool() yields false and true; the generator turns them into the names Plain and Buffered, which
// would otherwise read 0 and 1.
INSTANTIATE_TEST_SUITE_P(Kinds, AtomicOutputTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Buffered") : std::string("Plain");
                         });

}  // namespace
}  // namespace qv
