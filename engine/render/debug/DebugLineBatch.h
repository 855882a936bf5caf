// The debug line batch: coloured lines that debug drawing adds (volume brushes' outlines, object
// bounds), collected on the render thread and drawn through the draw primitives 128 at a time,
// in world space with the translucent effect and the depth test and write on.
//
// Contract
// - AddLine, AddLineSameColour and AddPolygon may be called on any thread: on the render thread
//   (or inside a command run inline) they add at once; elsewhere they post the lines to the render
//   thread on the process ring, so they join the batch in order with the view commands posted
//   around them. Flush is the render thread's (posted the same way from elsewhere).
// - AddLine: when the batch holds 128 lines it is flushed first; then the line is stored. A line
//   is two 24-byte draw-primitive vertices {position, colour (0xAARRGGBB), texture coordinate 0}.
// - AddPolygon: nothing for a null list or 0 points; else the closed outline, starting with the
//   line from the last point to the first: (p[n-1], p[0]), (p[0], p[1]), ..., (p[n-2], p[n-1]).
//   A long outline is posted in pieces, in the same order.
// - Flush: when the batch holds lines, enters the line mode, draws them as one line list through
//   the current draw-primitive renderer, empties the batch and leaves the line mode. Outside a
//   view the draw primitives draw nothing, and the lines are gone all the same.
// - The renderer's start-up installs Flush as the render state machine's view-end hook, so a
//   partly filled batch is drawn in the view its lines were added in.
// - Line mode (render thread; nests): the first entry saves the draw-primitive renderer's effect,
//   depth mode and space and selects effect 2 (translucent), depth mode 3 (test and write) and
//   space 1 (world), then pushes its state; leaving the last level pops the state and restores
//   the three. Every user of this line mode shares the one nesting.
//
// Threads: as above; the readings are the render thread's.
#pragma once

#include <cstdint>

#include "engine/core/math/Vec.h"
#include "engine/render/drawprim/DrawPrimVertex.h"

namespace qv {

class CDebugLineBatch {
 public:
  static constexpr uint32_t kLineCapacity = 128;

  static void AddLine(const Vec3& p0, const Vec3& p1, uint32_t colour0, uint32_t colour1);
  static void AddLineSameColour(const Vec3& p0, const Vec3& p1, uint32_t colour);
  static void AddPolygon(const Vec3* points, uint32_t count, uint32_t colour);
  static void Flush();

  static void EnterLineMode();
  static void LeaveLineMode();

  // Readings: lines held now (two vertices each) and the line mode's nesting.
  static uint32_t GetLineCount();
  static const DrawPrimVertex* GetLineVertices();
  static uint32_t GetLineModeDepth();
};

}  // namespace qv
