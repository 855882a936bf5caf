// The "SLVD" file as the bake writes it, read back by the independent reader in tools/slvd: the
// name's extension, the header, records in order, and names that leave the user folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/lightbake/SlvdFile.h"
#include "tests/render/lightbake/LightBakeTestSupport.h"

namespace qv::test {
namespace {

using SlvdFileTest = LightBakeFolderTest;

// The dot that counts is the last one after the last backslash. "bakes\\rooms.x.dat" loses just
// ".dat" and keeps ".x", while the dot in "bake.d\\rooms" belongs to the folder, so the new
// extension is appended there.
TEST(SlvdFileName, TheExtensionBecomesSldv) {
  const struct {
    const char* given;
    const char* expected;
  } cases[] = {
      {"rooms.slv", "rooms.sldv"},
      {"rooms", "rooms.sldv"},
      {"bakes\\rooms.x.dat", "bakes\\rooms.x.sldv"},
      {"bake.d\\rooms", "bake.d\\rooms.sldv"},
      {"rooms.sldv", "rooms.sldv"},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeSlvdFileName(c.given), c.expected) << c.given;
}

// A 2 x 2 x 2 grid needs 8 records of 6 directions with 3 floats each, 72 bytes a record. With the
// 20-byte header that makes 20 + 8 * 72 = 596 bytes.
TEST_F(SlvdFileTest, ARecordPerGridPointInOrderAfterTheHeader) {
  std::unique_ptr<CFileStreamAdapter> writer = WriteSlvdHeader("bakes\\rooms.tmp", 2, 2, 2);
  ASSERT_NE(writer, nullptr);
  // Record i carries colour (i, direction, 0.5) for each direction.
  for (int i = 0; i < 8; ++i) {
    Vec3 colours[6];
    for (int d = 0; d < 6; ++d) colours[d] = Vec3{static_cast<float>(i), static_cast<float>(d), 0.5f};
    WriteSlvdRecord(*writer, colours);
  }
  // The file is looked up after Close, which reports whether it was stored. The given ".tmp" name
  // must not exist, since its extension was replaced.
  EXPECT_TRUE(writer->Close());

  EXPECT_FALSE(folder.Exists("user/bakes/rooms.tmp"));
  EXPECT_EQ(folder.ReadFile("user/bakes/rooms.sldv").size(), 596u);
  tools::slvd::File file;
  ASSERT_TRUE(ReadSlvd("bakes/rooms.sldv", file));
  EXPECT_EQ(file.version, 1u);
  EXPECT_EQ(file.x * file.y * file.z, 8u);
  for (uint32_t z = 0; z < 2; ++z) {
    for (uint32_t y = 0; y < 2; ++y) {
      for (uint32_t x = 0; x < 2; ++x) {
        const tools::slvd::Record& record = file.At(x, y, z);
        for (uint32_t d = 0; d < 6; ++d) {
          // Red holds the index the record was written with, so x runs fastest, then y, then z:
          // the point (1, 0, 1) must read back 1 + 0 + 4 = 5.
          EXPECT_EQ(record.light[d].r, static_cast<float>(x + 2 * y + 4 * z));
          EXPECT_EQ(record.light[d].g, static_cast<float>(d));
          EXPECT_EQ(record.light[d].b, 0.5f);
        }
      }
    }
  }
}

TEST_F(SlvdFileTest, AnAbandonedFileLeavesTheEarlierOne) {
  std::unique_ptr<CFileStreamAdapter> first = WriteSlvdHeader("rooms", 2, 2, 2);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->Close());  // a header without records: what is there is stored
  const std::string before = folder.ReadFile("user/rooms.sldv");
  ASSERT_EQ(before.size(), 20u);

  // The other grid size gives this header different bytes, so the final comparison would notice if
  // it replaced the first.
  std::unique_ptr<CFileStreamAdapter> second = WriteSlvdHeader("rooms", 3, 3, 3);
  ASSERT_NE(second, nullptr);
  second->Abandon();
  second.reset();
  EXPECT_EQ(folder.ReadFile("user/rooms.sldv"), before);
}

// Going down a folder first does not help a name: "bakes\\..\\..\\rooms" is one level down, back
// at the user folder, then above it. Null and empty names get the same null writer.
TEST_F(SlvdFileTest, NamesLeavingTheUserFolderAreRefused) {
  const char* const names[] = {"..\\rooms", "bakes\\..\\..\\rooms", "\\\\server\\rooms", "C:\\rooms", "",
                               nullptr};
  for (const char* name : names) {
    SCOPED_TRACE(name != nullptr ? name : "(null)");
    EXPECT_EQ(WriteSlvdHeader(name, 2, 2, 2), nullptr);
  }
}

}  // namespace
}  // namespace qv::test
