/*
 * A box query centred on the origin passes the objects it finds to a callback, which appends each
 * one with its position to the caller's list.
 */
#include "game/GameObjectSpots.h"

#include "engine/client/EngineClientInterface.h"

namespace game {

namespace {

// The whole arena and the test track beside it, with room to spare.
constexpr float kSearchHalfSize = 10000.0f;

struct GatherContext {
  qv::IEngineClient* engine;
  GameObjectSpots* spots;
};

void AddSpot(qv::CEngineObject* object, void* user) {
  auto* context = static_cast<GatherContext*>(user);
  qv::Vec3 position;
  if (context->engine->GetObjectPosition(object, &position) != 0) return;
  context->spots->push_back(GameObjectSpot{object, position});
}

}  // namespace

void GatherObjectSpots(qv::IEngineClient& engine, GameObjectSpots* spots) {
  spots->clear();
  // This lives on the stack, so the callback may use it only until FindObjectsInBox returns.
  GatherContext context{&engine, spots};
  engine.FindObjectsInBox(qv::Vec3{0.0f, 0.0f, 0.0f},
                          qv::Vec3{kSearchHalfSize, kSearchHalfSize, kSearchHalfSize}, &AddSpot, &context);
}

}  // namespace game
