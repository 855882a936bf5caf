// Damaged archives: tables that do not fit the file are refused before anything is allocated from
// them; oddities that cannot hurt (unsorted names, looping links) open but keep every walk finite.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/resource/archive/ResourceArchive.h"
#include "engine/resource/filelist/FileListNode.h"
#include "tests/core/platform/PlatformTestSupport.h"
#include "tests/resource/archive/ArchiveBytes.h"
#include "tools/archive/ArchiveWriter.h"

namespace qv::test {
namespace {

const char* const kMembers[] = {"a.txt", "maps\\x.dat", "maps\\arena\\y.dat", "sound\\z.wav"};

class ArchiveRefusalTest : public testing::Test {
 protected:
  void SetUp() override {
    tools::ArchiveWriter writer;
    writer.SetStore(true);
    for (const char* path : kMembers) ASSERT_TRUE(writer.AddMember(path, std::string(path) + " bytes"));
    ASSERT_TRUE(writer.Build(base));
    layout = writer.Layout();
  }

  // Directory and file records by their index in the tables.
  uint64_t Dir(uint32_t index) const { return layout.directories.at(index).recordOffset; }
  uint64_t File(uint32_t index) const { return layout.members.at(index).recordOffset; }
  uint32_t DirIndex(const std::string& path) const {
    for (const auto& directory : layout.directories) {
      if (directory.path == path) return directory.recordIndex;
    }
    ADD_FAILURE() << path;
    return 0;
  }

  bool Open(CResourceArchive& archive, const std::vector<uint8_t>& bytes) {
    folder.WriteFile("damaged.Arch04", std::string(bytes.begin(), bytes.end()));
    return archive.Open(folder.Native("damaged.Arch04").c_str());
  }

  TempTestFolder folder;
  std::vector<uint8_t> base;
  tools::ArchiveLayout layout;
};

TEST_F(ArchiveRefusalTest, TablesThatDoNotFitTheFileAreRefused) {
  using Bytes = std::vector<uint8_t>;
  const uint32_t dirCount = static_cast<uint32_t>(layout.directories.size());
  const uint32_t fileCount = static_cast<uint32_t>(layout.members.size());
  const uint64_t total = layout.totalSize;
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    bool opens;
  };
  const Case cases[] = {
      {"unchanged", [](Bytes&) {}, true},
      {"magic", [](Bytes& b) { b[0] = 'X'; }, false},
      {"version", [](Bytes& b) { PutU32At(b, 4, 2); }, false},
      {"empty file", [](Bytes& b) { b.clear(); }, false},
      {"cut header", [](Bytes& b) { b.resize(47); }, false},
      {"cut tables", [&](Bytes& b) { b.resize(layout.dataOffset - 1); }, false},
      {"name block past the file", [](Bytes& b) { PutU32At(b, 8, 0xFFFFFFF0u); }, false},
      {"directory count past the file", [](Bytes& b) { PutU32At(b, 12, 0xFFFFFFFFu); }, false},
      {"file count past the file", [](Bytes& b) { PutU32At(b, 16, 0x7FFFFFFFu); }, false},
      {"file name at the block's end", [&](Bytes& b) { PutU32At(b, File(0), layout.nameBlockSize); }, false},
      {"directory name far out", [&](Bytes& b) { PutU32At(b, Dir(1), 0xFFFFFFFFu); }, false},
      {"first child past the table", [&](Bytes& b) { PutU32At(b, Dir(0) + 4, dirCount); }, false},
      {"next sibling past the table", [&](Bytes& b) { PutU32At(b, Dir(1) + 8, 0xFFFFFFFEu); }, false},
      {"directories own one file too many",
       [&](Bytes& b) { PutU32At(b, Dir(0) + 12, U32At(b, Dir(0) + 12) + 1); }, false},
      {"a directory owns every index", [&](Bytes& b) { PutU32At(b, Dir(dirCount - 1) + 12, 0xFFFFFFFFu); },
       false},
      {"member past the end", [&](Bytes& b) { PutU64At(b, File(0) + 4, total - 1); }, false},
      {"member offset wraps", [&](Bytes& b) { PutU64At(b, File(0) + 4, ~uint64_t{0} - 3); }, false},
      {"stored size past the file", [&](Bytes& b) { PutU64At(b, File(fileCount - 1) + 12, total + 1); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = base;
    c.damage(bytes);
    CResourceArchive archive;
    ASSERT_TRUE(archive.Open(folder.Native("missing").c_str()) == false);
    EXPECT_EQ(Open(archive, bytes), c.opens) << archive.GetOpenError();
    EXPECT_EQ(archive.IsOpen(), c.opens);
    EXPECT_EQ(archive.HasFile("a.txt"), c.opens);
    EXPECT_EQ(*archive.GetOpenError() == '\0', c.opens);
  }
}

TEST_F(ArchiveRefusalTest, EveryCutOfTheFileIsRefused) {
  // The last member ends at the file's end, so any shorter file has something past its end.
  ASSERT_EQ(layout.members.back().dataOffset + layout.members.back().storedSize, layout.totalSize);
  for (size_t size = 0; size < base.size(); ++size) {
    CResourceArchive archive;
    EXPECT_FALSE(Open(archive, std::vector<uint8_t>(base.begin(), base.begin() + size))) << size;
  }
}

// A compressed member is a run of chunks, each at least an 8-byte length pair; a chunk that unpacks
// to more than its own bytes holds a zlib stream of at least 7 bytes (header, one byte of deflate
// data, checksum) and is padded to 4 unless it ends the member, and no chunk unpacks to more than
// 65536 bytes. A member that claims more than that is refused when the archive opens, before a
// loader sizes a buffer by the claim.
TEST_F(ArchiveRefusalTest, CompressedMembersClaimingMoreThanTheirChunksCanGiveAreRefused) {
  struct Case {
    uint64_t stored;
    uint64_t unpacked;
    uint32_t compressed;
    bool opens;
  };
  const Case cases[] = {
      {0, 0, 1, true},
      {0, 0xFFFFFFFFull, 1, true},  // opens; the member itself never does
      {9, 1, 1, true},  // one stored chunk of 1 byte
      {9, 2, 1, false},
      {14, 6, 1, true},
      {14, 7, 1, false},
      {15, 65536, 1, true},  // one zlib chunk, unpadded
      {15, 65537, 1, false},
      {24, 65536, 1, true},
      {24, 65537, 1, false},
      {25, 65537, 1, true},  // a padded zlib chunk and a stored one of 1 byte
      {30, 65542, 1, true},
      {30, 65543, 1, false},
      {31, 131072, 1, true},
      {16000, 65536000, 1, true},
      {16000, 65536001, 1, false},
      {12, 0xFFFFFFFFull, 1, false},
      {12, ~uint64_t{0}, 7, false},
      {12, 0xFFFFFFFFull, 0, true},  // plain: read as its stored bytes, whatever the record says
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stored << " stored bytes claiming " << c.unpacked << ", compressed "
                                    << c.compressed);
    tools::ArchiveWriter writer;
    ASSERT_TRUE(writer.AddMember("a.txt", "a", tools::MemberPacking::kPlain));
    ASSERT_TRUE(
        writer.AddRawMember("claim.bin", std::vector<uint8_t>(c.stored, 0x5A), c.unpacked, c.compressed));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer.Build(bytes)) << writer.Error();
    CResourceArchive archive;
    EXPECT_EQ(Open(archive, bytes), c.opens) << archive.GetOpenError();
    if (!c.opens) { EXPECT_NE(std::string(archive.GetOpenError()).find("unpack"), std::string::npos); }
    if (c.opens && c.stored == 0) { EXPECT_EQ(archive.OpenMember("claim.bin"), nullptr); }
  }
  // What the writer packs always opens.
  tools::ArchiveWriter writer;
  ASSERT_TRUE(writer.AddMember("zeros.bin", std::vector<uint8_t>(65536 * 3 + 1, 0),
                               tools::MemberPacking::kCompressed));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(writer.Build(bytes));
  CResourceArchive archive;
  EXPECT_TRUE(Open(archive, bytes)) << archive.GetOpenError();
}

// Lists every directory reachable by name from the root, to a fixed depth, and opens every member
// the listings name; answers the nodes seen.
size_t WalkEverything(CResourceArchive& archive, const std::string& directory, int depth) {
  FileListNode* list = nullptr;
  EXPECT_TRUE(archive.ListDirectory(directory.c_str(), &list));
  size_t nodes = 0;
  for (const FileListNode* node = list; node != nullptr; node = node->next) {
    ++nodes;
    if (node->kind == kFileListFolder && depth > 0) {
      nodes += WalkEverything(archive, node->path, depth - 1);
    } else if (node->kind == kFileListFile) {
      if (IStreamIn* stream = archive.OpenMember(node->path)) stream->Release();
    }
  }
  FreeFileList(list);
  return nodes;
}

TEST_F(ArchiveRefusalTest, OdditiesOpenButEveryWalkEnds) {
  using Bytes = std::vector<uint8_t>;
  const uint32_t maps = DirIndex("maps");
  const uint32_t arena = DirIndex("maps\\arena");
  const uint32_t sound = DirIndex("sound");
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
  };
  const Case cases[] = {
      {"unterminated name block", [&](Bytes& b) { b[48 + layout.nameBlockSize - 1] = 'q'; }},
      {"sibling of itself", [&](Bytes& b) { PutU32At(b, Dir(maps) + 8, maps); }},
      {"child is its own parent", [&](Bytes& b) { PutU32At(b, Dir(arena) + 4, maps); }},
      {"root is everyone's child",
       [&](Bytes& b) {
         for (uint32_t i = 0; i < layout.directories.size(); ++i) PutU32At(b, Dir(i) + 4, 0);
       }},
      {"unsorted directories",
       [&](Bytes& b) {
         const uint32_t name = U32At(b, Dir(maps));
         PutU32At(b, Dir(maps), U32At(b, Dir(sound)));
         PutU32At(b, Dir(sound), name);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = base;
    c.damage(bytes);
    CResourceArchive archive;
    ASSERT_TRUE(Open(archive, bytes)) << archive.GetOpenError();
    for (const char* path : kMembers) archive.HasFile(path);
    // Each listing adds at most every file and every directory once.
    FileListNode* list = nullptr;
    for (const auto& directory : layout.directories) {
      ASSERT_TRUE(archive.ListDirectory(directory.path.c_str(), &list));
    }
    size_t nodes = 0;
    for (const FileListNode* node = list; node != nullptr; node = node->next) ++nodes;
    FreeFileList(list);
    EXPECT_LE(nodes, layout.members.size() + layout.directories.size() * layout.directories.size());
    WalkEverything(archive, "", 6);
  }
}

}  // namespace
}  // namespace qv::test
