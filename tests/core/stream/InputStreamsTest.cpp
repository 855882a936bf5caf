// What only some input kinds do: opening failures, the sub-range window and its file's owner.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/platform/ArchiveFile.h"
#include "engine/core/stream/Stream.h"
#include "tests/core/platform/PlatformTestSupport.h"

namespace qv {
namespace {

TEST(FileStreamInTest, OpensOnlyReadableFiles) {
  test::TempTestFolder folder;
  ASSERT_TRUE(folder.Valid());
  folder.MakeFolder("Sub");
  folder.WriteFile("Data.BIN", "abc");
  EXPECT_EQ(OpenFileStreamIn(nullptr), nullptr);
  EXPECT_EQ(OpenFileStreamIn(""), nullptr);
  EXPECT_EQ(OpenFileStreamIn(folder.Engine("missing.bin").c_str()), nullptr);
  // A folder exists under this name, but it must not open as a file.
  EXPECT_EQ(OpenFileStreamIn(folder.Engine("Sub").c_str()), nullptr);
  // Names are matched ignoring case.
  StreamInPtr stream(OpenFileStreamIn(folder.Engine("data.bin").c_str(), 12345));
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->Size(), 3u);
}

TEST(MemoryStreamInTest, RefusesAMissingBufferAndSeeksWithinIt) {
  EXPECT_EQ(CreateMemoryStreamIn(nullptr, 4), nullptr);
  const char data[] = "0123";
  StreamInPtr stream(CreateMemoryStreamIn(data, 4));
  ASSERT_NE(stream, nullptr);
  // The stream was given 4 bytes, so position 5 lies outside it. Seek answers 1 for failure and 0
  // for success, and the failure also sets the error state.
  EXPECT_EQ(stream->Seek(5), 1);
  EXPECT_TRUE(stream->HasError());
  // Pools hand out and take back many objects across their chunks.
  std::vector<StreamInPtr> many;
  // All 20 streams are alive at once, so the pool cannot serve them by reusing one object. They
  // share the same buffer, which has to outlive them.
  for (int i = 0; i < 20; ++i) many.emplace_back(CreateMemoryStreamIn(data, 4));
  for (const StreamInPtr& s : many) ASSERT_NE(s, nullptr);
}

class MockFileOwner : public IArchiveFileOwner {
 public:
  MOCK_METHOD(void, ReturnFile, (CArchiveFile * file), (override));
};

class SubRangeStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Valid());
    folder_.WriteFile("archive.bin", "0123456789ABCDEFGHIJ");
    ASSERT_TRUE(file_.Open(folder_.Engine("archive.bin").c_str()));
    // Puts the file at offset 5, where the window of the test below begins.
    ASSERT_TRUE(file_.Seek(5));
  }

  // Declared before file_, so the archive file object is destroyed before the folder its file lies
  // in.
  test::TempTestFolder folder_;
  CArchiveFile file_;
  MockFileOwner owner_;
};

TEST_F(SubRangeStreamTest, ShowsOnlyItsWindowAndGivesTheFileBack) {
  EXPECT_EQ(CreateSubRangeStream(nullptr, 0, 1, &owner_), nullptr);
  // Offset 5 and length 10 cover the characters from '5' to 'E' of the 20 in the file.
  IStreamIn* stream = CreateSubRangeStream(&file_, 5, 10, &owner_);
  ASSERT_NE(stream, nullptr);
  // One byte more than is read, so a zero always ends the text for the comparison.
  char text[11] = {};
  ASSERT_EQ(stream->Read(text, 10), 0);
  EXPECT_STREQ(text, "56789ABCDE");
  // Positions count from the start of the window: 2 is offset 7 in the file, so the next read
  // begins at '7'.
  ASSERT_EQ(stream->Seek(2), 0);
  ASSERT_EQ(stream->Read(text, 3), 0);
  EXPECT_EQ(std::string(text, 3), "789");
  // Past the end of the 10-byte window, although the file itself goes on to 20 bytes.
  EXPECT_EQ(stream->Seek(11), 1);
  EXPECT_TRUE(stream->HasError());

  // Set just before the release, which is the call that must hand the file back, exactly once.
  EXPECT_CALL(owner_, ReturnFile(&file_)).Times(1);
  stream->Release();
  // The stream gives the file back open; closing it is not the stream's task.
  EXPECT_TRUE(file_.IsOpen());
}

}  // namespace
}  // namespace qv
