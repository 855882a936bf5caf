// Saves that cannot succeed answer false and leave nothing: names leaving the user folder, bad
// arguments, a user folder that cannot hold files, and outputs that fail part-way through.
#include <gtest/gtest.h>

#include "engine/core/stream/StreamBase.h"
#include "engine/render/image/TextureImage.h"
#include "engine/render/imagefiles/ImageFiles.h"
#include "engine/render/imagefiles/ImageWriters.h"
#include "engine/resource/files/FileMgr.h"
#include "tests/render/imagefiles/ImageFilesTestSupport.h"

namespace qv::test {
namespace {

using FailuresTest = UserFolderTest;

constexpr ImageFileType kAllTypes[] = {ImageFileType::kBmp, ImageFileType::kJpg, ImageFileType::kTga,
                                       ImageFileType::kPng, ImageFileType::kDds};

TEST_F(FailuresTest, NamesLeavingTheUserFolderAreRefused) {
  const Picture picture = MakeBusyPicture(4, 4, 0, true);
  const char* refused[] = {
      "..\\x.png",   "../x.png", "shots\\..\\..\\x.png", "C:\\x.png", "c:x.png", "\\\\host\\share\\x.png",
      "//tmp/x.png", "",
  };
  for (const char* name : refused) {
    SCOPED_TRACE(name);
    for (ImageFileType type : kAllTypes) {
      EXPECT_FALSE(SaveBgraPixelsToFile(name, type, picture.bytes.data(), 4, 4, picture.rowBytes));
    }
    CTextureImage image;
    ASSERT_TRUE(image.Create2D(GetDefaultPixelFormat(), 4, 4, 0));
    EXPECT_FALSE(SaveImageToFile(image, true, name));
  }
  EXPECT_FALSE(
      SaveBgraPixelsToFile(nullptr, ImageFileType::kPng, picture.bytes.data(), 4, 4, picture.rowBytes));
  EXPECT_TRUE(UserFiles().empty());
  EXPECT_FALSE(folder.Exists("x.png"));

  // One leading separator only roots the name in the user folder.
  ASSERT_TRUE(
      SaveBgraPixelsToFile("/x.png", ImageFileType::kPng, picture.bytes.data(), 4, 4, picture.rowBytes));
  EXPECT_EQ(UserFiles(), std::vector<std::string>{"x.png"});
}

TEST_F(FailuresTest, BadArgumentsWriteNothing) {
  const Picture picture = MakeBusyPicture(4, 3, 0, true);
  const uint8_t* pixels = picture.bytes.data();
  const struct {
    const char* what;
    ImageFileType type;
    const uint8_t* pixels;
    uint32_t width;
    uint32_t height;
    uint32_t rowBytes;
  } cases[] = {
      {"no pixels", ImageFileType::kBmp, nullptr, 4, 3, 16},
      {"no width", ImageFileType::kTga, pixels, 0, 3, 16},
      {"no height", ImageFileType::kPng, pixels, 4, 0, 16},
      {"rows overlap", ImageFileType::kDds, pixels, 4, 3, 15},
      {"a type not in the table", static_cast<ImageFileType>(5), pixels, 4, 3, 16},
      {"TGA sides are 16 bits", ImageFileType::kTga, pixels, 65536, 1, 65536u * 4},
      {"JPG sides stop at 65500", ImageFileType::kJpg, pixels, 1, 65501, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The oversized cases are refused from their sizes alone, before a row is read.
    EXPECT_FALSE(SaveBgraPixelsToFile("bad.img", c.type, c.pixels, c.width, c.height, c.rowBytes));
  }
  CTextureImage empty;
  EXPECT_FALSE(SaveImageToFile(empty, false, "empty.dds"));
  EXPECT_TRUE(UserFiles().empty());
}

TEST_F(FailuresTest, AUserFolderThatCannotHoldFilesFailsCleanly) {
  // The user folder's path names a plain file, so nothing can be created below it.
  folder.WriteFile("blocked", "a file, not a folder");
  SetUserDirectoryOverride(folder.Engine("blocked").c_str());
  InvalidatePathCache();
  const Picture picture = MakeBusyPicture(4, 4, 0, true);
  for (ImageFileType type : kAllTypes) {
    EXPECT_FALSE(SaveBgraPixelsToFile("shot.img", type, picture.bytes.data(), 4, 4, picture.rowBytes));
  }
  CTextureImage image;
  ASSERT_TRUE(image.Create2D(GetDefaultPixelFormat(), 4, 4, 1));
  EXPECT_FALSE(SaveImageToFile(image, false, "shot.dds"));
  EXPECT_EQ(folder.ReadFile("blocked"), "a file, not a folder");
}

// An output that accepts `budget` bytes and fails every write after; it passes its bytes and its
// error on to an inner output when it has one.
class FailingOut final : public CStreamOutBase {
 public:
  FailingOut(uint64_t budget, IStreamOut* inner) : budget_(budget), inner_(inner) {}
  void Release() override {
    if (inner_ != nullptr) {
      if (HasError()) inner_->SetError();
      inner_->Release();
    }
    released = true;
  }
  int Write(const void* data, size_t length) override {
    if (length > budget_) {
      budget_ = 0;
      return FailWrite();
    }
    budget_ -= length;
    written += length;
    if (inner_ != nullptr && inner_->Write(data, length) != 0) return FailWrite();
    return 0;
  }
  bool CanSeek() const override { return false; }
  int Seek(uint64_t) override { return FailWrite(); }
  uint64_t Tell() override { return written; }

  uint64_t written = 0;
  bool released = false;

 private:
  uint64_t budget_;
  IStreamOut* inner_;
};

TEST_F(FailuresTest, AnOutputFailingPartWayAnswersFalseAndIsAbandoned) {
  const Picture picture = MakeBusyPicture(40, 30, 8, false);
  for (ImageFileType type : kAllTypes) {
    // How long the whole file is, then a failure at its first byte, in its header, and in its last write.
    FailingOut measure(UINT64_MAX, nullptr);
    {
      CFileStreamAdapter out(&measure);
      ASSERT_TRUE(WriteBgraPixels(out, type, picture.bytes.data(), 40, 30, picture.rowBytes));
    }
    const uint64_t size = measure.written;
    for (uint64_t budget : {uint64_t{0}, uint64_t{10}, size / 2, size - 1}) {
      SCOPED_TRACE(testing::Message()
                   << "type " << static_cast<int>(type) << ", failing after " << budget << " of " << size);
      FailingOut failing(budget, nullptr);
      {
        CFileStreamAdapter out(&failing);
        EXPECT_FALSE(WriteBgraPixels(out, type, picture.bytes.data(), 40, 30, picture.rowBytes));
        EXPECT_TRUE(out.Failed());
      }
      EXPECT_TRUE(failing.HasError());
      EXPECT_TRUE(failing.released);
    }
  }
}

TEST_F(FailuresTest, AFailedSaveKeepsTheOlderFileAndLeavesNoTemporaryName) {
  folder.WriteFile("user/shot.png", "older");
  const Picture picture = MakeBusyPicture(40, 30, 0, true);
  for (ImageFileType type : kAllTypes) {
    SCOPED_TRACE(static_cast<int>(type));
    // The real user file behind an output that fails half-way, as a full disk would.
    IStreamOut* file = GetFileMgr().OpenUserFileWrite("shot.png", true);
    ASSERT_NE(file, nullptr);
    FailingOut failing(200, file);
    {
      CFileStreamAdapter out(&failing);
      EXPECT_FALSE(WriteBgraPixels(out, type, picture.bytes.data(), 40, 30, picture.rowBytes));
    }
    EXPECT_EQ(folder.ReadFile("user/shot.png"), "older");
    EXPECT_EQ(UserFiles(), std::vector<std::string>{"shot.png"});
  }
}

}  // namespace
}  // namespace qv::test
