// The bundle writer: the exact bytes it writes, and what it refuses so that the engine takes every
// bundle it writes.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tools/bundle/BundleWriter.h"

namespace qv::tools {
namespace {

TEST(BundleWriterTest, WritesTheExactLayout) {
  BundleWriter writer;
  ASSERT_TRUE(writer.SetLabel("L"));
  ASSERT_TRUE(writer.AddFolder("f/g"));
  ASSERT_TRUE(writer.AddMember("m"));
  ASSERT_TRUE(writer.AddMember("L"));  // shares the label's name
  ASSERT_TRUE(writer.AddEmbedded("e", "xy"));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(writer.Build(bytes)) << writer.Error();

  // clang-format off
  const std::vector<uint8_t> expected = {
      'B', 'N', 'D', 'L', 4, 0, 0, 0,  // magic, version
      0, 0, 0, 0, 6, 0, 0, 0,          // label offset, name-block size
      1, 0, 0, 0, 2, 0, 0, 0,          // folders, members
      1, 0, 0, 0,                      // embedded
      3, 0, 'f', '\\', 'g',            // folder path, '/' written as '\'
      'L', 0, 'm', 0, 'e', 0,          // name block
      2, 0, 0, 0, 0, 0, 0, 0,          // member-name offsets
      4, 0, 0, 0, 2, 0, 0, 0, 'x', 'y',  // embedded record
  };
  // clang-format on
  EXPECT_EQ(bytes, expected);
  const BundleLayout& layout = writer.Layout();
  EXPECT_EQ(layout.nameBlockOffset, 33u);
  EXPECT_EQ(layout.memberOffsetsOffset, 39u);
  ASSERT_EQ(layout.embedded.size(), 1u);
  EXPECT_EQ(layout.embedded[0].recordOffset, 47u);
  EXPECT_EQ(layout.embedded[0].dataOffset, 55u);
  EXPECT_EQ(layout.totalSize, expected.size());
}

TEST(BundleWriterTest, RefusesWhatTheEngineWouldRefuseOrNeverLoad) {
  struct Refusal {
    const char* what;
    std::function<bool(BundleWriter&)> add;
    const char* errorPart;
  };
  const std::vector<Refusal> refusals = {
      {"parent folder", [](BundleWriter& w) { return w.AddFolder("maps\\..\\..\\x"); }, "\"..\" component"},
      {"absolute folder", [](BundleWriter& w) { return w.AddFolder("/etc"); }, "absolute"},
      {"drive folder", [](BundleWriter& w) { return w.AddFolder("C:\\games"); }, "drive"},
      {"folder the reader would cut", [](BundleWriter& w) { return w.AddFolder(std::string(260, 'a')); },
       "longer than 259"},
      {"folder with a NUL", [](BundleWriter& w) { return w.AddFolder(std::string("a\0b", 3)); }, "NUL"},
      {"empty member", [](BundleWriter& w) { return w.AddMember(""); }, "empty member"},
      {"member with a NUL", [](BundleWriter& w) { return w.AddMember(std::string("a\0b", 3)); }, "NUL"},
      {"label with a NUL", [](BundleWriter& w) { return w.SetLabel(std::string("a\0b", 3)); }, "NUL"},
      {"embedded twice, in another case",
       [](BundleWriter& w) { return w.AddEmbedded("fx\\a.fx", "1") && w.AddEmbedded("FX\\A.fx", "2"); },
       "already embedded"},
      {"embedded file that cannot be read",
       [](BundleWriter& w) { return w.AddEmbeddedFile("a.bin", "/nonexistent/qv-bundle-source"); },
       "cannot read"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.what);
    BundleWriter writer;
    EXPECT_FALSE(refusal.add(writer));
    EXPECT_NE(writer.Error().find(refusal.errorPart), std::string::npos) << writer.Error();
  }
}

}  // namespace
}  // namespace qv::tools
