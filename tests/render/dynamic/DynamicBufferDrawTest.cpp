// Draws through the dynamic buffer manager, read from the null device's log: the primitive
// counts of the engine's primitive types, the indexed draw's arguments, the full-screen quad and
// the unit shapes, and what each draw binds and unbinds around itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/render/dynamic/UnitShapes.h"
#include "tests/render/dynamic/DynamicBufferFixture.h"

namespace qv::test {
namespace {

using devicekit::PrimitiveType;
using devicekit::null::Call;
using devicekit::null::CallKind;

// The log keeps call arguments as plain 32-bit numbers, so the enum value is converted before
// comparing.
uint32_t Type(PrimitiveType type) { return static_cast<uint32_t>(type); }

// The draw-relevant calls of a log, without the rest.
std::vector<Call> DrawCalls(const std::vector<Call>& log) {
  // Keeps the order of the log and drops render states, locks and the like, so the tests can name
  // a call by its position.
  std::vector<Call> calls;
  for (const Call& call : log) {
    switch (call.kind) {
      case CallKind::SetVertexDeclaration:
      case CallKind::SetStreamSource:
      case CallKind::SetIndices:
      case CallKind::DrawPrimitive:
      case CallKind::DrawIndexedPrimitive:
        calls.push_back(call);
        break;
      default:
        break;
    }
  }
  return calls;
}

// 7 vertices make 7 / 2 = 3 lines or 7 / 3 = 2 triangles, leftovers dropped. A line strip of 5
// makes 5 - 1 = 4 and a triangle strip of 6 makes 6 - 2 = 4. Strips too short for one primitive
// give 0 and do not wrap. Types 5 and 0xFFFFFFFF become a triangle list of 0 primitives, and that
// draw still reaches the device.
TEST_F(DynamicBufferTest, PlainDrawsMapEnginePrimitives) {
  struct Case {
    uint32_t engineType;
    uint32_t vertices;
    PrimitiveType type;
    uint32_t primitives;
  };
  const Case cases[] = {
      {0, 7, PrimitiveType::PointList, 7},
      {1, 7, PrimitiveType::LineList, 3},
      {2, 1, PrimitiveType::LineStrip, 0},
      {2, 5, PrimitiveType::LineStrip, 4},
      {3, 7, PrimitiveType::TriangleList, 2},
      {4, 2, PrimitiveType::TriangleStrip, 0},
      {4, 6, PrimitiveType::TriangleStrip, 4},
      {5, 6, PrimitiveType::TriangleList, 0},
      {0xFFFFFFFF, 9, PrimitiveType::TriangleList, 0},
  };
  UseStride(12);
  DynamicVertexLock lock;
  // Locking and unlocking is what puts the dynamic buffer on stream 0 for the draws below.
  ASSERT_EQ(manager_.LockVertices(16, 16, 1, &lock), kDrawOk);
  // Saved now, because the unlock clears the record.
  devicekit::IVertexBuffer* buffer = lock.buffer;
  ASSERT_EQ(manager_.UnlockVertices(&lock), kDrawOk);
  const void* declaration = manager_.GetVertexLayout()->GetDeclaration().GetDeclaration();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << c.engineType << ", " << c.vertices << " vertices");
    device_.TakeLog();
    manager_.DrawPrimitive(c.engineType, 3, c.vertices);
    const std::vector<Call> calls = DrawCalls(device_.TakeLog());
    // Declaration, stream, draw, unbind. Stream 1 has no buffer and so adds no call.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].kind, CallKind::SetVertexDeclaration);
    EXPECT_EQ(calls[0].object, declaration);
    EXPECT_EQ(calls[1].kind, CallKind::SetStreamSource);
    EXPECT_EQ(calls[1].object, buffer);
    EXPECT_EQ(calls[1].args[0], 0u);   // stream
    EXPECT_EQ(calls[1].args[2], 12u);  // stride
    EXPECT_EQ(calls[2].kind, CallKind::DrawPrimitive);
    EXPECT_EQ(calls[2].args[0], Type(c.type));
    EXPECT_EQ(calls[2].args[1], 3u);
    EXPECT_EQ(calls[2].args[2], c.primitives);
    EXPECT_EQ(calls[3].kind, CallKind::SetStreamSource);  // unbound again
    EXPECT_EQ(calls[3].object, nullptr);
  }
}

TEST_F(DynamicBufferTest, IndexedDrawArgumentsAndBindings) {
  UseStride(12);
  DynamicVertexLock lock;
  ASSERT_EQ(manager_.LockVertices(16, 16, 1, &lock), kDrawOk);
  ASSERT_EQ(manager_.UnlockVertices(&lock), kDrawOk);
  // Both streams bound: each gets the layout's stride of its stream.
  CVertexLayout* twoStreams = new CVertexLayout();
  // Stream 0 gets a stride of 12 bytes and stream 1 a stride of 4. As the two differ, a stride
  // given to the wrong stream would be seen.
  const EngineVertexElement elements[] = {{0, 2, 0, 0}, {1, 4, 5, 0}};
  ASSERT_TRUE(twoStreams->Create(2, elements));
  manager_.SetVertexLayout(twoStreams);
  // The manager keeps its own reference, so the layout lives on after this one is dropped.
  twoStreams->Release();
  // The shape buffer merely serves as a second buffer; its contents play no part, since only the
  // logged calls are checked.
  ASSERT_EQ(manager_.SetStreamBuffer(manager_.GetShapeVertexBuffer(), 1), kDrawOk);
  EXPECT_EQ(manager_.DrawIndexedPrimitive(3, 6, 9, -2, 2, 10), kDrawMissing);  // no index buffer yet
  ASSERT_EQ(manager_.UseQuadIndexBuffer(), kDrawOk);
  device_.TakeLog();
  EXPECT_EQ(manager_.DrawIndexedPrimitive(3, 6, 9, -2, 2, 10), kDrawOk);
  const std::vector<Call> calls = DrawCalls(device_.TakeLog());
  // Declaration, two streams, indices, the draw, then three calls that unbind.
  ASSERT_EQ(calls.size(), 8u);
  EXPECT_EQ(calls[1].kind, CallKind::SetStreamSource);
  EXPECT_EQ(calls[1].args[2], 12u);
  EXPECT_EQ(calls[2].kind, CallKind::SetStreamSource);
  EXPECT_EQ(calls[2].args[0], 1u);
  EXPECT_EQ(calls[2].args[2], 4u);
  EXPECT_EQ(calls[3].kind, CallKind::SetIndices);
  EXPECT_EQ(calls[3].object, manager_.GetQuadIndexBuffer());
  // The arguments follow the device's order: type, base vertex, minimum index, vertex count, start
  // index, primitive count. The caller passes a vertex end instead of a count, so 10 with a
  // minimum index of 2 becomes 8. The log is unsigned and holds the base vertex -2 as 0xFFFFFFFE,
  // hence the cast back.
  const Call& draw = calls[4];
  ASSERT_EQ(draw.kind, CallKind::DrawIndexedPrimitive);
  EXPECT_EQ(draw.args[0], Type(PrimitiveType::TriangleList));
  EXPECT_EQ(static_cast<int32_t>(draw.args[1]), -2);  // base vertex
  EXPECT_EQ(draw.args[2], 2u);                        // minimum index
  EXPECT_EQ(draw.args[3], 8u);                        // vertex end - minimum index
  EXPECT_EQ(draw.args[4], 6u);                        // start index
  EXPECT_EQ(draw.args[5], 3u);                        // 9 indices: 3 triangles
  // Afterwards both streams and the indices are unbound.
  for (size_t i = 5; i < 8; ++i) EXPECT_EQ(calls[i].object, nullptr);
  EXPECT_EQ(calls[7].kind, CallKind::SetIndices);

  // A vertex end below the minimum index would make a count of billions.
  device_.TakeLog();
  // 4 - 5 would be 0xFFFFFFFF as an unsigned count. The call is refused before anything is bound,
  // so the log stays empty.
  EXPECT_EQ(manager_.DrawIndexedPrimitive(3, 0, 3, 0, 5, 4), kDrawInvalidArgument);
  EXPECT_TRUE(DrawCalls(device_.TakeLog()).empty());
}

TEST_F(DynamicBufferTest, DrawsNeedALayout) {
  // An index buffer is in place, so a missing one cannot be the reason the indexed draw is
  // refused.
  ASSERT_EQ(manager_.UseQuadIndexBuffer(), kDrawOk);
  EXPECT_EQ(manager_.DrawPrimitive(3, 0, 3), kDrawMissing);
  EXPECT_EQ(manager_.DrawIndexedPrimitive(3, 0, 3, 0, 0, 3), kDrawMissing);
  EXPECT_EQ(manager_.DrawFullScreenQuad(), kDrawMissing);
  EXPECT_EQ(manager_.DrawSphereShape(), kDrawMissing);
  EXPECT_EQ(manager_.DrawBoxShape(), kDrawMissing);
  EXPECT_EQ(manager_.DrawCylinderShape(), kDrawMissing);
  EXPECT_EQ(manager_.DrawSplitBoxShape(), kDrawMissing);
  // The layout is checked before any binding, so a refused draw leaves the device untouched.
  EXPECT_TRUE(DrawCalls(device_.TakeLog()).empty());
}

// The shapes share one vertex and one index buffer, packed one after another. The quad's 4
// vertices of 8 bytes end at 32, where the sphere starts; its 12 vertices of 12 bytes end at 176,
// the box at 176 + 96 = 272, the cylinder at 272 + 216 = 488. Indices likewise: 20 triangles take
// 60, the box's 12 bring it to 96, the cylinder's 32 to 192. Resizing one shape moves all that
// follow it.
TEST_F(DynamicBufferTest, FullScreenQuadAndShapes) {
  UseStride(8);
  device_.TakeLog();
  ASSERT_EQ(manager_.DrawFullScreenQuad(), kDrawOk);
  std::vector<Call> calls = DrawCalls(device_.TakeLog());
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[1].object, manager_.GetShapeVertexBuffer());
  EXPECT_EQ(calls[1].args[1], 0u);  // offset
  EXPECT_EQ(calls[1].args[2], 8u);  // the layout's stride
  EXPECT_EQ(calls[2].kind, CallKind::DrawPrimitive);
  EXPECT_EQ(calls[2].args[0], Type(PrimitiveType::TriangleStrip));
  EXPECT_EQ(calls[2].args[1], 0u);
  EXPECT_EQ(calls[2].args[2], 2u);
  EXPECT_EQ(calls[3].object, nullptr);

  struct Shape {
    const char* name;
    // A member function pointer, so one loop can run the four draws on the fixture's manager.
    int32_t (CDynamicBufferManager::*draw)();
    uint32_t startIndex, vertexOffset, vertexCount, triangles;
  };
  const Shape shapes[] = {
      {"sphere", &CDynamicBufferManager::DrawSphereShape, 0, 32, 12, 20},
      {"box", &CDynamicBufferManager::DrawBoxShape, 60, 176, 8, 12},
      {"cylinder", &CDynamicBufferManager::DrawCylinderShape, 96, 272, 18, 32},
      {"split box", &CDynamicBufferManager::DrawSplitBoxShape, 192, 488, 12, 20},
  };
  // The shapes' vertices are 12 bytes apart, unlike the quad's 8, and the stride bound comes from
  // the layout.
  UseStride(12);
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.name);
    device_.TakeLog();
    ASSERT_EQ((manager_.*s.draw)(), kDrawOk);
    calls = DrawCalls(device_.TakeLog());
    // Declaration, indices, stream, draw and two unbinds. The indices are set before the stream
    // here, the other way round from `DrawIndexedPrimitive`.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[1].kind, CallKind::SetIndices);
    EXPECT_EQ(calls[1].object, manager_.GetShapeIndexBuffer());
    EXPECT_EQ(calls[2].kind, CallKind::SetStreamSource);
    EXPECT_EQ(calls[2].object, manager_.GetShapeVertexBuffer());
    EXPECT_EQ(calls[2].args[1], s.vertexOffset);
    EXPECT_EQ(calls[2].args[2], 12u);
    const Call& draw = calls[3];
    ASSERT_EQ(draw.kind, CallKind::DrawIndexedPrimitive);
    EXPECT_EQ(draw.args[0], Type(PrimitiveType::TriangleList));
    // Base vertex and minimum index stay 0 because the stream's byte offset selects the shape, so
    // each shape's indices count from its own first vertex.
    EXPECT_EQ(draw.args[1], 0u);
    EXPECT_EQ(draw.args[2], 0u);
    EXPECT_EQ(draw.args[3], s.vertexCount);
    EXPECT_EQ(draw.args[4], s.startIndex);
    EXPECT_EQ(draw.args[5], s.triangles);
    EXPECT_EQ(calls[4].object, nullptr);
    EXPECT_EQ(calls[5].object, nullptr);
  }
}

}  // namespace
}  // namespace qv::test
