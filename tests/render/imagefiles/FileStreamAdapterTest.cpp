// The stream adapter: each primitive is one little-endian write, failures stick, and the file is
// closed (kept only when whole) when the adapter goes.
#include <gtest/gtest.h>

#include "engine/core/stream/StreamBase.h"
#include "engine/render/imagefiles/FileStreamAdapter.h"
#include "tests/render/imagefiles/ImageFilesTestSupport.h"

namespace qv::test {
namespace {

// Records each write as one entry; fails every write once `failFrom` writes were taken.
class RecordingOut final : public CStreamOutBase {
 public:
  void Release() override { ++releases; }
  int Write(const void* data, size_t length) override {
    if (writes.size() >= failFrom) return FailWrite();
    const auto* bytes = static_cast<const uint8_t*>(data);
    writes.emplace_back(bytes, bytes + length);
    return 0;
  }
  bool CanSeek() const override { return false; }
  int Seek(uint64_t) override { return FailWrite(); }
  uint64_t Tell() override { return 0; }

  std::vector<std::vector<uint8_t>> writes;
  size_t failFrom = SIZE_MAX;
  int releases = 0;
};

using Bytes = std::vector<uint8_t>;

TEST(FileStreamAdapterTest, EachPrimitiveIsOneLittleEndianWrite) {
  RecordingOut stream;
  {
    CFileStreamAdapter out(&stream);
    out.WriteByte(0xab);
    out.WriteBool(true);
    out.WriteChar('Q');
    out.WriteInt8(-2);
    out.WriteUInt16(0x1234);
    out.WriteLength(7);
    out.WriteChar16(u'\u20ac');
    out.WriteUInt32(0x89abcdefu);
    out.WriteInt32(-1);
    out.WriteFloat(1.0f);
    out.WriteUInt64(0x0102030405060708ull);
    out.WriteInt64(-2);
    out.WriteDouble(-2.0);
    EXPECT_FALSE(out.Failed());
    EXPECT_EQ(stream.releases, 0);
  }
  EXPECT_EQ(stream.releases, 1);  // destroying the adapter closes the output, once
  const std::vector<Bytes> expected = {
      {0xab},
      {0x01},
      {'Q'},
      {0xfe},
      {0x34, 0x12},
      {0x07, 0x00},
      {0xac, 0x20},
      {0xef, 0xcd, 0xab, 0x89},
      {0xff, 0xff, 0xff, 0xff},
      {0x00, 0x00, 0x80, 0x3f},
      {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01},
      {0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xc0},
  };
  EXPECT_EQ(stream.writes, expected);
}

TEST(FileStreamAdapterTest, AFailureSticksAndCloseReportsIt) {
  RecordingOut stream;
  stream.failFrom = 1;
  CFileStreamAdapter out(&stream);
  EXPECT_TRUE(out.WriteBytesChecked("ab", 2));
  EXPECT_FALSE(out.WriteBytesChecked("cd", 2));
  stream.failFrom = SIZE_MAX;  // the output would take bytes again; the adapter no longer tries
  EXPECT_FALSE(out.WriteBytesChecked("ef", 2));
  EXPECT_EQ(stream.writes.size(), 1u);
  EXPECT_FALSE(out.Close());
  EXPECT_EQ(stream.releases, 1);
  EXPECT_FALSE(out.WriteBytesChecked("gh", 2));  // closed: refused, no crash
  out.Release();
  EXPECT_EQ(stream.releases, 1);

  CFileStreamAdapter none(nullptr);
  none.WriteUInt32(1);
  EXPECT_TRUE(none.Failed());
  EXPECT_FALSE(none.Close());
}

using FileStreamAdapterFileTest = UserFolderTest;

TEST_F(FileStreamAdapterFileTest, TheUserFileIsKeptOnlyWhenWhole) {
  {
    std::unique_ptr<CFileStreamAdapter> out = CFileStreamAdapter::OpenUserFile("maps\\kept.bin");
    ASSERT_NE(out, nullptr);
    out->WriteUInt32(0x64636261u).WriteString("xyz");
    EXPECT_FALSE(folder.Exists("user/maps/kept.bin"));  // written under a temporary name until closed
  }
  EXPECT_EQ(folder.ReadFile("user/maps/kept.bin"), std::string("abcd\x03\x00xyz", 9));

  {
    std::unique_ptr<CFileStreamAdapter> out = CFileStreamAdapter::OpenUserFile("maps\\kept.bin");
    ASSERT_NE(out, nullptr);
    out->WriteUInt32(0);
    out->Abandon();  // a writer that gives up
    EXPECT_FALSE(out->Close());
  }
  EXPECT_EQ(folder.ReadFile("user/maps/kept.bin"), std::string("abcd\x03\x00xyz", 9));
  EXPECT_EQ(UserFiles(), std::vector<std::string>{"maps/kept.bin"});

  EXPECT_EQ(CFileStreamAdapter::OpenUserFile("..\\outside.bin"), nullptr);
  EXPECT_EQ(CFileStreamAdapter::OpenUserFile(nullptr), nullptr);
}

}  // namespace
}  // namespace qv::test
