// The sample game's world objects: the object classes ("Drifter"; "Orbiter", which derives from
// it and sends its position to remote clients in the movement stream; "Pillar", spawned from the
// arena's object list; "Tumbler", moved by its body in the server's physics; "Rover", moved by the
// server's segment casts; "WorldModel", the arena's ground and walls; "Character", a model instance
// of the sample character, Characters.h), the game instances
// the engine creates for them, and CSampleWorld, which the client shell drives: it creates a few
// objects when the engine is ready, moves them every frame, now and then removes the oldest
// drifter and makes a new one, and reports what exists.
//
// Everything reaches the engine through IEngineClient; engine objects are opaque here.
//
// Threads: main thread only (the engine calls the shell and the instances there).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/client/EngineClientInterface.h"
#include "engine/world/classes/ObjectClasses.h"
#include "game/SampleWorldObserver.h"

namespace game {

// The engine client, once the engine handed the module its registry; null before.
qv::IEngineClient* EngineClient();

// The module's class descriptors.
const qv::GameObjectClassDescriptor* GetSampleClasses(uint32_t* count);

// Pillars spawned from object lists so far on this process (the "Pillar" class counts them).
uint32_t GetSpawnedPillars();

// Game instances alive right now (constructed by the engine and not yet destructed).
uint32_t GetLiveSampleObjects();

// What a server object of the game is to the shell that owns it, kept in its game instance so a
// world save carries it and a restore gives it back (the instance's save and restore hooks).
enum class SampleRole : uint8_t { kNone, kOrbiter, kDrifter, kRider, kTumbler, kRover };
struct SampleObjectState {
  SampleRole role = SampleRole::kNone;
  uint8_t slot = 0;  // its place among the objects of its role
  // Rovers only: standing on the ground, and the heading it walks along.
  bool landed = false;
  qv::Vec3 heading{0.0f, 0.0f, 0.0f};
};

// The state kept in a sample object's game instance; null for anything else.
SampleObjectState* GetSampleState(qv::IGameInstance* instance);

// Game instances with a role (objects the game owns) that wrote their state into a world save
// since the counter was reset.
uint32_t GetSavedSampleObjects();
void ResetSavedSampleObjects();

// While a restore runs, every sample object with a role that it brings back is appended here.
void CollectRestoredObjects(std::vector<qv::CEngineObject*>* into);

// What the sample world has done, for the report.
struct SampleWorldStats {
  uint32_t found = 0;       // objects the quadtree finds around the origin
  uint32_t created = 0;     // objects created so far
  uint32_t removed = 0;     // removals asked for so far
  uint32_t countdowns = 0;  // update countdowns that ran out
  uint32_t mirrored = 0;    // of `found`, the objects mirrored from a server
  bool havePosition = false;
  qv::Vec3 firstOrbiter{0.0f, 0.0f, 0.0f};
};

class CSampleWorld {
 public:
  static constexpr uint32_t kOrbiters = 3;
  static constexpr uint32_t kDrifters = 2;
  // Every this many frames the oldest drifter is removed and a new one made.
  static constexpr uint64_t kRespawnFrames = 60;

  // Told of every object the world creates and removes from now on (null: nobody).
  void SetObserver(ISampleWorldObserver* observer) { observer_ = observer; }
  // Creates the objects; false when the engine has no such classes or cannot create them.
  bool Start();
  // One frame: the object pass, the moves and, now and then, a removal and a new drifter.
  void Frame(uint64_t frame);
  // Forgets the objects (the engine removes them with the world).
  void Stop();
  SampleWorldStats Stats() const;
  // One line for every object mirrored from a server (ObjectReport.h).
  void ReportMirror() const;

 private:
  qv::CEngineObject* CreateObject(const char* className, const qv::Vec3& position);

  qv::CEngineObject* orbiters_[kOrbiters] = {};
  qv::CEngineObject* drifters_[kDrifters] = {};
  uint32_t nextDrifter_ = 0;  // the oldest drifter's slot
  uint32_t created_ = 0;
  uint32_t removed_ = 0;
  bool started_ = false;
  ISampleWorldObserver* observer_ = nullptr;
};

}  // namespace game
