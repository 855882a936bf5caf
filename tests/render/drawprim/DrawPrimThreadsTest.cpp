// The draw primitives with a real render thread: what the game thread posts is copied as it is
// posted (the caller's array may change or go at once), and debug lines added on the game thread
// join the render thread's batch in order with the draws.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/render/debug/DebugLineBatch.h"
#include "engine/render/dynamic/DynamicBufferManager.h"
#include "tests/render/drawprim/DrawPrimNullFixture.h"
#include "tests/render/params/ProcessRenderThread.h"

namespace qv::test {
namespace {

using devicekit::PrimitiveType;
using devicekit::null::Call;

TEST_F(DrawPrimNullTest, PostedVerticesAreCopiedAsTheyArePosted) {
  CDebugLineBatch::Flush();
  std::vector<DrawPrimVertex> lines = Vertices(3, 2);
  for (size_t i = 0; i < lines.size(); ++i) lines[i].x = 100.0f + static_cast<float>(i);
  const Vec3 outline[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  {
    ProcessRenderThread renderThread;
    RenderGate gate;
    gate.Post();  // nothing posted below runs before the game thread has changed its data
    handle.DrawLines(lines.data(), 3);
    for (DrawPrimVertex& vertex : lines) vertex.x = -1.0f;
    CDebugLineBatch::AddPolygon(outline, 3, 0xFF00FF00u);
    gate.Open();
    renderThread.Stop();
  }
  std::vector<Call> draws = Draws(TakeLog());
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].args[0], static_cast<uint32_t>(PrimitiveType::LineList));
  EXPECT_EQ(draws[0].args[2], 3u);
  // The vertices the draw read: the values as they were posted.
  CDynamicBufferManager& buffers = GetDynamicBufferManager();
  devicekit::IVertexBuffer* buffer = buffers.GetDynamicVertexBuffer(buffers.GetCurrentBufferIndex());
  void* data = nullptr;
  ASSERT_EQ(buffer->Lock(0, 0, &data, devicekit::lock::kReadOnly), devicekit::kOk);
  const auto* drawn = reinterpret_cast<const DrawPrimVertex*>(static_cast<const uint8_t*>(data)) + draws[0].args[1];
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(drawn[i].x, 100.0f + static_cast<float>(i)) << i;
  buffer->Unlock();
  // The outline reached the batch: (p2, p0), (p0, p1), (p1, p2).
  ASSERT_EQ(CDebugLineBatch::GetLineCount(), 3u);
  EXPECT_EQ(CDebugLineBatch::GetLineVertices()[0].x, 7.0f);
  EXPECT_EQ(CDebugLineBatch::GetLineVertices()[5].z, 9.0f);
}

}  // namespace
}  // namespace qv::test
