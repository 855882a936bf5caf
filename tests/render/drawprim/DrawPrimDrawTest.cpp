// Primitive draws on the null device: what reaches the device for each kind, the 4096-quad cap,
// and vertex arrays split into commands as they are posted.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "engine/render/drawprim/DrawPrimSharedState.h"
#include "engine/render/dynamic/DynamicBuffers.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/shader/StaticShaderConstants.h"
#include "engine/render/system/SystemResources.h"
#include "tests/render/drawprim/DrawPrimNullFixture.h"

namespace qv::test {
namespace {

using devicekit::PrimitiveType;
using devicekit::null::Call;
using devicekit::null::CallKind;

TEST_F(DrawPrimNullTest, QuadsBeyond4096AreCut) {
  // Each quad is four vertices, so the array holds 20000 of them. They go straight to the
  // renderer, not through the handle, so nothing splits them into commands first and the cap has
  // to act inside this single draw.
  const std::vector<DrawPrimVertex> vertices = Quads(5000);
  CDrawPrimRenderer& renderer = scene.Renderer();
  renderer.PushState();
  renderer.DrawPrimitives(primitive::kTriangleList, vertices.data(), sizeof(DrawPrimVertex),
                          static_cast<uint32_t>(vertices.size()), nullptr, 0, 4, true,
                          GetDrawPrimSharedState().GetLayout(DrawPrimLayout::kTextured));
  renderer.PopState();
  const std::vector<Call> draws = Draws(TakeLog());
  // One draw is expected: the quads past the cap are dropped, not carried over into a second draw.
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].kind, CallKind::DrawIndexedPrimitive);
  EXPECT_EQ(draws[0].args[0], static_cast<uint32_t>(PrimitiveType::TriangleList));
  // 4096 quads x 4 corners = 16384 vertices, and 4096 x 2 triangles = 8192 below. Without the cap
  // these would be 20000 and 10000.
  EXPECT_EQ(draws[0].args[3], 16384u) << "vertex count";
  EXPECT_EQ(draws[0].args[4], 0u) << "start index";
  EXPECT_EQ(draws[0].args[5], 8192u) << "triangles";
}

TEST_F(DrawPrimNullTest, EachKindDrawsItsPrimitivesWithItsTexture) {
  struct Case {
    const char* name;
    void (IRenderDrawPrim::*draw)(const DrawPrimVertex*, uint32_t);
    // Counts what the draw method takes (lines, quads or triangles), not vertices. `primitives`
    // below counts what the device is given, so 3 quads become 6 triangles.
    uint32_t count;
    CallKind kind;
    PrimitiveType type;
    uint32_t primitives;
    bool textured;
  };
  // In this order: a textured draw right after a plain one in the same push must sample the
  // plane, not the texture the plain draw put in its place.
  const Case cases[] = {
      {"lines", &IRenderDrawPrim::DrawLines, 3, CallKind::DrawPrimitive, PrimitiveType::LineList, 3, false},
      {"quads", &IRenderDrawPrim::DrawQuads, 3, CallKind::DrawIndexedPrimitive, PrimitiveType::TriangleList, 6,
       false},
      {"textured quads", &IRenderDrawPrim::DrawTexturedQuads, 2, CallKind::DrawIndexedPrimitive,
       PrimitiveType::TriangleList, 4, true},
      {"triangles", &IRenderDrawPrim::DrawTriangles, 4, CallKind::DrawPrimitive, PrimitiveType::TriangleList, 4,
       false},
      {"textured triangles", &IRenderDrawPrim::DrawTexturedTriangles, 1, CallKind::DrawPrimitive,
       PrimitiveType::TriangleList, 1, true},
  };
  // Twelve vertices are enough for the largest cases: 3 quads x 4 or 4 triangles x 3.
  const std::vector<DrawPrimVertex> vertices = Vertices(12, 1);
  DeviceTextureHolder plane(device);
  FakeInterfaceTexture image(plane.Get());
  // Plain draws sample the white system texture: texture x vertex colour = the vertex colour.
  IDeviceTexture* white = GetSystemResources().GetTexture(SystemTexture::kWhite);
  // A null here would let the plain cases pass with no texture bound at all, since the comparison
  // below would be null against null.
  ASSERT_NE(white, nullptr);
  handle.SetInterfaceTexture(&image);
  // One push surrounds all the cases, so the texture set once above has to serve both textured
  // draws, with plain draws before and between them.
  handle.PushState();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops what was logged up to here, so that the draws counted below belong to this case alone.
    TakeLog();
    (handle.*c.draw)(vertices.data(), c.count);
    const std::vector<Call> draws = Draws(TakeLog());
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].kind, c.kind);
    EXPECT_EQ(draws[0].args[0], static_cast<uint32_t>(c.type));
    // The primitive count is argument 2 of a plain draw but argument 5 of an indexed one.
    EXPECT_EQ(draws[0].args[c.kind == CallKind::DrawPrimitive ? 2 : 5], c.primitives);
    EXPECT_EQ(BoundTexture(0), c.textured ? plane.Get() : white);
  }
  handle.PopState();
}

TEST_F(DrawPrimNullTest, LongArraysAreSplitIntoCommandsAsTheyArePosted) {
  struct Case {
    const char* name;
    uint32_t verticesPerPrimitive;
    uint32_t count;
    void (IRenderDrawPrim::*draw)(const DrawPrimVertex*, uint32_t);
    std::vector<uint32_t> pieces;  // primitives of each command
    CallKind kind;
  };
  // A piece holds as many whole primitives as fit in 4096 vertices: 2048 lines, 1365 triangles
  // (4095 vertices) or 1024 quads. So 5000 lines give 2048 + 2048 + 904, while 5000 quads are
  // first cut to 4096 and give four full pieces.
  const Case cases[] = {
      {"lines", 2, 5000, &IRenderDrawPrim::DrawLines, {2048, 2048, 904}, CallKind::DrawPrimitive},
      {"triangles", 3, 3000, &IRenderDrawPrim::DrawTriangles, {1365, 1365, 270},
       CallKind::DrawPrimitive},
      {"quads beyond the cap", 4, 5000, &IRenderDrawPrim::DrawQuads, {1024, 1024, 1024, 1024},
       CallKind::DrawIndexedPrimitive},
      {"quads in one command", 4, 1024, &IRenderDrawPrim::DrawTexturedQuads, {1024}, CallKind::DrawIndexedPrimitive},
  };
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<DrawPrimVertex> vertices = Vertices(c.count, c.verticesPerPrimitive);
    TakeLog();
    // The counter keeps running from case to case, so only its growth over this one call is
    // compared.
    const uint64_t before = ring.GetStatistics().executed;
    (handle.*c.draw)(vertices.data(), c.count);
    // Pieces of one call are held by one more push, so the planes stay bound across them.
    const uint64_t brackets = c.pieces.size() > 1 ? 2 : 0;
    // Three pieces of lines make 3 + 2 = 5 commands, the push and the pop included; a call that
    // fits in one piece makes just 1.
    EXPECT_EQ(ring.GetStatistics().executed - before, c.pieces.size() + brackets);
    const std::vector<Call> draws = Draws(TakeLog());
    // Must stop the test on a mismatch, because the loop uses the draw's index to read `pieces`.
    ASSERT_EQ(draws.size(), c.pieces.size());
    for (size_t i = 0; i < draws.size(); ++i) {
      EXPECT_EQ(draws[i].kind, c.kind);
      const uint32_t primitives = draws[i].args[c.kind == CallKind::DrawPrimitive ? 2 : 5];
      // Pieces are listed in quads but the device counts triangles, so a piece of 1024 is expected
      // as 2048.
      const uint32_t perPiece = c.kind == CallKind::DrawIndexedPrimitive ? c.pieces[i] * 2 : c.pieces[i];
      EXPECT_EQ(primitives, perPiece) << "piece " << i;
    }
    // The extra push around the pieces must have been popped again, or state would leak into the
    // next case.
    EXPECT_EQ(scene.Renderer().GetPushCount(), 0u);
  }
}

}  // namespace
}  // namespace qv::test
