// The debug line batch on the null device: 128 lines a draw, closed outlines, the line mode, and
// lines drawn in the view they were added in.
#include <gtest/gtest.h>

#include "engine/render/debug/DebugLineBatch.h"
#include "tests/render/drawprim/DrawPrimNullFixture.h"

namespace qv::test {
namespace {

using devicekit::PrimitiveType;
using devicekit::RenderState;
using devicekit::null::Call;
using devicekit::null::CallKind;

// The batch is reached through static functions and outlives a single test, so each test has to
// start from an empty batch and an empty call log. LineDraws then reduces the device log to the
// sizes of the line draws.
class DebugLineBatchTest : public DrawPrimNullTest {
 protected:
  void SetUp() override {
    DrawPrimNullTest::SetUp();
    // Lines another test left: drawn (or dropped) now.
    CDebugLineBatch::Flush();
    // Drops the calls that the flush itself may have logged, so a test counts only its own draws.
    TakeLog();
  }

  // The line-list draws of the log: their primitive counts, oldest first.
  static std::vector<uint32_t> LineDraws(const std::vector<Call>& log) {
    std::vector<uint32_t> lines;
    for (const Call& call : Draws(log)) {
      // The third argument counts primitives, not vertices: a full batch reads 128 here although
      // it holds 256 vertices.
      if (call.args[0] == static_cast<uint32_t>(PrimitiveType::LineList)) lines.push_back(call.args[2]);
    }
    return lines;
  }
};

// The flush happens when a line arrives and finds the batch full, not when the last slot is
// filled. The old 128 lines are drawn first, then the new line becomes the only one held.
TEST_F(DebugLineBatchTest, The129thLineFlushesTheFirst128) {
  for (int i = 0; i < 128; ++i) {
    CDebugLineBatch::AddLineSameColour({0, 0, static_cast<float>(i)}, {1, 1, 1}, 0xFFFF0000u);
  }
  EXPECT_TRUE(LineDraws(TakeLog()).empty()) << "a full batch waits for one more line";
  EXPECT_EQ(CDebugLineBatch::GetLineCount(), 128u);
  CDebugLineBatch::AddLine({5, 6, 7}, {8, 9, 10}, 0xFF0000FFu, 0xFF00FF00u);
  EXPECT_EQ(LineDraws(TakeLog()), std::vector<uint32_t>{128});
  ASSERT_EQ(CDebugLineBatch::GetLineCount(), 1u);
  // Each line takes two vertices, start then end. Index 0 holding the new line shows that the
  // batch refills from its beginning after a flush.
  const DrawPrimVertex* line = CDebugLineBatch::GetLineVertices();
  EXPECT_EQ(line[0].x, 5.0f);
  EXPECT_EQ(line[0].colour, 0xFF0000FFu);
  EXPECT_EQ(line[1].z, 10.0f);
  EXPECT_EQ(line[1].colour, 0xFF00FF00u);
  EXPECT_EQ(line[1].u, 0.0f);
  EXPECT_EQ(line[1].v, 0.0f);
}

TEST_F(DebugLineBatchTest, APolygonIsItsClosedOutlineFromTheLastPoint) {
  const Vec3 points[3] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
  // Null points with a count, and valid points with a count of zero, must both add nothing.
  CDebugLineBatch::AddPolygon(nullptr, 3, 0xFFFFFFFFu);
  CDebugLineBatch::AddPolygon(points, 0, 0xFFFFFFFFu);
  EXPECT_EQ(CDebugLineBatch::GetLineCount(), 0u);
  CDebugLineBatch::AddPolygon(points, 3, 0x80123456u);
  ASSERT_EQ(CDebugLineBatch::GetLineCount(), 3u);
  // Lines (p2, p0), (p0, p1), (p1, p2): their vertices' x in order.
  const float expected[6] = {3, 1, 1, 2, 2, 3};
  const DrawPrimVertex* vertices = CDebugLineBatch::GetLineVertices();
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(vertices[i].x, expected[i]) << i;
    EXPECT_EQ(vertices[i].colour, 0x80123456u) << i;
  }
}

TEST_F(DebugLineBatchTest, APartlyFilledBatchIsDrawnWhenItsViewEnds) {
  for (int i = 0; i < 5; ++i) CDebugLineBatch::AddLineSameColour({0, 0, 0}, {1, 0, 0}, 0xFFFFFFFFu);
  EXPECT_TRUE(LineDraws(TakeLog()).empty());
  // Leaving the view state must draw the waiting lines, since they were added under that view's
  // transform.
  scene.DropTo(RenderMachineState::kTargetBound);
  EXPECT_EQ(LineDraws(TakeLog()), std::vector<uint32_t>{5});
  EXPECT_EQ(CDebugLineBatch::GetLineCount(), 0u);
  // Drawing the batch leaves no push open behind it.
  EXPECT_EQ(scene.Renderer().GetPushCount(), 0u);
  // A long outline reaches the batch whole and in order, flushed 128 lines at a time.
  scene.Reach(RenderMachineState::kViewSet);
  std::vector<Vec3> ring(300);
  for (size_t i = 0; i < ring.size(); ++i) ring[i] = {static_cast<float>(i), 0, 0};
  CDebugLineBatch::AddPolygon(ring.data(), static_cast<uint32_t>(ring.size()), 0xFFFFFFFFu);
  EXPECT_EQ(LineDraws(TakeLog()), (std::vector<uint32_t>{128, 128}));
  // A closed outline of 300 points has 300 lines: two flushes draw 256 and 44 wait.
  EXPECT_EQ(CDebugLineBatch::GetLineCount(), 44u);
  // Those 44 lines fill vertices 0 to 87, so index 87 is the end of the line from point 298 to
  // point 299.
  EXPECT_EQ(CDebugLineBatch::GetLineVertices()[87].x, 299.0f) << "the outline's last line";
}

TEST_F(DebugLineBatchTest, TheLineModeNestsAndRestoresTheDrawModes) {
  CDrawPrimRenderer& renderer = scene.Renderer();
  // These starting modes all differ from the line mode's, so both the switch and the restore show.
  renderer.SetEffect(1);
  renderer.SetSpace(0);
  renderer.SetDepthMode(0);
  CDebugLineBatch::EnterLineMode();
  EXPECT_EQ(renderer.GetEffect(), 2u);
  EXPECT_EQ(renderer.GetDepthMode(), 3u);
  EXPECT_EQ(renderer.GetSpace(), 1u);
  EXPECT_EQ(renderer.GetPushCount(), 1u);
  EXPECT_EQ(RenderState(RenderState::ZEnable), 1u);
  EXPECT_EQ(RenderState(RenderState::ZWriteEnable), 1u);
  CDebugLineBatch::EnterLineMode();
  EXPECT_EQ(renderer.GetPushCount(), 1u) << "one push for every nested user";
  CDebugLineBatch::LeaveLineMode();
  // The inner leave only lowers the depth; the push and the line modes stay until the outermost
  // leave.
  EXPECT_EQ(renderer.GetPushCount(), 1u);
  EXPECT_EQ(renderer.GetEffect(), 2u);
  CDebugLineBatch::LeaveLineMode();
  EXPECT_EQ(renderer.GetPushCount(), 0u);
  EXPECT_EQ(renderer.GetEffect(), 1u);
  EXPECT_EQ(renderer.GetDepthMode(), 0u);
  EXPECT_EQ(renderer.GetSpace(), 0u);
  CDebugLineBatch::LeaveLineMode();  // one too many: nothing
  // The depth stops at zero, so the next enter counts as the outermost again.
  EXPECT_EQ(CDebugLineBatch::GetLineModeDepth(), 0u);
}

}  // namespace
}  // namespace qv::test
