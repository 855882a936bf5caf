// qv-tone as a user runs it: the file it writes decodes to the tone asked for, and bad command
// lines are refused without writing anything.
#include <memory>

#include "kits/audio/media/Media.h"
#include "tests/tools/ToolProcess.h"

namespace {

using qv::test::RunTool;

TEST(ToneTool, WritesMediaOfTheAskedFormatAndLength) {
  qv::test::TempTestFolder folder;
  const auto run = RunTool(QV_TONE_TOOL,
                           {"--freq", "880", "--seconds", "0.5", "--rate", "22050", "--channels", "2",
                            folder.Native("tone.ogg")},
                           folder);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  auto source = std::make_unique<audiokit::CFileMediaSource>();
  std::string error;
  ASSERT_TRUE(source->Open(folder.Native("tone.ogg"), &error)) << error;
  audiokit::CVorbisDecoder decoder;
  ASSERT_TRUE(decoder.Open(std::move(source))) << decoder.Error();
  EXPECT_EQ(decoder.Channels(), 2);
  EXPECT_EQ(decoder.SampleRate(), 22050);
  EXPECT_EQ(decoder.Frames(), 11025u);
}

TEST(ToneTool, RefusesBadCommandLines) {
  const std::vector<std::vector<std::string>> lines = {
      {},                                           // no output file
      {"--freq"},                                   // missing value
      {"--freq", "loud", "x.ogg"},                  // not a number
      {"--channels", "0", "x.ogg"},                 // out of range
      {"--volume", "1", "x.ogg"},                   // unknown option
      {"a.ogg", "b.ogg"},                           // two outputs
  };
  for (const auto& line : lines) {
    qv::test::TempTestFolder folder;
    std::vector<std::string> args = line;
    for (auto& a : args)
      if (a.size() > 4 && a.substr(a.size() - 4) == ".ogg") a = folder.Native(a);
    const auto run = RunTool(QV_TONE_TOOL, args, folder);
    EXPECT_EQ(run.exitCode, 2) << testing::PrintToString(line);
    EXPECT_NE(run.err.find("usage"), std::string::npos);
    EXPECT_FALSE(folder.Exists("x.ogg") || folder.Exists("a.ogg"));
  }
}

}  // namespace
