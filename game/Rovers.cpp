/*
 * Drives a fixed set of server objects, each in one of two states: falling until a downward cast
 * hits, then walking and turning at walls. Frame reads each position back from the engine and
 * hands it to Fall or Walk, which moves or turns the object for that frame. Slot, heading and
 * landed flag are mirrored into the object's SampleObjectState, which is what lets Adopt pick
 * rovers up again after a restore. Start and Adopt are alternatives, and both begin by forgetting
 * the rovers held before.
 */
#include "game/Rovers.h"

#include <cmath>
#include <cstdio>

#include "engine/app/gamemodule/SegmentQuery.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "game/GameServerWorld.h"

namespace game {

namespace {

constexpr float kHalfHeight = 10.0f;
constexpr float kFallStep = 6.0f;    // units per frame while falling
constexpr float kWalkStep = 4.0f;    // units per frame once on the ground
// Much longer than a walk step, so a rover walking straight at a wall turns when it is between 56
// and 60 units away.
constexpr float kLookAhead = 60.0f;  // how far ahead a wall makes a rover turn
// A rover that has fallen this far below the ground's top without a hit has missed the ground.
constexpr float kLostHeight = -1000.0f;
constexpr uint32_t kInQuadTree = 0x10;
constexpr uint32_t kEngineSet = 0;

// Start points above the ground, well inside the walls (three in the south room, one in the
// north room), and headings.
struct RoverStart {
  qv::Vec3 position;
  // Must have length 1, as Walk multiplies it by distances; the quarter turns keep that length.
  qv::Vec3 heading;
};
// The index here is the rover's slot, which goes into its name and its saved state.
constexpr RoverStart kStarts[CRovers::kRovers] = {
    {{800.0f, 150.0f, -500.0f}, {1.0f, 0.0f, 0.0f}},
    {{-500.0f, 200.0f, 800.0f}, {0.0f, 0.0f, 1.0f}},
    {{-800.0f, 250.0f, -400.0f}, {-1.0f, 0.0f, 0.0f}},
    {{400.0f, 300.0f, -800.0f}, {0.0f, 0.0f, -1.0f}},
};

// A quaternion takes half the angle: heading (1, 0, 0) is 90 degrees from +z and gives (0, 0.71,
// 0, 0.71).
qv::Quaternion Facing(const qv::Vec3& heading) {
  const float angle = std::atan2(heading.x, heading.z);  // about +y, from +z
  return qv::Quaternion{0.0f, std::sin(angle * 0.5f), 0.0f, std::cos(angle * 0.5f)};
}

bool Cast(qv::IEngineServer& engine, const qv::Vec3& from, const qv::Vec3& to, qv::SegmentHit& hit) {
  qv::SegmentQuery query;
  query.start = from;
  query.end = to;
  return engine.IntersectSegment(&query, &hit);
}

}  // namespace

// A failure part way returns false but keeps the rovers already made, and Frame goes on moving
// those.
bool CRovers::Start() {
  Stop();
  qv::IEngineServer* engine = EngineServer();
  if (engine == nullptr) return false;
  for (uint32_t i = 0; i < kRovers; ++i) {
    qv::ObjectCreateParams params;
    params.objectClass = engine->FindClass("Rover");
    if (params.objectClass == nullptr) return false;
    params.position = kStarts[i].position;
    params.rotation = Facing(kStarts[i].heading);
    std::snprintf(params.name, sizeof params.name, "rover_%u", i);
    qv::CEngineObject* object = engine->CreateGameObject(&params);
    if (object == nullptr) return false;
    engine->SetObjectFlags(object, kEngineSet, kInQuadTree, kInQuadTree);
    rovers_[i].object = object;
    rovers_[i].heading = kStarts[i].heading;
    ++made_;
    // Fills in what Adopt later needs to recognise the rover and put it back in the same slot.
    if (SampleObjectState* state = ServerObjectState(object)) {
      state->role = SampleRole::kRover;
      state->slot = static_cast<uint8_t>(i);
      state->heading = kStarts[i].heading;
    }
  }
  return true;
}

bool CRovers::Adopt(const std::vector<qv::CEngineObject*>& restored) {
  Stop();
  for (qv::CEngineObject* object : restored) {
    const SampleObjectState* state = ServerObjectState(object);
    if (state == nullptr || state->role != SampleRole::kRover || state->slot >= kRovers) continue;
    Rover& rover = rovers_[state->slot];
    // If two objects claim one slot, the first in the list keeps it.
    if (rover.object != nullptr) continue;
    rover.object = object;
    rover.heading = state->heading;
    rover.landed = state->landed;
    ++made_;
  }
  return made_ != 0;
}

void CRovers::Fall(qv::IEngineServer& engine, Rover& rover, const qv::Vec3& position) {
  // Below this height the rover is left where it is and no longer cast for.
  if (position.y < kLostHeight) return;
  // The segment reaches as far as the rover's underside would after this step, so it cannot sink
  // past the ground between frames. With ground at 0, a rover at 20 casts to 4, misses and drops
  // to 14; the next cast reaches -2, hits, and puts it at 10.
  const qv::Vec3 below{position.x, position.y - kFallStep - kHalfHeight, position.z};
  qv::SegmentHit hit;
  if (Cast(engine, position, below, hit)) {
    engine.SetObjectPosition(rover.object, qv::Vec3{hit.point.x, hit.point.y + kHalfHeight, hit.point.z});
    // Nothing takes this back short of Stop or Adopt: Walk never casts down and keeps the height
    // found here.
    rover.landed = true;
    if (SampleObjectState* state = ServerObjectState(rover.object)) state->landed = true;
    return;
  }
  engine.SetObjectPosition(rover.object, qv::Vec3{position.x, position.y - kFallStep, position.z});
}

void CRovers::Walk(qv::IEngineServer& engine, Rover& rover, const qv::Vec3& position) {
  const qv::Vec3 ahead{position.x + rover.heading.x * kLookAhead, position.y,
                       position.z + rover.heading.z * kLookAhead};
  qv::SegmentHit hit;
  // A turning rover does not step in that frame, so the new direction is tested before it is
  // walked. Heading (1, 0, 0) becomes (0, 0, -1), and in a corner a second turn follows in the
  // next frame.
  if (Cast(engine, position, ahead, hit)) {
    // A quarter turn left (about +y).
    rover.heading = qv::Vec3{rover.heading.z, 0.0f, -rover.heading.x};
    if (SampleObjectState* state = ServerObjectState(rover.object)) state->heading = rover.heading;
    engine.SetObjectRotation(rover.object, Facing(rover.heading));
    ++wallTurns_;
    return;
  }
  engine.SetObjectPosition(rover.object, qv::Vec3{position.x + rover.heading.x * kWalkStep, position.y,
                                                  position.z + rover.heading.z * kWalkStep});
}

void CRovers::Frame() {
  qv::IEngineServer* engine = EngineServer();
  if (engine == nullptr) return;
  for (Rover& rover : rovers_) {
    qv::Vec3 position;
    // Slots without an object, as after a partial restore, are passed over, and so is a rover
    // whose position the engine does not return.
    if (rover.object == nullptr || engine->GetObjectPosition(rover.object, &position) != 0) continue;
    if (rover.landed) {
      Walk(*engine, rover, position);
    } else {
      Fall(*engine, rover, position);
    }
  }
}

void CRovers::Stop() {
  for (Rover& rover : rovers_) rover = Rover{};
  made_ = 0;
  wallTurns_ = 0;
}

RoverStats CRovers::Stats() const {
  RoverStats stats;
  stats.rovers = made_;
  stats.wallTurns = wallTurns_;
  // Counted on demand from the flags, so rovers restored as landed are included, whereas wall
  // turns start again from 0.
  for (const Rover& rover : rovers_) stats.landed += rover.landed ? 1u : 0u;
  return stats;
}

}  // namespace game
