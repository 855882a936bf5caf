// qv-bundle as the content build runs it: a bundle written from the command line reads back
// through the engine's reader; refused input and bad command lines leave no file.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/resource/bundlefile/BundleFile.h"
#include "tests/tools/ToolProcess.h"

namespace qv::test {
namespace {

class BundleToolTest : public testing::Test {
 protected:
  ToolRun Run(std::vector<std::string> args) { return RunTool(QV_BUNDLE_TOOL, std::move(args), folder); }

  TempTestFolder folder;
};

TEST_F(BundleToolTest, ABundleFromTheCommandLineReadsBack) {
  folder.WriteFile("title.txt", "Arena");
  folder.WriteFile("empty.bin", "");
  const std::string out = folder.Native("level.bndl");
  const ToolRun run = Run({"create", out, "--label", "Levels\\Arena", "--folder", "maps/arena", "--member",
                           "models\\hero.mdl", "--embed", "text\\title.txt=" + folder.Native("title.txt"),
                           "--folder", "sounds", "--embed", "empty.bin=" + folder.Native("empty.bin")});
  ASSERT_EQ(run.exitCode, 0) << run.err;

  StreamInPtr stream(OpenFileStreamIn(folder.Engine("level.bndl").c_str()));
  ASSERT_NE(stream, nullptr);
  BundleContents contents;
  std::string error;
  ASSERT_TRUE(ReadBundleContents(*stream, contents, error)) << error;
  EXPECT_STREQ(contents.Label(), "Levels\\Arena");
  EXPECT_EQ(contents.folders, (std::vector<std::string>{"maps\\arena", "sounds"}));
  ASSERT_EQ(contents.memberOffsets.size(), 1u);
  EXPECT_STREQ(contents.MemberName(0), "models\\hero.mdl");
  std::vector<std::string> embedded;
  const BundleWalk walk = ReadBundleEmbedded(
      *stream, contents,
      [&](const char* name, uint32_t size, IStreamIn& data) {
        std::string bytes(size, '\0');
        EXPECT_EQ(data.Read(bytes.data(), size), 0);
        embedded.push_back(std::string(name) + "=" + bytes);
        return true;
      },
      error);
  EXPECT_EQ(walk, BundleWalk::kDone) << error;
  EXPECT_EQ(embedded, (std::vector<std::string>{"text\\title.txt=Arena", "empty.bin="}));
}

TEST_F(BundleToolTest, RefusedInputAndBadCommandLinesWriteNothing) {
  const std::string out = folder.Native("out.bndl");
  const struct {
    std::vector<std::string> args;
    int exitCode;
    const char* errorPart;
  } runs[] = {
      {{"create", out, "--folder", "..\\secret"}, 1, "\"..\" component"},
      {{"create", out, "--embed", "a.bin=" + folder.Native("missing.bin")}, 1, "cannot read"},
      {{"create", out, "--embed", "no-equals-sign"}, 2, "usage"},
      {{"create", out, "--label"}, 2, "usage"},
      {{"create", out, "--unknown", "x"}, 2, "usage"},
      {{"create"}, 2, "usage"},
      {{"list", out}, 2, "usage"},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.args.back());
    const ToolRun result = Run(run.args);
    EXPECT_EQ(result.exitCode, run.exitCode);
    EXPECT_NE(result.err.find(run.errorPart), std::string::npos) << result.err;
    EXPECT_FALSE(folder.Exists("out.bndl"));
  }
}

}  // namespace
}  // namespace qv::test
