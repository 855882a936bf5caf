// The debug outlines of the client's objects: each object's bounding box (its position and half
// extents, at least kMinHalfExtent on each axis so that objects without extents still show) as
// the twelve edges of a box, drawn as world-space lines by the draw primitives.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math/Vec.h"
#include "engine/render/drawprim/DrawPrimVertex.h"

namespace qv {
class IEngineClient;
}  // namespace qv

namespace game {

struct ObjectBox {
  qv::Vec3 centre{0.0f, 0.0f, 0.0f};
  qv::Vec3 halfExtents{0.0f, 0.0f, 0.0f};
};

inline constexpr float kMinHalfExtent = 2.0f;
inline constexpr uint32_t kBoxEdgeCount = 12;
inline constexpr uint32_t kBoundsColour = 0xffffd040u;

// Replaces `boxes` with the box of every object of the client's world that has a position.
void GatherObjectBoxes(qv::IEngineClient& engine, std::vector<ObjectBox>* boxes);

// Appends the box's twelve edges (two vertices each) in the colour.
void AppendBoxLines(const ObjectBox& box, uint32_t colour, std::vector<qv::DrawPrimVertex>* lines);

}  // namespace game
