// The sample game's characters on the server: model instances (kind 1) of models\character.mdl,
// one for each player in the world and kWalkers of the server's own. Each frame every character
// is moved, faces the way it goes and plays "walk" or "idle" by its speed on its built-in tracker,
// through the server's engine model interface ("IEngineModel.Server"); the walk's rate follows the
// speed. The engine replicates the trackers, so clients mirror what the server plays.
//
// Movement
// - A player's character goes where its client says the player is (the client shell sends the
//   position of its player object; OnClientMessage hands it here). A character's origin is its
//   pelvis, kPelvisHeight above the ground.
// - A walker goes round a square, a side in kSideFrames, and stands kRestFrames at each corner.
// - Speed is smoothed over a few frames (a client's positions arrive in steps); the smoothed speed
//   picks the clip and the walk's rate (CharacterGait.h).
//
// Ragdoll: "Game.Ragdoll <frame>" (a "+" console value, 0 = never) turns the last walker into a
// ragdoll at that server frame, once the arena's world models are there to land on: it is lifted
// kRagdollLift units and tipped forward, takes the model's physics state "Ragdoll" and the engine flags for physics
// the server simulates (0x800) and collision (0x20), so its bodies fall and the instance follows
// the pelvis's body. Report (when the characters end): "Game: ragdoll character_N dropped from
// (x, y, z), pelvis at rest H units above the ground" (or "still moving").
//
// Characters are not saved: the game makes them again (the class is marked so). A character whose
// model does not load is removed at once ("Game: the character model ... did not load; no
// characters"): clients refuse a model instance without a model.
//
// Threads: main thread only (the engine calls the server shell there).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math/Vec.h"

namespace qv {
class CEngineObject;
class IEngineModel;
class IEngineServer;
struct PlayerEntry;
}  // namespace qv

namespace game {

inline constexpr char kCharacterModel[] = "models\\character.mdl";
// Characters are named this and a number ("character_0").
inline constexpr char kCharacterNamePrefix[] = "character_";

class CCharacters {
 public:
  static constexpr uint32_t kWalkers = 2;
  static constexpr uint64_t kSideFrames = 120;
  static constexpr uint64_t kRestFrames = 120;
  static constexpr float kSquareSide = 300.0f;
  static constexpr float kRagdollLift = 100.0f;
  // The character's origin is its pelvis, this high above the ground it stands on.
  static constexpr float kPelvisHeight = 95.0f;

  // Makes the walkers; false when the engine has no "Character" class or cannot create them (a
  // model that does not load is told by its own line).
  bool Start();
  // A character for a player entering the world, and gone with the player.
  void AddPlayer(qv::PlayerEntry* player);
  void RemovePlayer(qv::PlayerEntry* player);
  // Where the player's client says the player is.
  void MovePlayer(qv::PlayerEntry* player, const qv::Vec3& position);
  // Moves the characters, picks their clips; turns the walker into a ragdoll when asked.
  // arenaReady: the arena's world models exist (the ragdoll waits for them).
  void Frame(uint64_t frame, bool arenaReady);
  // While frozen the characters stand still (the world's freeze).
  void Freeze(bool frozen) { frozen_ = frozen; }
  // The ragdoll's report line, then forgets the characters (the engine removes them with the world).
  void Stop();

  // Each character's tracker state (TrackerStates.h), in creation order.
  std::vector<std::string> TrackerStates() const;
  // "Game: server object ..." lines (ObjectReport.h) for the frozen world's listing.
  void Report() const;

 private:
  struct Character {
    qv::CEngineObject* object = nullptr;
    qv::PlayerEntry* player = nullptr;  // null for a walker
    std::string name;
    qv::Vec3 target{0.0f, 0.0f, 0.0f};  // where a player's character goes
    qv::Vec3 last{0.0f, 0.0f, 0.0f};
    float speed = 0.0f;
    bool walking = false;
    bool animated = false;  // its current clip is set
    bool played = false;    // a clip was set before
    float rate = 1.0f;
    bool ragdoll = false;
  };

  Character* Make(qv::IEngineServer& engine, const qv::Vec3& position, qv::PlayerEntry* player);
  qv::Vec3 WalkerPosition(uint32_t walker, uint64_t frame) const;
  void Move(qv::IEngineServer& engine, Character& character, const qv::Vec3& position);
  void Animate(qv::IEngineModel& model, Character& character);
  void MakeRagdoll(qv::IEngineServer& engine, qv::IEngineModel& model, Character& character);
  void TrackRagdoll(qv::IEngineModel& model);

  std::vector<Character> characters_;
  uint32_t made_ = 0;
  bool started_ = false;
  bool frozen_ = false;
  uint64_t frozenFrames_ = 0;  // walkers pick up where they were when the world thaws
  // The ragdoll: which character, where it was dropped, its pelvis's last heights.
  int32_t ragdoll_ = -1;
  bool ragdollAsked_ = false;
  qv::Vec3 dropped_{0.0f, 0.0f, 0.0f};
  float pelvisHeight_ = 0.0f;
  float pelvisLowest_ = 0.0f;
  float pelvisHighest_ = 0.0f;
  uint32_t stillFrames_ = 0;  // frames the pelvis stayed within a unit of its height
  std::string ragdollProblem_;
  bool modelMissingTold_ = false;
};

}  // namespace game
