// qv-soundpack builds a package from files on disk that the engine's reader accepts, and qv-dump
// shows it through that reader; a package the reader refuses gives exit 1 with its reason.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/sound/fileio/SoundFileNames.h"
#include "kits/audio/bank/NameId.h"
#include "tests/core/platform/PlatformTestSupport.h"
#include "tests/tools/ToolProcess.h"
#include "tests/tools/dump/MiniJson.h"

namespace qv::test {
namespace {

// Runs the pack tool and then the dump tool over one temporary folder, and reads the dump's JSON
// to see which ids, languages, sizes and offsets the package got. The dump needs a finished
// package, so each exit code is asserted before the next step uses its result. The later tests
// cover ids derived from names, and then the refusals: exit 2 for a bad argument or an input that
// is missing, exit 1 for an id added twice or a package that cannot be read.
TEST(SoundPackToolTest, BuiltPackageDumpsThroughTheEngineReader) {
  TempTestFolder folder;
  folder.WriteFile("init.bnk", "bank bytes");
  folder.WriteFile("en.wem", "english media");
  folder.WriteFile("any.wem", "shared media");
  folder.WriteFile("voice.wem", "voice");
  const ToolRun pack = RunTool(QV_SOUNDPACK_TOOL,
                               {folder.Native("Streaming.pck"), "--block-size", "32", "--language", "german=2",
                                "--language", "english(us)=1", "--bank", "1000=" + folder.Native("init.bnk"),
                                "--stream", "20@1=" + folder.Native("en.wem"), "--stream",
                                "7=" + folder.Native("any.wem"), "--external", "Voice\\Hi.wem=" +
                                folder.Native("voice.wem")},
                               folder);
  ASSERT_EQ(pack.exitCode, 0) << pack.err;

  const ToolRun dump = RunTool(QV_DUMP_TOOL, {folder.Native("Streaming.pck")}, folder);
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  const std::optional<JsonValue> parsed = JsonReader::Parse(dump.out);
  ASSERT_TRUE(parsed.has_value()) << dump.out;
  const JsonValue& json = *parsed;
  EXPECT_EQ(json["format"].text, "sound package");
  EXPECT_EQ(json["version"].number, 1);
  // The languages do not come back in command-line order: german=2 was given first, yet
  // english(us) is entry 0 and the id 2 is found at entry 1.
  EXPECT_EQ(json["languages"][0]["name"].text, "english(us)");
  EXPECT_EQ(json["languages"][1]["id"].number, 2);
  EXPECT_EQ(json["banks"][0]["fileId"].number, 1000);
  // Stream 7 was passed after stream 20 but is listed first, so entry 1 in the checks below is
  // stream 20 with its language 1.
  EXPECT_EQ(json["streamedFiles"][0]["fileId"].number, 7);
  EXPECT_EQ(json["streamedFiles"][1]["languageId"].number, 1);
  // The size is that of the media alone, the 13 characters of "english media", without padding up
  // to the 32-byte block.
  EXPECT_EQ(json["streamedFiles"][1]["fileSize"].number, 13);
  EXPECT_EQ(json["streamedFiles"][1]["blockSize"].number, 32);
  // Two characters for 0x, sixteen hex digits and the terminator make 19.
  char id[19];
  // The tool was given the name with capitals and the id here comes from the lower-case spelling,
  // so the match also shows that case does not change the id.
  std::snprintf(id, sizeof id, "0x%016llx", static_cast<unsigned long long>(ExternalFileId("voice\\hi.wem")));
  EXPECT_EQ(json["externalFiles"][0]["fileId"].text, id);
  const std::string bytes = folder.ReadFile("Streaming.pck");
  // The dumped offset is used as a plain byte position in the package, so it must not be a count
  // of 32-byte blocks.
  const auto offset = static_cast<size_t>(json["streamedFiles"][1]["offset"].number);
  EXPECT_EQ(bytes.substr(offset, 13), "english media");
}

// Content builds name banks and streamed media as their bank does; the package holds them under the
// kit's ids of those names, where the engine looks them up.
TEST(SoundPackToolTest, NamedFilesTakeTheKitsIdOfTheirName) {
  TempTestFolder folder;
  folder.WriteFile("bank.bnk", "bank bytes");
  folder.WriteFile("hum.ogg", "hum");
  const ToolRun pack = RunTool(QV_SOUNDPACK_TOOL,
                               {folder.Native("Streaming.pck"), "--named-bank", "Sample=" + folder.Native("bank.bnk"),
                                "--named-stream", "ambience@3=" + folder.Native("hum.ogg")},
                               folder);
  ASSERT_EQ(pack.exitCode, 0) << pack.err;
  const ToolRun dump = RunTool(QV_DUMP_TOOL, {folder.Native("Streaming.pck")}, folder);
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  const std::optional<JsonValue> parsed = JsonReader::Parse(dump.out);
  ASSERT_TRUE(parsed.has_value()) << dump.out;
  const JsonValue& json = *parsed;
  // The bank was named Sample on the command line; a match with the id of "sample" shows that its
  // case is ignored here too.
  EXPECT_EQ(json["banks"][0]["fileId"].number, audiokit::NameToId("sample"));
  EXPECT_EQ(json["banks"][0]["fileSize"].number, 10);
  EXPECT_EQ(json["streamedFiles"][0]["fileId"].number, audiokit::NameToId("ambience"));
  EXPECT_EQ(json["streamedFiles"][0]["languageId"].number, 3);
}

TEST(SoundPackToolTest, RefusedPackageAndBadArguments) {
  TempTestFolder folder;
  // The length is passed because a plain C string would end at the first zero byte and leave only
  // the four letters.
  folder.WriteFile("zero.pck", std::string("AKPK\0\0\0\0", 8));
  const ToolRun dump = RunTool(QV_DUMP_TOOL, {folder.Native("zero.pck")}, folder);
  EXPECT_EQ(dump.exitCode, 1);
  EXPECT_EQ(dump.out, "");
  EXPECT_NE(dump.err.find("sound package: header size is 0"), std::string::npos) << dump.err;

  folder.WriteFile("a.wem", "a");
  const std::string a = folder.Native("a.wem");
  // Every row has at least three arguments, which the failure message relies on when it prints
  // args[1] and args[2].
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{folder.Native("x.pck"), "--stream", "1=" + folder.Native("missing.wem")},
        {folder.Native("x.pck"), "--stream", "one=" + a},
        {folder.Native("x.pck"), "--named-stream", "=" + a},
        {folder.Native("x.pck"), "--block-size", "0"},
        {folder.Native("x.pck"), "--language", "german"}}) {
    const ToolRun run = RunTool(QV_SOUNDPACK_TOOL, args, folder);
    EXPECT_EQ(run.exitCode, 2) << args[1] << " " << args[2];
    EXPECT_FALSE(run.err.empty());
  }
  // Each of the two options is valid by itself; the clash appears only when both go into one
  // package, hence exit 1 and not 2.
  const ToolRun twice =
      RunTool(QV_SOUNDPACK_TOOL, {folder.Native("x.pck"), "--stream", "1=" + a, "--stream", "1=" + a}, folder);
  EXPECT_EQ(twice.exitCode, 1);
  EXPECT_NE(twice.err.find("added twice"), std::string::npos) << twice.err;
  // The runs in the loop named the same output, so this check at the end covers them too.
  EXPECT_FALSE(folder.Exists("x.pck"));
}

}  // namespace
}  // namespace qv::test
