// qv-dump on bundles: the JSON shows what the engine's bundle reader reads, in file order; a bundle
// the reader refuses, before or while walking its embedded records, exits 1 with the reason and
// prints nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/ToolProcess.h"
#include "tests/tools/dump/MiniJson.h"
#include "tools/bundle/BundleWriter.h"

namespace qv::test {
namespace {

class BundleDumpTest : public testing::Test {
 protected:
  void WriteBundle(const std::string& name, std::vector<uint8_t> bytes) {
    folder.WriteFile(name, std::string(bytes.begin(), bytes.end()));
  }

  TempTestFolder folder;
};

TEST_F(BundleDumpTest, ShowsHeaderFoldersMembersAndEmbeddedResourcesInFileOrder) {
  tools::BundleWriter writer;
  ASSERT_TRUE(writer.SetLabel("Levels\\Arena"));
  ASSERT_TRUE(writer.AddFolder("maps/arena"));
  ASSERT_TRUE(writer.AddFolder(""));
  ASSERT_TRUE(writer.AddMember("models\\hero.mdl"));
  ASSERT_TRUE(writer.AddMember("Levels\\Arena"));
  ASSERT_TRUE(writer.AddEmbedded("text\\title.txt", "Arena"));
  ASSERT_TRUE(writer.AddEmbedded("odd\xff.bin", ""));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(writer.Build(bytes)) << writer.Error();
  WriteBundle("level.bndl", bytes);
  const tools::BundleLayout& layout = writer.Layout();

  const ToolRun run = RunTool(QV_DUMP_TOOL, {folder.Native("level.bndl")}, folder);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::optional<JsonValue> parsed = JsonReader::Parse(run.out);
  ASSERT_TRUE(parsed.has_value()) << run.out;
  const JsonValue& json = *parsed;
  EXPECT_EQ(json.Keys(),
            (std::vector<std::string>{"format", "version", "labelOffset", "label", "nameBlockSize",
                                      "folderCount", "memberNameCount", "embeddedResourceCount", "folders",
                                      "memberNames", "embeddedResources"}));
  EXPECT_EQ(json["format"].text, "bundle");
  EXPECT_EQ(json["version"].number, 4);
  EXPECT_EQ(json["labelOffset"].number, 0);
  EXPECT_EQ(json["label"].text, "Levels\\Arena");
  EXPECT_EQ(json["nameBlockSize"].number, layout.nameBlockSize);
  EXPECT_EQ(json["folderCount"].number, 2);
  EXPECT_EQ(json["memberNameCount"].number, 2);
  EXPECT_EQ(json["embeddedResourceCount"].number, 2);
  ASSERT_EQ(json["folders"].items.size(), 2u);
  EXPECT_EQ(json["folders"][0].text, "maps\\arena");
  EXPECT_EQ(json["folders"][1].text, "");
  ASSERT_EQ(json["memberNames"].items.size(), 2u);
  EXPECT_EQ(json["memberNames"][0]["name"].text, "models\\hero.mdl");
  EXPECT_EQ(json["memberNames"][0]["nameOffset"].number, layout.memberNameOffsets[0]);
  EXPECT_EQ(json["memberNames"][1]["nameOffset"].number, 0);  // the label's name
  const JsonValue& embedded = json["embeddedResources"];
  ASSERT_EQ(embedded.items.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(embedded[i]["nameOffset"].number, layout.embedded[i].nameOffset);
    EXPECT_EQ(embedded[i]["size"].number, layout.embedded[i].size);
    EXPECT_EQ(embedded[i]["offset"].number, layout.embedded[i].dataOffset);
  }
  EXPECT_EQ(embedded[0]["name"].text, "text\\title.txt");
  EXPECT_EQ(embedded[1]["name"].text, "odd\xEF\xBF\xBD.bin");  // an invalid byte shows as U+FFFD
}

TEST_F(BundleDumpTest, RefusedBundlesExitOneWithTheReasonAndNoOutput) {
  tools::BundleWriter writer;
  ASSERT_TRUE(writer.AddEmbedded("a.bin", "abc"));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(writer.Build(bytes)) << writer.Error();
  std::vector<uint8_t> version = bytes;
  version[4] = 3;
  std::vector<uint8_t> pastEnd = bytes;
  pastEnd[writer.Layout().embedded[0].recordOffset + 4] = 4;
  WriteBundle("version.bndl", version);
  WriteBundle("past-end.bndl", pastEnd);
  const std::pair<const char*, const char*> cases[] = {
      {"version.bndl", "bundle: bundle version 3 is not the supported version 4"},
      {"past-end.bndl", "bundle: embedded record 0 (\"a.bin\") of 4 bytes runs past the end of the file"},
  };
  for (const auto& [file, reason] : cases) {
    SCOPED_TRACE(file);
    const ToolRun run = RunTool(QV_DUMP_TOOL, {folder.Native(file)}, folder);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace qv::test
