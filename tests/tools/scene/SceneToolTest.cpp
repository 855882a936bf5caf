// qv-scene cull on two rooms joined by a door (room A: x in [-10, 0], room B: x in [0, 10], z in
// [-5, 5], y in [0, 4]): which sections one view lists, as a table of eyes and directions, and the
// exit codes of bad command lines, of files the world reader refuses (for cull and trace) and of
// trace content that does not hold the engine materials.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/ToolProcess.h"
#include "tools/worldbuild/WorldGenerators.h"
#include "tools/worldbuild/WorldWriter.h"

namespace qv::test {
namespace {

// Runs the scene tool as a separate program through RunTool and judges it by its exit code, its
// output and its error text. SetUp writes a fresh two-room world into the test's folder before
// each test, and the tests hand its path to the tool. The two view tests read the listing back
// through ListedSections, which turns the text into a Sections value. The command line test looks
// only at the exit code, a fragment of the error text and the absence of output.
class SceneToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The string is built from the byte range, so zero bytes inside the world file do not cut it
    // short.
    const std::vector<uint8_t> bytes = tools::WriteWorld(tools::TwoRoomsAndDoor());
    folder.WriteFile("rooms.wdsc", std::string(bytes.begin(), bytes.end()));
    world = folder.Native("rooms.wdsc");
  }

  TempTestFolder folder;
  std::string world;
};

// The listed section count and whether room B's box (x from 0 to 10) is among them.
struct Sections {
  // Stays -1 when the output has no "sections: " text, so a missing listing cannot pass for a
  // listing of 0, 1 or 2.
  int count = -1;
  bool roomB = false;
};

Sections ListedSections(const std::string& out) {
  Sections sections;
  const size_t at = out.find("sections: ");
  if (at == std::string::npos) return sections;
  // 10 is the length of "sections: ". stoi reads digits up to the first other character, so
  // "sections: 2" gives 2; it throws if no number follows.
  sections.count = std::stoi(out.substr(at + 10));
  // Room B is recognised by its printed bounds, so a change in how the tool formats numbers turns
  // this false even when the room is listed.
  sections.roomB = out.find("box (0 0 -5)-(10 4 5)") != std::string::npos;
  return sections;
}

TEST_F(SceneToolTest, ViewsFromRoomA) {
  struct Case {
    const char* what;
    const char* eye;
    const char* dir;
    int sections;
    bool roomB;
  };
  // The eye stays at x = -8, inside room A, and only the direction changes, so a difference in the
  // listing comes from the view alone.
  const Case cases[] = {
      {"facing the door lists both rooms", "-8,1.5,0", "1,0,0", 2, true},
      {"facing away lists room A only", "-8,1.5,0", "-1,0,0", 1, false},
      {"facing the side wall lists room A only", "-8,1.5,0", "0,0,1", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ToolRun run = RunTool(QV_SCENE_TOOL, {"cull", world, "--eye", c.eye, "--dir", c.dir}, folder);
    // A failed run ends the whole test here, since its output would have no listing to compare.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("mode: eye walk"), std::string::npos) << run.out;
    const Sections listed = ListedSections(run.out);
    EXPECT_EQ(listed.count, c.sections) << run.out;
    EXPECT_EQ(listed.roomB, c.roomB) << run.out;
    EXPECT_NE(run.out.find("parts: "), std::string::npos);
    EXPECT_NE(run.out.find("batches: "), std::string::npos);
  }
}

TEST_F(SceneToolTest, OutsideEveryRoomTheViewBoxIsWalked) {
  // x = -30 is 20 units short of room A's outer wall at x = -10. The view runs along +x through
  // both rooms, hence the count of 2.
  const ToolRun run = RunTool(QV_SCENE_TOOL, {"cull", world, "--eye", "-30,1.5,0", "--dir", "1,0,0"}, folder);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("mode: box walk"), std::string::npos) << run.out;
  EXPECT_EQ(ListedSections(run.out).count, 2) << run.out;
}

TEST_F(SceneToolTest, BadCommandLinesExit2AndRefusedFilesExit1) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  };
  // This file exists and can be opened, so its refusal comes from the world reader, unlike
  // none.wdsc, which is never written.
  folder.WriteFile("broken.wdsc", "WDSC but not much else");
  const std::string broken = folder.Native("broken.wdsc");
  // Exit code 2 marks a fault in the command line itself, 1 a well-formed command whose file or
  // content fails. Native("") stands for the test folder itself: as WORLD it is not a file, and as
  // content it mounts but lacks the engine materials.
  const Case cases[] = {
      {"no command", {}, 2, "no command"},
      {"unknown command", {"look", world}, 2, "no command \"look\""},
      {"no world", {"cull"}, 2, "WORLD is missing"},
      {"no direction", {"cull", world, "--eye", "0,1,0"}, 2, "both --eye and --dir"},
      {"two numbers", {"cull", world, "--eye", "0,1", "--dir", "1,0,0"}, 2, "is not X,Y,Z"},
      {"not a number", {"cull", world, "--eye", "0,1,x", "--dir", "1,0,0"}, 2, "is not X,Y,Z"},
      {"not finite", {"cull", world, "--eye", "0,1,0", "--dir", "nan,0,0"}, 2, "is not X,Y,Z"},
      {"zero direction", {"cull", world, "--eye", "0,1,0", "--dir", "0,0,0"}, 2, "must not be zero"},
      {"option without value", {"cull", world, "--eye"}, 2, "needs X,Y,Z"},
      {"unknown option", {"cull", world, "--fov", "90"}, 2, "unknown option"},
      {"missing file",
       {"cull", folder.Native("none.wdsc"), "--eye", "0,1,0", "--dir", "1,0,0"},
       1,
       "cannot read"},
      {"refused file", {"cull", broken, "--eye", "0,1,0", "--dir", "1,0,0"}, 1, "the world reader refused"},
      {"a folder", {"cull", folder.Native(""), "--eye", "0,1,0", "--dir", "1,0,0"}, 1, "not a file"},
      {"trace without world", {"trace"}, 2, "WORLD is missing"},
      {"trace with a switch for a world", {"trace", "--ortho"}, 2, "WORLD is missing"},
      {"trace switch twice", {"trace", world, "--ortho", "--ortho"}, 2, "given twice"},
      {"trace unknown switch", {"trace", world, "--shadows"}, 2, "unknown option"},
      {"trace content without a path", {"trace", world, "--content"}, 2, "--content needs"},
      {"trace content twice", {"trace", world, "--content", "a", "--content", "b"}, 2, "given twice"},
      {"trace refused file", {"trace", broken, "--content", QV_SCENE_CONTENT}, 1, "the world reader refused"},
      {"trace missing file", {"trace", folder.Native("none.wdsc")}, 1, "cannot read"},
      {"trace missing content", {"trace", world, "--content", folder.Native("none")}, 1, "cannot mount"},
      {"trace content without the engine materials",
       {"trace", world, "--content", folder.Native("")},
       1,
       "did not load from"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ToolRun run = RunTool(QV_SCENE_TOOL, c.args, folder);
    // These checks do not stop the loop, so one run reports every failing row.
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
}

}  // namespace
}  // namespace qv::test
