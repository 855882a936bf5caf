// The unit shapes kept in the dynamic buffer manager's small static buffers: the full-screen quad
// and four light-volume shapes, as one vertex list (632 bytes) and one 16-bit index list (252
// indices, 504 bytes). Each shape's indices count from its own first vertex.
//
// Vertex buffer layout (byte offset: shape, vertices):
//   0 full-screen quad, 4 x (x, y); 32 sphere, 12 x Vec3; 176 box, 8 x Vec3;
//   272 cylinder, 18 x Vec3; 488 split box, 12 x Vec3.
// Index list (start, count): sphere 0, 60; box 60, 36; cylinder 96, 96; split box 192, 60.
#pragma once

#include <cstdint>

namespace qv {

inline constexpr uint32_t kUnitShapeVertexBytes = 632;
inline constexpr uint32_t kUnitShapeIndexCount = 252;
inline constexpr uint32_t kUnitShapeIndexBytes = kUnitShapeIndexCount * 2;

// One indexed light-volume shape.
struct UnitShape {
  uint32_t startIndex = 0;
  uint32_t vertexOffset = 0;  // bytes into the vertex list
  uint32_t vertexCount = 0;
  uint32_t triangleCount = 0;
};

inline constexpr uint32_t kFullScreenQuadVertexOffset = 0;
inline constexpr UnitShape kSphereShape{0, 32, 12, 20};
inline constexpr UnitShape kBoxShape{60, 176, 8, 12};
inline constexpr UnitShape kCylinderShape{96, 272, 18, 32};
inline constexpr UnitShape kSplitBoxShape{192, 488, 12, 20};

// Writes the 632 bytes of vertices (floats, little-endian as the device reads them).
void WriteUnitShapeVertices(uint8_t* out);
// Writes the 252 indices in the order sphere, box, cylinder, split box.
void WriteUnitShapeIndices(uint16_t* out);

// Writes the shared quad index list: 6 indices for each of `quadCount` quads.
void WriteQuadIndices(uint16_t* out, uint32_t quadCount);

}  // namespace qv
