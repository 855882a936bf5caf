#include "game/ObjectBounds.h"

#include <algorithm>

#include "engine/client/EngineClientInterface.h"

namespace game {

namespace {

// The whole arena and the test track beside it, with room to spare.
constexpr float kSearchHalfSize = 10000.0f;

struct GatherContext {
  qv::IEngineClient* engine;
  std::vector<ObjectBox>* boxes;
};

void AddBox(qv::CEngineObject* object, void* user) {
  auto* context = static_cast<GatherContext*>(user);
  ObjectBox box;
  if (context->engine->GetObjectPosition(object, &box.centre) != 0) return;
  if (context->engine->GetObjectExtents(object, &box.halfExtents) != 0)
    box.halfExtents = qv::Vec3{0.0f, 0.0f, 0.0f};
  box.halfExtents.x = std::max(box.halfExtents.x, kMinHalfExtent);
  box.halfExtents.y = std::max(box.halfExtents.y, kMinHalfExtent);
  box.halfExtents.z = std::max(box.halfExtents.z, kMinHalfExtent);
  context->boxes->push_back(box);
}

}  // namespace

void GatherObjectBoxes(qv::IEngineClient& engine, std::vector<ObjectBox>* boxes) {
  boxes->clear();
  GatherContext context{&engine, boxes};
  engine.FindObjectsInBox(qv::Vec3{0.0f, 0.0f, 0.0f},
                          qv::Vec3{kSearchHalfSize, kSearchHalfSize, kSearchHalfSize}, &AddBox, &context);
}

void AppendBoxLines(const ObjectBox& box, uint32_t colour, std::vector<qv::DrawPrimVertex>* lines) {
  // Corner i has x from bit 0, y from bit 1 and z from bit 2 (0: minus, 1: plus the half extent).
  auto corner = [&box, colour](uint32_t i) {
    qv::DrawPrimVertex vertex;
    vertex.x = box.centre.x + ((i & 1) != 0 ? box.halfExtents.x : -box.halfExtents.x);
    vertex.y = box.centre.y + ((i & 2) != 0 ? box.halfExtents.y : -box.halfExtents.y);
    vertex.z = box.centre.z + ((i & 4) != 0 ? box.halfExtents.z : -box.halfExtents.z);
    vertex.colour = colour;
    return vertex;
  };
  // Every pair of corners that differ in exactly one bit is an edge.
  for (uint32_t i = 0; i < 8; ++i) {
    for (uint32_t bit = 1; bit < 8; bit <<= 1) {
      if ((i & bit) != 0) continue;
      lines->push_back(corner(i));
      lines->push_back(corner(i | bit));
    }
  }
}

}  // namespace game
