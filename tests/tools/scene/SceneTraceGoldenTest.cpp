// Pass traces of written worlds on the null device, against golden files: the sample game's arena
// (as qv-scenegen arena writes it) and two rooms joined by a door, each in the full pipeline and its variants
// (no deferred layout, the shadow-caster debug view, "DrawShadows" off, a user clip plane, no lights, an
// orthographic view). Every variant renders two frames, which must trace alike, and its trace must
// hold the passes the variant is for and lack those it turns off. The goldens are the output of
// "qv-scene trace" for the variants it has switches for; one of them is also run through the
// program itself.
//
// After a deliberate change to the frame pipeline, regenerate the goldens and review their diff:
//   QV_UPDATE_SCENE_TRACES=1 build/dev/bin/test_tools_scene --gtest_filter='SceneTraceGolden*'
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/ToolProcess.h"
#include "tools/scene/SceneCommand.h"
#include "tools/scenegen/ArenaLayout.h"
#include "tools/worldbuild/WorldGenerators.h"
#include "tools/worldbuild/WorldWriter.h"

namespace qv::test {
namespace {

std::string GoldenPath(const std::string& name) {
  return std::string(QV_SCENE_GOLDENS) + "/" + name + ".trace";
}

std::string ReadGolden(const std::string& name) {
  std::ifstream file(GoldenPath(name), std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

bool Updating() {
  const char* value = std::getenv("QV_UPDATE_SCENE_TRACES");
  return value != nullptr && std::string(value) == "1";
}

// How often the trace holds the line (its indentation aside).
int CountLine(const std::string& trace, const std::string& line) {
  int count = 0;
  std::istringstream lines(trace);
  for (std::string text; std::getline(lines, text);) {
    count += text.substr(std::min(text.find_first_not_of(' '), text.size())) == line ? 1 : 0;
  }
  return count;
}

// A variant, with lines its trace holds exactly once and lines it must not hold: what it is for,
// checked on every run, so that goldens regenerated after a fault do not hide it.
struct Variant {
  const char* name;
  bool tools::SceneTraceCommand::*flag;  // the switch the variant sets (null: none)
  std::vector<std::string> once;
  std::vector<std::string> never;
};

class SceneTraceGoldenTest : public ::testing::Test {
 protected:
  std::string Write(const char* file, const tools::WorldDescription& description) {
    const std::vector<uint8_t> bytes = tools::WriteWorld(description);
    folder.WriteFile(file, std::string(bytes.begin(), bytes.end()));
    return folder.Native(file);
  }

  // Traces every variant on `world`, two frames each, and checks the first against its golden.
  void CheckVariants(const std::string& prefix, const std::string& world) {
    const Variant variants[] = {
        {"full",
         nullptr,
         {"Shadows.Cascade1", "Shadows.Mask", "Lighting.Ambient", "Lighting.Outdoor",
          "Lighting.SpotProjector", "Lighting.PointLight", "Post.AmbientOcclusion", "Post.Fog", "Post.Bloom"},
         {"clip plane 0", "Scene.ShadowCasterDebugView"}},
        {"no-deferred",
         &tools::SceneTraceCommand::noDeferred,
         {"Scene.Gather"},
         {"Scene.GBuffer", "Scene.Shadows", "Lighting"}},
        {"caster-debug", &tools::SceneTraceCommand::casterDebug, {"Scene.ShadowCasterDebugView"}, {}},
        {"no-shadows",
         &tools::SceneTraceCommand::noShadows,
         {"Lighting.SpotProjector"},
         {"Scene.Shadows", "Shadows.Mask"}},
        {"ortho", &tools::SceneTraceCommand::ortho, {"Shadows.Mask", "Lighting.PointLight"}, {}},
        {"clip-plane", &tools::SceneTraceCommand::clipPlane, {"clip plane 0", "clip enable 1"}, {}},
        {"no-lights",
         &tools::SceneTraceCommand::noLights,
         {"Lighting.Ambient"},
         {"Lighting.Outdoor", "Lighting.SpotProjector", "Lighting.PointLight", "Shadows.SpotLight"}},
    };
    for (const Variant& variant : variants) {
      const std::string name = prefix + "-" + variant.name;
      SCOPED_TRACE(name);
      tools::SceneTraceCommand command;
      if (variant.flag != nullptr) command.*variant.flag = true;
      command.world = world;
      command.content = QV_SCENE_CONTENT;
      command.frames = 2;
      std::string report;
      std::string error;
      ASSERT_EQ(tools::TraceScene(command, report, error), tools::SceneResult::kDone) << error;
      ASSERT_EQ(report.rfind("frame 1\n", 0), 0u) << report;
      const size_t second = report.find("frame 2\n");
      ASSERT_NE(second, std::string::npos) << report;
      const std::string first = report.substr(8, second - 8);
      EXPECT_EQ(first, report.substr(second + 8)) << "the second frame traced differently";
      EXPECT_EQ(CountLine(first, "Scene.View"), 1) << first;
      for (const std::string& line : variant.once) EXPECT_EQ(CountLine(first, line), 1) << line;
      for (const std::string& line : variant.never) EXPECT_EQ(CountLine(first, line), 0) << line;
      if (Updating()) {
        std::ofstream(GoldenPath(name), std::ios::binary) << first;
      } else {
        EXPECT_EQ(first, ReadGolden(name))
            << "regenerate with QV_UPDATE_SCENE_TRACES=1 after a deliberate change";
      }
    }
  }

  TempTestFolder folder;
};

TEST_F(SceneTraceGoldenTest, TwoRoomsAndADoor) {
  CheckVariants("rooms", Write("rooms.wdsc", tools::TwoRoomsAndDoor()));
}

TEST_F(SceneTraceGoldenTest, TheSampleArena) {
  CheckVariants("arena", Write("arena.wdsc", tools::ArenaWorld()));
}

TEST_F(SceneTraceGoldenTest, TheProgramPrintsTheSameTrace) {
  const std::string world = Write("rooms.wdsc", tools::TwoRoomsAndDoor());
  const struct {
    std::vector<std::string> switches;
    const char* golden;
  } cases[] = {
      {{}, "rooms-full"},
      {{"--no-shadows", "--caster-debug"}, nullptr},
      {{"--no-deferred", "--ortho"}, nullptr},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"trace", world, "--content", QV_SCENE_CONTENT};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    const ToolRun run = RunTool(QV_SCENE_TOOL, args, folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Scene.View"), std::string::npos) << run.out;
    if (c.golden != nullptr && !Updating()) {
      EXPECT_EQ(run.out, ReadGolden(c.golden));
    }
  }
}

}  // namespace
}  // namespace qv::test
