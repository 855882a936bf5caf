// Where the client's objects are this frame: the list the game's volume counts and bubble take
// (GameVolumes.h, GameBubble.h). The client shell fills it once a frame from the objects its world
// finds; the list keeps its storage from frame to frame, so a frame allocates nothing once it has
// grown to the world's size.
//
// Threads: main thread only.
#pragma once

#include <vector>

#include "engine/core/math/Vec.h"

namespace qv {
class IEngineClient;
}  // namespace qv

namespace game {

// One object: its identity (the engine object, never dereferenced here) and its position.
struct GameObjectSpot {
  const void* object = nullptr;
  qv::Vec3 position{0.0f, 0.0f, 0.0f};
};

using GameObjectSpots = std::vector<GameObjectSpot>;

// Replaces `spots` with every object of the client's world that has a position.
void GatherObjectSpots(qv::IEngineClient& engine, GameObjectSpots* spots);

}  // namespace game
