// The reader of static-light-volume files on headers a damaged or hostile file can carry, and
// qv-slvd on one whose grid announces no records but billions of points.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/tools/ToolProcess.h"
#include "tools/slvd/SlvdReader.h"

namespace qv::tools::slvd {
namespace {

// Builds static-light-volume files in memory and checks that a header whose grid disagrees with
// the bytes behind it is turned down with an error text and an empty record list. PutU32 appends a
// value low byte first, and MakeFile uses it for the numbers that follow the SLVD tag. The table
// test hands such bytes straight to ReadFile, while the tool test writes one to disk and runs the
// program on it, so the exit code and message are covered as well.
void PutU32(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A header of the grid, then `records` records of 72 bytes, then `extra` bytes.
std::vector<uint8_t> MakeFile(uint32_t x, uint32_t y, uint32_t z, size_t records, size_t extra = 0) {
  std::vector<uint8_t> bytes = {'S', 'L', 'V', 'D'};
  PutU32(bytes, 1);
  PutU32(bytes, x);
  PutU32(bytes, y);
  PutU32(bytes, z);
  // The fill value reaches only the added bytes, so the 20 header bytes stay as written; 7 records
  // without extra bytes give 20 + 504 = 524 bytes.
  bytes.resize(bytes.size() + records * 72 + extra, 0);
  return bytes;
}

TEST(SlvdReader, RefusesGridsThatDoNotMatchTheRecords) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // In the first three rows the grid product is 0 and so is the record count, so comparing the two
  // is not enough to refuse them; the zero axis itself has to count.
  const Case cases[] = {
      {"no point along x, billions along y and z", MakeFile(0, 0xffffffffu, 0xffffffffu, 0)},
      {"no point along z", MakeFile(2, 2, 0, 0)},
      {"no point at all", MakeFile(0, 0, 0, 0)},
      {"product past 64 bits", MakeFile(0xffffffffu, 0xffffffffu, 0xffffffffu, 1)},
      {"product wraps to the record count in 32 bits", MakeFile(65536, 65536, 1, 0)},
      {"one record short", MakeFile(2, 2, 2, 7)},
      {"bytes after the last record", MakeFile(1, 1, 1, 1, 3)},
      {"header cut short", std::vector<uint8_t>{'S', 'L', 'V', 'D', 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    File file;
    std::string error;
    EXPECT_FALSE(ReadFile(c.bytes, file, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_TRUE(file.records.empty()) << c.what;
  }
  // A matching grid, 3 * 1 * 2 = 6 records, must still pass, or a reader that refuses everything
  // would satisfy the table.
  File file;
  std::string error;
  ASSERT_TRUE(ReadFile(MakeFile(3, 1, 2, 6), file, error)) << error;
  EXPECT_EQ(file.records.size(), 6u);
}

TEST(SlvdTool, AnswersAHostileGridAtOnce) {
  test::TempTestFolder folder;
  ASSERT_TRUE(folder.Valid());
  const std::vector<uint8_t> bytes = MakeFile(0, 0xffffffffu, 0xffffffffu, 0);
  folder.WriteFile("hostile.sldv", std::string(bytes.begin(), bytes.end()));
  const test::ToolRun run = test::RunTool(QV_SLVD_TOOL, {folder.Native("hostile.sldv")}, folder);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("hostile.sldv"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace qv::tools::slvd
