// Damaged and hostile bundles: each is refused with an error that says why, before anything is
// allocated for its counts or a name outside its block is used; odd but harmless ones are read.

#include <functional>

#include "tests/resource/bundlefile/BundleTestSupport.h"

namespace qv::test {
namespace {

using tools::BundleLayout;

// label "base", folder "maps", members m1.mdl and m2.tex, records e1.bin ("hello") and e2.bin.
Bytes BaseBundle(BundleLayout& layout, const std::vector<std::string>& rawFolders = {}) {
  tools::BundleWriter writer;
  EXPECT_TRUE(writer.SetLabel("base"));
  EXPECT_TRUE(writer.AddFolder("maps"));
  for (const std::string& folder : rawFolders) EXPECT_TRUE(writer.AddRawFolder(folder));
  EXPECT_TRUE(writer.AddMember("m1.mdl"));
  EXPECT_TRUE(writer.AddMember("m2.tex"));
  EXPECT_TRUE(writer.AddEmbedded("e1.bin", "hello"));
  EXPECT_TRUE(writer.AddEmbedded("e2.bin", "world!!"));
  Bytes bytes = BuildBundle(writer);
  layout = writer.Layout();
  return bytes;
}

ReadBundle ReadBytes(const Bytes& bytes) {
  StreamInPtr stream(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
  return ReadWholeBundle(*stream);
}

struct Refusal {
  const char* what;
  std::function<void(Bytes&, const BundleLayout&)> damage;
  bool inWalk;            // refused while walking the embedded records, not before
  const char* errorPart;  // a piece of the error text
};

TEST(BundleRefusalTest, DamagedBundlesAreRefusedWithAReason) {
  const uint32_t huge = 0xffffffffu;
  const std::vector<Refusal> refusals = {
      {"another magic", [](Bytes& b, const BundleLayout&) { b[3] = 'X'; }, false, "\"BNDL\""},
      {"version 3", [](Bytes& b, const BundleLayout&) { PatchU32(b, kVersionField, 3); }, false, "version 3"},
      {"truncated header", [](Bytes& b, const BundleLayout&) { b.resize(27); }, false, "28-byte header"},
      {"empty file", [](Bytes& b, const BundleLayout&) { b.clear(); }, false, "28-byte header"},
      {"label offset at the block's end",
       [](Bytes& b, const BundleLayout& l) { PatchU32(b, kLabelField, l.nameBlockSize); }, false,
       "label offset"},
      {"label offset far past the block",
       [&](Bytes& b, const BundleLayout&) { PatchU32(b, kLabelField, huge); }, false, "label offset"},
      {"member offset past the block",
       [](Bytes& b, const BundleLayout& l) { PatchU32(b, l.memberOffsetsOffset + 4, l.nameBlockSize); },
       false, "member 1's name offset"},
      {"embedded name offset past the block",
       [](Bytes& b, const BundleLayout& l) { PatchU32(b, l.embedded[1].recordOffset, l.nameBlockSize + 9); },
       true, "embedded record 1's name offset"},
      {"folder count larger than the file",
       [&](Bytes& b, const BundleLayout&) { PatchU32(b, kFolderCountField, huge); }, false, "need at least"},
      {"name block larger than the file",
       [&](Bytes& b, const BundleLayout&) { PatchU32(b, kNameBlockSizeField, huge - 3); }, false,
       "need at least"},
      {"member count larger than the file",
       [](Bytes& b, const BundleLayout&) { PatchU32(b, kMemberCountField, 0x40000000); }, false,
       "need at least"},
      {"embedded count larger than the file",
       [&](Bytes& b, const BundleLayout&) { PatchU32(b, kEmbeddedCountField, huge); }, false,
       "need at least"},
      {"one embedded record more than the file holds",
       [](Bytes& b, const BundleLayout&) { PatchU32(b, kEmbeddedCountField, 3); }, true,
       "the file ends before"},
      {"embedded size one past the end",
       [](Bytes& b, const BundleLayout& l) { PatchU32(b, l.embedded[1].recordOffset + 4, 8); }, true,
       "runs past the end"},
      {"embedded size far past the end",
       [&](Bytes& b, const BundleLayout& l) { PatchU32(b, l.embedded[0].recordOffset + 4, huge); }, true,
       "runs past the end"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.what);
    BundleLayout layout;
    Bytes bytes = BaseBundle(layout);
    refusal.damage(bytes, layout);
    const ReadBundle read = ReadBytes(bytes);
    EXPECT_EQ(read.accepted, refusal.inWalk);
    if (refusal.inWalk) {
      EXPECT_EQ(read.walk, BundleWalk::kRefused);
    }
    EXPECT_NE(read.error.find(refusal.errorPart), std::string::npos) << read.error;
  }
}

// Folder paths name folders of the mounts: nothing may reach outside them.
TEST(BundleRefusalTest, FolderPathsThatLeaveTheMountsAreRefused) {
  const std::vector<std::pair<std::string, const char*>> paths = {
      {"..", "\"..\" component"},
      {"maps\\..\\..\\etc", "\"..\" component"},
      {"../x", "\"..\" component"},
      {"maps/..", "\"..\" component"},
      {"C:\\games", "drive or device"},
      {"c:maps", "drive or device"},
      {"\\maps", "absolute"},
      {"/etc", "absolute"},
      {"\\\\server\\share", "absolute"},
  };
  for (const auto& [path, reason] : paths) {
    SCOPED_TRACE(path);
    BundleLayout layout;
    const ReadBundle read = ReadBytes(BaseBundle(layout, {path}));
    EXPECT_FALSE(read.accepted);
    EXPECT_NE(read.error.find("folder path 1"), std::string::npos) << read.error;
    EXPECT_NE(read.error.find(reason), std::string::npos) << read.error;
    std::string ignored;
    EXPECT_FALSE(CheckBundleFolderPath(path.c_str(), ignored));
  }
}

// However a valid bundle is cut short, the reader notices, before or while walking its records.
TEST(BundleRefusalTest, EveryCutOfABundleIsRefused) {
  BundleLayout layout;
  const Bytes whole = BaseBundle(layout);
  ASSERT_TRUE(ReadBytes(whole).accepted);
  for (size_t length = 0; length < whole.size(); ++length) {
    const ReadBundle read = ReadBytes(Bytes(whole.begin(), whole.begin() + length));
    EXPECT_TRUE(!read.accepted || read.walk == BundleWalk::kRefused) << "cut at " << length;
    EXPECT_FALSE(read.error.empty()) << "cut at " << length;
  }
}

TEST(BundleRefusalTest, OddButHarmlessBundlesAreRead) {
  // A name block whose last name has no NUL: the name ends at the block's end.
  BundleLayout layout;
  Bytes bytes = BaseBundle(layout);
  bytes[layout.nameBlockOffset + layout.nameBlockSize - 1] = 'X';
  ReadBundle read = ReadBytes(bytes);
  ASSERT_TRUE(read.accepted) << read.error;
  ASSERT_EQ(read.embedded.size(), 2u);
  EXPECT_EQ(read.embedded[1].name, "e2.binX");
  EXPECT_EQ(read.embedded[1].bytes, "world!!");

  // A folder path longer than a path buffer keeps its first 259 characters; the rest is skipped
  // and everything after it still reads.
  read = ReadBytes(BaseBundle(layout, {std::string(300, 'a')}));
  ASSERT_TRUE(read.accepted) << read.error;
  EXPECT_EQ(read.folders, (std::vector<std::string>{"maps", std::string(259, 'a')}));
  EXPECT_EQ(read.members, (std::vector<std::string>{"m1.mdl", "m2.tex"}));
  EXPECT_EQ(read.walk, BundleWalk::kDone);
  ASSERT_EQ(read.embedded.size(), 2u);
  EXPECT_EQ(read.embedded[1].bytes, "world!!");
}

}  // namespace
}  // namespace qv::test
