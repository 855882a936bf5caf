// The run report's scene-frame line: the views of the last frame that drew any, added up.
#include <gtest/gtest.h>

#include "engine/render/scenereport/SceneFrameReport.h"

namespace qv {
namespace {

class SceneFrameReportTest : public testing::Test {
 protected:
  void SetUp() override { ClearSceneFrameReport(); }
  void TearDown() override { ClearSceneFrameReport(); }
};

TEST_F(SceneFrameReportTest, TheLastFrameWithViewsIsPrintedWithItsViewsAddedUp) {
  EXPECT_EQ(FormatSceneFrameReport(), "");
  RecordSceneFrameView({7, 40, 30, 3, 4});
  EXPECT_EQ(FormatSceneFrameReport(),
            "[render] scene frame 7: 1 view(s), 40 passes, 30 draws, 3 lights, 4 shadow slots");
  // A frame with a main view and a smaller second one.
  RecordSceneFrameView({8, 40, 30, 3, 4});
  RecordSceneFrameView({8, 20, 5, 1, 0});
  EXPECT_EQ(FormatSceneFrameReport(),
            "[render] scene frame 8: 2 view(s), 60 passes, 35 draws, 4 lights, 4 shadow slots");
  ClearSceneFrameReport();
  EXPECT_EQ(FormatSceneFrameReport(), "");
}

}  // namespace
}  // namespace qv
