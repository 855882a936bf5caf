// The scene's run report: the points' parser, and what a frame records of the render world (the
// active worlds with their sections, portals, occluders and content, and the section holding each
// named point) in a scene context of the test's own, over world data loaded by the real "wldclnt"
// handler.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/core/string/NameHash.h"
#include "engine/render/scene/SceneContext.h"
#include "engine/render/scenereport/SceneReport.h"
#include "engine/render/world/RenderWorld.h"
#include "engine/render/worldclient/WorldClientData.h"
#include "engine/resource/core/ResourceType.h"
#include "modules/console/ConsoleOutputCapture.h"
#include "modules/console/ConsoleRepository.h"
#include "tools/worldbuild/WorldGenerators.h"

namespace qv::test {
namespace {

struct ParseCase {
  const char* text;
  // Whether the whole text is accepted. It also decides whether an error message is expected,
  // since the two must agree.
  bool ok;
  std::vector<std::string> points;  // "name x y z"
};

// %g drops trailing zeros and keeps six significant digits, so 1000000 is expected as "1e+06" and
// 1e-3 as "0.001". It also keeps the sign of negative zero, which is why one case expects "-0".
std::string Describe(const ReportPoint& p) {
  char text[96];
  std::snprintf(text, sizeof text, "%s %g %g %g", p.name.c_str(), static_cast<double>(p.position.x),
                static_cast<double>(p.position.y), static_cast<double>(p.position.z));
  return text;
}

TEST(SceneReportPoints, ParserTakesNamedWorldPointsAndRefusesAnythingElse) {
  // The cases fix the range and the spelling of numbers: 1000000 passes and 1000001 does not, and
  // a plus sign is taken in an exponent but not in front of a number. One bad item refuses the
  // whole list, so "a@1,2,3 b" yields no points.
  const ParseCase cases[] = {
      {"", true, {}},
      {" \t ", true, {}},
      {"player@1,2,3", true, {"player 1 2 3"}},
      {" a@-1.5,0.25,-0 \tb-2_X@1e3,1000000,-1e+06 ", true, {"a -1.5 0.25 -0", "b-2_X 1000 1e+06 -1e+06"}},
      {"a@1e-3,2E2,.5", true, {"a 0.001 200 0.5"}},
      {"a@1,2", false, {}},
      {"a@1,2,3,4", false, {}},
      {"a@1,,3", false, {}},
      {"a@1,2,", false, {}},
      {"a@,2,3", false, {}},
      {"a1,2,3", false, {}},
      {"@1,2,3", false, {}},
      {"a.b@1,2,3", false, {}},
      {"a@+1,2,3", false, {}},
      {"a@nan,2,3", false, {}},
      {"a@inf,2,3", false, {}},
      {"a@1e39,2,3", false, {}},
      {"a@1000001,2,3", false, {}},
      {"a@0x10,2,3", false, {}},
      {"a@1,2,3 b", false, {}},
      {"a@1,2,3;b@1,2,3", false, {}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    // The stale point shows that the parser replaces the old contents. It must be gone after an
    // empty text that is accepted as well as after a refusal.
    std::vector<ReportPoint> points{ReportPoint{"stale", Vec3{}}};
    std::string error;
    EXPECT_EQ(ParseReportPoints(c.text, &points, &error), c.ok);
    std::vector<std::string> got;
    for (const ReportPoint& p : points) got.push_back(Describe(p));
    EXPECT_EQ(got, c.points);
    EXPECT_EQ(error.empty(), c.ok) << error;
  }
  // The limits: the longest name and the most points pass, one more of either does not.
  std::vector<ReportPoint> points;
  std::string error;
  EXPECT_TRUE(ParseReportPoints(std::string(kMaxReportPointNameLength, 'n') + "@1,1,1", &points, &error));
  EXPECT_FALSE(
      ParseReportPoints(std::string(kMaxReportPointNameLength + 1, 'n') + "@1,1,1", &points, &error));
  // Builds "p0@0,0,0 p1@1,0,0 " and so on. The trailing space is legal, and it lets one more point
  // be appended below without running into the last one.
  std::string most;
  for (uint32_t i = 0; i < kMaxReportPoints; ++i)
    most += "p" + std::to_string(i) + "@" + std::to_string(i) + ",0,0 ";
  EXPECT_TRUE(ParseReportPoints(most, &points, &error));
  EXPECT_EQ(points.size(), kMaxReportPoints);
  EXPECT_FALSE(ParseReportPoints(most + "extra@0,0,0", &points, &error));
  // The vector still held the full list from the accepted call, so this shows that a refusal
  // empties it.
  EXPECT_TRUE(points.empty());
}

// Sets the points through the console, as one argument, so the spaces between points stay inside
// the text. The value outlives a test, which is why the fixture resets it on both sides.
void SetPoints(const char* text) {
  const char* arguments[] = {text};
  GetConsoleRepository().Execute("Render.Report.Points", 1, arguments);
}

class SceneReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearSceneReport();
    SetPoints("");
    // Two rooms 10 units deep along x (room A x -10..0, room B x 0..10), joined by one door, each
    // drawing a part of the generated room mesh (not loaded here).
    const std::vector<uint8_t> bytes = tools::WriteWorld(tools::TwoRoomsAndDoor());
    // The stream reads from the vector above it, which is declared first and so outlives the
    // stream.
    StreamInPtr stream(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
    type_ = CreateWorldClientResourceType();
    void* loaded = type_->Load(*stream);
    ASSERT_NE(loaded, nullptr);
    // The name given here matters: the tests hash this same text to get the id with which they
    // reference the world.
    data_ = type_->Finalize(loaded, "worlds\\rooms.wldclnt");
    ASSERT_NE(data_, nullptr);
  }
  void TearDown() override {
    // The type destroys the data it made, so the data goes first and the type's reference after
    // it. Either may be null if SetUp failed early.
    if (data_ != nullptr) type_->Destroy(data_);
    if (type_ != nullptr) type_->Release();
    SetPoints("");
    ClearSceneReport();
  }

  // As a member it is built before SetUp and destroyed after TearDown, so the world data is
  // loaded, used and destroyed within this one context.
  CScopedSceneContext scene_;
  CResourceType* type_ = nullptr;
  void* data_ = nullptr;
};

TEST_F(SceneReportTest, AFrameRecordsTheActiveWorldsAndTheSectionOfEachNamedPoint) {
  const uint32_t id = ComputeNameHash("worlds\\rooms.wldclnt", 0);
  char world[16];
  std::snprintf(world, sizeof world, "0x%08x", id);
  const std::string worldLine =
      std::string("world ") + world +
      ": 2 sections, 1 portal, 0 occluders, 1 tree node, 0 prefab instances (0 loaded), "
      "1 section mesh (0 loaded)";

  // Loaded but not referenced: nothing is active, and no point is named yet.
  RecordSceneBeforePresent(3);
  EXPECT_EQ(
      FormatSceneReport(),
      (std::vector<std::string>{"[render] render world at frame 3: 0 worlds active, 0 aggregates; 0 scene "
                                "objects, 0 linked into sections by 0 links"}));

  GetRenderWorld().AddWorldRef(id);
  // With room A at x -10..0 and room B at 0..10, a at x = -5 falls into section 0, b at x = 5 into
  // section 1, and far at x = 100 into neither.
  SetPoints("a@-5,1,0 b@5,1,0.5 far@100,0,0");
  RecordSceneBeforePresent(7);
  EXPECT_EQ(FormatSceneReport(),
            (std::vector<std::string>{
                "[render] render world at frame 7: 1 world active (" + worldLine +
                    "), 0 aggregates; 0 scene objects, 0 linked into sections by 0 links",
                std::string("[render] sections at frame 7: a (-5.0, 1.0, 0.0) in section 0 of world ") +
                    world + "; b (5.0, 1.0, 0.5) in section 1 of world " + world +
                    "; far (100.0, 0.0, 0.0) outside the sections",
            }));

  // The last frame stands; printing forgets it.
  GetRenderWorld().ReleaseWorldRef(id);
  // The world is still loaded but no longer referenced, so the same point a is now outside. The
  // points are still named, hence the second line.
  RecordSceneBeforePresent(8);
  const std::vector<std::string> last = FormatSceneReport();
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(last[1].find("[render] sections at frame 8: a (-5.0, 1.0, 0.0) outside the sections"), 0u)
      << last[1];
  CConsoleOutputCapture console;
  ReportScene();
  EXPECT_EQ(console.Lines().size(), 2u);
  EXPECT_TRUE(FormatSceneReport().empty());
}

TEST_F(SceneReportTest, AMalformedPointListIsToldOnceAndNamesNoPoints) {
  GetRenderWorld().AddWorldRef(ComputeNameHash("worlds\\rooms.wldclnt", 0));
  // The capture starts before the points are set, so it sees the warning whether it is given on
  // setting them or on recording a frame.
  CConsoleOutputCapture console;
  SetPoints("a@-5,1,0 b@5,1");
  RecordSceneBeforePresent(1);
  // The second frame meets the same bad text and must not repeat the warning. The count below
  // stays at 1.
  RecordSceneBeforePresent(2);
  size_t warnings = 0;
  for (const auto& line : console.Lines()) {
    if (line.text.find("[render] Render.Report.Points: \"b@5,1\"") != std::string::npos) ++warnings;
  }
  EXPECT_EQ(warnings, 1u);
  // The first point was well formed, yet it is not reported either, because the list is refused as
  // a whole.
  EXPECT_EQ(FormatSceneReport().size(), 1u) << "no sections line without points";
  // The reference is returned by hand before TearDown destroys the world data it refers to.
  GetRenderWorld().ReleaseWorldRef(ComputeNameHash("worlds\\rooms.wldclnt", 0));
}

}  // namespace
}  // namespace qv::test
