// qv-archive as a user runs it: create, list and extract on a small tree, and its answers to
// damaged archives, unsafe member paths and bad command lines.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/blockchain/Crc32.h"
#include "engine/resource/archive/ResourceArchive.h"
#include "tests/core/platform/PlatformTestSupport.h"
#include "tests/resource/archive/ArchiveBytes.h"
#include "tests/tools/ToolProcess.h"
#include "tools/archive/ArchiveWriter.h"

namespace qv::test {
namespace {

std::string Crc(const std::string& bytes) {
  char text[9];
  std::snprintf(text, sizeof(text), "%08x", Crc32(bytes.data(), bytes.size()));
  return text;
}

class ArchiveToolTest : public testing::Test {
 protected:
  ToolRun Run(std::vector<std::string> args) { return RunTool(QV_ARCHIVE_TOOL, std::move(args), folder); }

  // Packs a small tree, lists it and extracts it again.
  void RoundTrip(bool store) {
    struct File {
      const char* path;  // in the tree, with '/'
      std::string bytes;
    };
    const std::vector<uint8_t> noise = NoiseBytes(150000, 7);
    const File files[] = {
        {"Readme.txt", "hello archive\n"},
        {"maps/arena/layout.dat", std::string(noise.begin(), noise.end())},
        {"maps/notes.txt", std::string(3000, 'n')},
        {"zero.dat", ""},
    };
    for (const File& file : files) folder.WriteFile(std::string("src/") + file.path, file.bytes);
    folder.MakeFolder("src/empty");
    // Directory order, then file order within each directory.
    const std::string expectedList = "Readme.txt 14 " + Crc(files[0].bytes) + "\nzero.dat 0 00000000\n" +
                                     "maps\\notes.txt 3000 " + Crc(files[2].bytes) + "\n" +
                                     "maps\\arena\\layout.dat 150000 " + Crc(files[1].bytes) + "\n";

    const std::string archive = folder.Native(store ? "stored.Arch04" : "compressed.Arch04");
    std::vector<std::string> create = {"create", archive, folder.Native("src")};
    if (store) create.push_back("--store");
    const ToolRun created = Run(create);
    ASSERT_EQ(created.exitCode, 0) << created.err;

    if (!store) {
      CResourceArchive reader;
      ASSERT_TRUE(reader.Open(archive.c_str()));
      const ArchiveFileEntry* entry = reader.FindFile("maps\\arena\\layout.dat");
      ASSERT_NE(entry, nullptr);
      EXPECT_NE(entry->compressed, 0u);
    }

    const ToolRun listed = Run({"list", archive});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.out, expectedList);

    const std::string target = store ? "out-stored" : "out-compressed";
    const ToolRun extracted = Run({"extract", archive, folder.Native(target)});
    EXPECT_EQ(extracted.exitCode, 0) << extracted.err;
    for (const File& file : files) {
      EXPECT_EQ(folder.ReadFile(target + "/" + file.path), file.bytes) << file.path;
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder.Native(target + "/empty")));
  }

  TempTestFolder folder;
};

TEST_F(ArchiveToolTest, CreateListAndExtractAStoredTree) { RoundTrip(true); }

// Compressed members go through the decompressor.
TEST_F(ArchiveToolTest, CreateListAndExtractACompressedTree) { RoundTrip(false); }

TEST_F(ArchiveToolTest, DamagedArchivesAndBadCommandLinesFail) {
  folder.WriteFile("src/a.txt", "abc");
  ASSERT_EQ(Run({"create", folder.Native("good.Arch04"), folder.Native("src"), "--store"}).exitCode, 0);
  const std::string good = folder.ReadFile("good.Arch04");
  folder.WriteFile("cut.Arch04", good.substr(0, good.size() - 1));

  for (const char* command : {"list", "extract"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> args = {command, folder.Native("cut.Arch04")};
    if (std::string(command) == "extract") args.push_back(folder.Native("out"));
    const ToolRun run = Run(args);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("cannot open archive"), std::string::npos) << run.err;
  }
  // A member whose chunk is garbage: the other members are still listed and extracted.
  tools::ArchiveWriter writer;
  writer.SetStore(true);
  ASSERT_TRUE(writer.AddMember("good.txt", "good"));
  const uint8_t garbage[] = {12, 0, 0, 0, 100, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  ASSERT_TRUE(writer.AddRawMember("bad.bin", garbage, 100, 1));
  ASSERT_TRUE(writer.Write(folder.Native("bad-member.Arch04"))) << writer.Error();
  const ToolRun listed = Run({"list", folder.Native("bad-member.Arch04")});
  EXPECT_EQ(listed.exitCode, 1);
  EXPECT_NE(listed.err.find("\"bad.bin\""), std::string::npos) << listed.err;
  EXPECT_EQ(listed.out, "good.txt 4 " + Crc("good") + "\n");
  const ToolRun extracted = Run({"extract", folder.Native("bad-member.Arch04"), folder.Native("bad-out")});
  EXPECT_EQ(extracted.exitCode, 1);
  EXPECT_NE(extracted.err.find("\"bad.bin\""), std::string::npos) << extracted.err;
  EXPECT_EQ(folder.ReadFile("bad-out/good.txt"), "good");

  const ToolRun missingSource = Run({"create", folder.Native("x.Arch04"), folder.Native("no-such-folder")});
  EXPECT_EQ(missingSource.exitCode, 1);
  EXPECT_NE(missingSource.err.find("not a folder"), std::string::npos) << missingSource.err;

  const std::vector<std::vector<std::string>> usage = {
      {},
      {"list"},
      {"list", "a", "b"},
      {"extract", "a"},
      {"create", "a"},
      {"create", "a", "b", "--fast"},
      {"pack"},
  };
  for (const auto& args : usage) {
    const ToolRun run = Run(args);
    EXPECT_EQ(run.exitCode, 2) << (args.empty() ? "" : args[0]);
    EXPECT_NE(run.err.find("usage:"), std::string::npos);
  }
}

// A tree whose names the engine could not look up is not packed: the error names the path, and no
// archive is left behind. A '\\' inside a name would turn into a folder in the archive.
TEST_F(ArchiveToolTest, CreateRefusesNamesTheEngineRefuses) {
  const std::string longFolder(200, 'd');
  struct Case {
    std::string file;   // in the tree, with '/'
    std::string shown;  // what the error must name
  };
  const Case cases[] = {
      {"back\\slash.txt", "back\\slash.txt"},
      {"maps/back\\slash/a.txt", "back\\slash"},
      {"drive:name.txt", "drive:name.txt"},
      {"stream:folder/a.txt", "stream:folder"},
      {longFolder + "/" + std::string(59, 'f'), std::string(59, 'f')},
  };
  int tree = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string source = "src" + std::to_string(++tree);
    folder.WriteFile(source + "/fine.txt", "fine");
    folder.WriteFile(source + "/" + c.file, "odd");
    const ToolRun run = Run({"create", folder.Native(source + ".Arch04"), folder.Native(source)});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(c.shown), std::string::npos) << run.err;
    EXPECT_FALSE(folder.Exists(source + ".Arch04"));
  }
  // One character shorter is a name the engine looks up.
  folder.WriteFile("longest/" + longFolder + "/" + std::string(58, 'f'), "longest");
  ASSERT_EQ(Run({"create", folder.Native("long.Arch04"), folder.Native("longest")}).exitCode, 0);
  CResourceArchive reader;
  ASSERT_TRUE(reader.Open(folder.Engine("long.Arch04").c_str()));
  EXPECT_TRUE(reader.HasFile((longFolder + "\\" + std::string(58, 'f')).c_str()));
}

TEST_F(ArchiveToolTest, ExtractRefusesMemberPathsThatLeaveTheFolder) {
  // Names the writer never writes, patched into the name block.
  struct Case {
    const char* name;
    const char* from;
    const char* to;
  };
  const Case cases[] = {
      {"parent directory", "xx", ".."},
      {"drive prefix", "xx", "C:"},
      {"file name with separators", "evil.txt", "..\\..\\ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tools::ArchiveWriter writer;
    writer.SetStore(true);
    ASSERT_TRUE(writer.AddMember("xx\\evil.txt", "evil"));
    ASSERT_TRUE(writer.AddMember("fine.txt", "fine"));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer.Build(bytes));
    std::string text(bytes.begin(), bytes.end());
    const size_t at = text.find(std::string(c.from) + '\0', 48);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::string(c.to).size(), c.to);
    folder.WriteFile("odd.Arch04", text);

    const std::string target = folder.Native(std::string("deep/") + c.name);
    const ToolRun run = Run({"extract", folder.Native("odd.Arch04"), target});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("would leave the target folder"), std::string::npos) << run.err;
    EXPECT_EQ(folder.ReadFile(std::string("deep/") + c.name + "/fine.txt"), "fine")
        << "the safe member is kept";
    EXPECT_FALSE(folder.Exists("deep/evil.txt"));
    EXPECT_FALSE(folder.Exists("ab"));
    EXPECT_FALSE(folder.Exists("deep/ab"));
  }
}

}  // namespace
}  // namespace qv::test
