// The fixed topology of a box (or of any hexahedron numbered the same way, such as a slice of a
// view frustum): which corners each of the 12 edges joins, and which 4 edges bound each of the 6
// faces, with the direction each face walks each edge.
//
// Corners 0-3 go round one face (the near face) and 4-7 round the opposite one, corner k + 4
// opposite corner k. Face 0 is the near face (0, 1, 2, 3), face 1 the far face (4 .. 7), faces 2-5
// the sides through corners {2, 3, 6, 7}, {0, 3, 4, 7}, {0, 1, 4, 5} and {1, 2, 5, 6}. A caller's
// six face planes are given in this face order.
//
// Every face's edges, walked in their flagged directions, close a loop, and the two faces that share
// an edge walk it in opposite directions: the faces are consistently oriented.
#pragma once

#include <cstdint>

namespace qv {

inline constexpr uint32_t kBoxCorners = 8;
inline constexpr uint32_t kBoxEdges = 12;
inline constexpr uint32_t kBoxFaces = 6;

struct BoxTopology {
  uint8_t edgeCorners[kBoxEdges][2];
  uint8_t faceEdges[kBoxFaces][4];
  // 1: the face walks the edge from its second corner to its first.
  uint8_t faceFlags[kBoxFaces][4];

  // The corner the face's i-th edge starts from, and the one it ends at, as the face walks it.
  uint8_t WalkStart(uint32_t face, uint32_t i) const { return edgeCorners[faceEdges[face][i]][faceFlags[face][i]]; }
  uint8_t WalkEnd(uint32_t face, uint32_t i) const { return edgeCorners[faceEdges[face][i]][1 - faceFlags[face][i]]; }
};

inline constexpr BoxTopology kBoxTopology = {
    {{3, 0}, {1, 2}, {0, 1}, {2, 3}, {4, 7}, {6, 5}, {5, 4}, {7, 6}, {0, 4}, {7, 3}, {5, 1}, {2, 6}},
    {{0, 1, 2, 3}, {4, 5, 6, 7}, {3, 7, 9, 11}, {0, 4, 8, 9}, {2, 6, 8, 10}, {1, 5, 10, 11}},
    {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 0, 0}, {1, 1, 1, 1}, {1, 1, 0, 0}, {1, 1, 1, 1}},
};

}  // namespace qv
