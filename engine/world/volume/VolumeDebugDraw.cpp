/*
 * Outlines a brush for debugging by moving each face's vertices through the brush's world
 * placement and handing them to the line batch as one polygon.
 */
#include <algorithm>
#include <array>

#include "engine/render/debug/DebugLineBatch.h"
#include "engine/world/volume/VolumeBrushMgr.h"

namespace qv {

void DrawBrushShape(const ConvexShape& shape, const VolumeBrush& brush, uint32_t colour) {
  if (shape.faceVertexCounts == nullptr || shape.vertices == nullptr) return;
  constexpr uint32_t kMaxFaceVertices = 64;
  std::array<Vec3, kMaxFaceVertices> points;
  const Vec3* vertex = shape.vertices;
  for (uint32_t face = 0; face < shape.planeCount; ++face) {
    const uint32_t faceCount = shape.faceVertexCounts[face];
    const uint32_t drawn = std::min(faceCount, kMaxFaceVertices);
    for (uint32_t i = 0; i < drawn; ++i) points[i] = brush.GetWorldPlacement().Apply(vertex[i]);
    CDebugLineBatch::AddPolygon(points.data(), drawn, colour);
    // Steps over the whole face even when fewer vertices were drawn: a face of 70 draws 64, yet
    // the next begins 70 further on.
    vertex += faceCount;
  }
}

}  // namespace qv
