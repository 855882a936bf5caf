// qv-anim play on written files: the key strings a tracker passes and the root pose and motion it
// ends with, for a small clip and for the sample game's own description, and the tool's answers to
// bad arguments and bad files.
//
// Expected values come from the clips' descriptions and the tracker's rules alone: keys are
// passed in order; reaching the last key of a looping clip wraps to its first key and costs one
// millisecond; positions between keys are linear. The player's frames end at floor(1000 i / 60) ms.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/core/platform/PlatformTestSupport.h"
#include "tests/tools/ToolProcess.h"
#include "tools/anim/AnimationDescription.h"
#include "tools/anim/play/AnimationPlayer.h"

namespace qv::test {
namespace {

// A clip of three keys 100 ms apart whose root moves 10 units along z between keys.
constexpr char kSmallClip[] =
    "bone root - 0 0 0\n"
    "bone body root 0 50 0\n"
    "clip step\n"
    "key 0 Step\n"
    "key 100\n"
    "key 200 Land\n"
    "move root 0,0,0 0,0,10 0,0,20\n";

struct Played {
  int result = -1;
  std::string out;
  std::string err;
  std::vector<std::string> keyStrings;  // "NAME@TRACKER_TIME"
  double rootZ = 0.0;
  double motionZ = 0.0;
};

Played Play(const std::vector<std::string>& args) {
  Played played;
  played.result = tools::RunPlayCommand(args, played.out, played.err);
  const std::regex keyLine("key string \"([^\"]+)\" at tracker time ([0-9]+) ms");
  const std::regex rootLine("root pose .*position \\(([-0-9.]+), ([-0-9.]+), ([-0-9.]+)\\)");
  const std::regex motionLine("root motion over the run: position \\(([-0-9.]+), ([-0-9.]+), ([-0-9.]+)\\)");
  std::istringstream lines(played.out);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, keyLine)) played.keyStrings.push_back(m[1].str() + "@" + m[2].str());
    if (std::regex_search(line, m, rootLine)) played.rootZ = std::stod(m[3].str());
    if (std::regex_search(line, m, motionLine)) played.motionZ = std::stod(m[3].str());
  }
  return played;
}

class AnimationPlayerTest : public ::testing::Test {
 protected:
  // Writes the description's animation file into the folder; its path.
  std::string Write(const std::string& description, const std::string& name) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(tools::BuildAnimationFile(description, nullptr, bytes, error)) << error;
    folder_.WriteFile(name, std::string(bytes.begin(), bytes.end()));
    return folder_.Native(name);
  }

  TempTestFolder folder_;
};

TEST_F(AnimationPlayerTest, SmallClipPassesItsKeyStringsAndEndsOnTheRootPoseOfItsTime) {
  const std::string file = Write(kSmallClip, "small.anim");
  // 250 ms: frame 12 ends exactly on the last key (200 ms), so "Land" is passed in frame 13, which
  // then wraps (1 ms) and passes "Step" again; the remaining 49 ms put the root at 4.9 units, and
  // the motion is one whole lap (20) plus that.
  const Played looping = Play({file, "step", "--ms", "250"});
  ASSERT_EQ(looping.result, tools::kPlayOk) << looping.err;
  EXPECT_EQ(looping.keyStrings, (std::vector<std::string>{"Step@0", "Land@200", "Step@0"})) << looping.out;
  EXPECT_NEAR(looping.rootZ, 4.9, 1e-3) << looping.out;
  EXPECT_NEAR(looping.motionZ, 24.9, 1e-3) << looping.out;
  EXPECT_NE(looping.out.find("root pose (bone 0 \"root\") at tracker time 49 ms"), std::string::npos)
      << looping.out;

  // Once: the clip stops on its last key.
  const Played once = Play({file, "step", "--ms", "250", "--once"});
  ASSERT_EQ(once.result, tools::kPlayOk) << once.err;
  EXPECT_EQ(once.keyStrings, (std::vector<std::string>{"Step@0", "Land@200"})) << once.out;
  EXPECT_NEAR(once.rootZ, 20.0, 1e-3) << once.out;
  EXPECT_NEAR(once.motionZ, 20.0, 1e-3) << once.out;
}

TEST_F(AnimationPlayerTest, SampleGameWalkStepsWithBothFeetAndCarriesItsRootForward) {
  std::ifstream in(QV_SAMPLE_ANIMATION_DESCRIPTION);
  std::stringstream description;
  description << in.rdbuf();
  ASSERT_FALSE(description.str().empty());
  const std::string file = Write(description.str(), "sample.anim");

  // The walk: keys every 125 ms over 1000 ms, the root 18.75 units further at each. 1100 ms:
  // the first lap ends on frame 60, the wrap costs 1 ms of frame 61, 99 ms of the second lap
  // remain.
  const Played walk = Play({file, "walk", "--ms", "1100", "--set", "anims\\sample.anim"});
  ASSERT_EQ(walk.result, tools::kPlayOk) << walk.err;
  EXPECT_NE(walk.out.find("set \"anims\\sample.anim\", 18 bones, clips walk, wave"), std::string::npos) << walk.out;
  EXPECT_EQ(walk.keyStrings, (std::vector<std::string>{"FootLeft@0", "FootRight@500", "FootLeft@0"})) << walk.out;
  EXPECT_NEAR(walk.rootZ, 99.0 * 18.75 / 125.0, 1e-2) << walk.out;
  EXPECT_NEAR(walk.motionZ, 150.0 + 99.0 * 18.75 / 125.0, 1e-2) << walk.out;

  // The wave stays where it is.
  const Played wave = Play({file, "wave", "--ms", "2000", "--once"});
  ASSERT_EQ(wave.result, tools::kPlayOk) << wave.err;
  EXPECT_EQ(wave.keyStrings, (std::vector<std::string>{"Hello@400"})) << wave.out;
  EXPECT_EQ(wave.rootZ, 0.0) << wave.out;
  EXPECT_EQ(wave.motionZ, 0.0) << wave.out;
}

TEST_F(AnimationPlayerTest, BadArgumentsAndFilesGetAMessageAndTheirExitCode) {
  const std::string file = Write(kSmallClip, "small.anim");
  const std::string whole = folder_.ReadFile("small.anim");
  folder_.WriteFile("truncated.anim", whole.substr(0, whole.size() / 2));
  folder_.WriteFile("text.anim", kSmallClip);
  const struct {
    std::vector<std::string> args;
    int result;
    const char* message;
  } cases[] = {
      {{}, tools::kPlayUsage, "expected FILE and CLIP"},
      {{file, "step"}, tools::kPlayUsage, "--ms N is required"},
      {{file, "step", "--ms"}, tools::kPlayUsage, "--ms needs a value"},
      {{file, "step", "--ms", "-5"}, tools::kPlayUsage, "--ms takes whole milliseconds"},
      {{file, "step", "--ms", "3600001"}, tools::kPlayUsage, "--ms takes whole milliseconds"},
      {{file, "step", "--ms", "10", "--loud"}, tools::kPlayUsage, "unknown option --loud"},
      {{file, "step", "extra", "--ms", "10"}, tools::kPlayUsage, "expected FILE and CLIP"},
      {{folder_.Native("missing.anim"), "step", "--ms", "10"}, tools::kPlayFailed, "cannot open the file"},
      {{folder_.Native("truncated.anim"), "step", "--ms", "10"}, tools::kPlayFailed, "not an animation file"},
      {{folder_.Native("text.anim"), "step", "--ms", "10"}, tools::kPlayFailed, "not an animation file"},
      {{file, "run", "--ms", "10"}, tools::kPlayFailed, "no clip \"run\" (clips: step)"},
  };
  for (const auto& c : cases) {
    const Played played = Play(c.args);
    EXPECT_EQ(played.result, c.result) << played.err;
    EXPECT_NE(played.err.find(c.message), std::string::npos) << played.err;
    EXPECT_EQ(played.err.rfind("qv-anim: ", 0), 0u) << played.err;
  }
}

TEST_F(AnimationPlayerTest, ToolBuildsFromADescriptionAndPlaysTheFile) {
  folder_.WriteFile("small.animdesc", kSmallClip);
  const ToolRun build =
      RunTool(QV_ANIM_TOOL, {"build", folder_.Native("small.animdesc"), folder_.Native("small.anim")}, folder_);
  ASSERT_EQ(build.exitCode, 0) << build.err;
  const ToolRun play = RunTool(QV_ANIM_TOOL, {"play", folder_.Native("small.anim"), "step", "--ms", "150"}, folder_);
  EXPECT_EQ(play.exitCode, 0) << play.err;
  EXPECT_NE(play.out.find("key string \"Step\" at tracker time 0 ms (frame 1, run time 0-16 ms)"), std::string::npos)
      << play.out;
  EXPECT_NE(play.out.find("position (0.000, 0.000, 15.000)"), std::string::npos) << play.out;

  folder_.WriteFile("bad.animdesc", "bone r - 0 0 0\nclip c\n");
  const ToolRun bad = RunTool(QV_ANIM_TOOL, {"build", folder_.Native("bad.animdesc"), folder_.Native("bad.anim")}, folder_);
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.err.find("line 2: clip \"c\" has no keys"), std::string::npos) << bad.err;
  EXPECT_EQ(RunTool(QV_ANIM_TOOL, {"spin"}, folder_).exitCode, 2);
}

}  // namespace
}  // namespace qv::test
