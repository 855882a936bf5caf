// The text the sample gives "Render.Report.Points" on its last frame: the renderer's own parser
// reads back every point the game named (each coordinate to a tenth), and a list longer than the
// report takes keeps its first points instead of being refused whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/scenereport/SceneReport.h"
#include "game/SectionPoints.h"

namespace game {
namespace {

TEST(SectionPoints, TheReportParsesWhatTheGameNames) {
  const std::vector<NamedPoint> named = {
      {"player", {173.92f, 0.0f, 423.92f}},
      {"character_0", {-500.0f, 95.0f, -652.46f}},
      {"character_12", {-0.01f, -40.0f, 4999.96f}},
  };
  std::vector<qv::ReportPoint> points;
  std::string error;
  ASSERT_TRUE(qv::ParseReportPoints(SectionPointText(named), &points, &error)) << error;
  ASSERT_EQ(points.size(), named.size());
  for (size_t i = 0; i < named.size(); ++i) {
    EXPECT_EQ(points[i].name, named[i].name);
    EXPECT_NEAR(points[i].position.x, named[i].position.x, 0.05f) << i;
    EXPECT_NEAR(points[i].position.y, named[i].position.y, 0.05f) << i;
    EXPECT_NEAR(points[i].position.z, named[i].position.z, 0.05f) << i;
  }
  EXPECT_TRUE(qv::ParseReportPoints(SectionPointText({}), &points, &error));
  EXPECT_TRUE(points.empty());
}

TEST(SectionPoints, MorePointsThanTheReportTakesKeepTheFirst) {
  std::vector<NamedPoint> named;
  for (int i = 0; i < 11; ++i)
    named.push_back(NamedPoint{"character_" + std::to_string(i), {1.0f * i, 0.0f, 0.0f}});
  std::vector<qv::ReportPoint> points;
  std::string error;
  ASSERT_TRUE(qv::ParseReportPoints(SectionPointText(named), &points, &error)) << error;
  ASSERT_EQ(points.size(), qv::kMaxReportPoints);
  EXPECT_EQ(points.back().name, "character_7");
}

}  // namespace
}  // namespace game
