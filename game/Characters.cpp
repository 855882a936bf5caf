/*
 * Creates character model instances on the server and once a frame places them, turns them along
 * their step and picks a clip from their smoothed speed. Frame drives this: it takes a walker's
 * place from WalkerPosition and a player's from the target MovePlayer stored, and hands it to
 * Move, whose speed Animate then reads. A walker can leave that path through MakeRagdoll, after
 * which TrackRagdoll samples its pelvis and Stop prints what was sampled. Frame does nothing until
 * Start has found an engine, nor again after Stop.
 */
#include "game/Characters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/console/ConsoleVars.h"
#include "engine/model/interface/EngineModel.h"
#include "engine/server/EngineServerInterface.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "game/CharacterGait.h"
#include "game/GameReach.h"
#include "game/GameServerWorld.h"
#include "game/ObjectReport.h"
#include "game/TrackerStates.h"
#include "modules/console/ConsoleRepository.h"

namespace game {

namespace {

constexpr uint32_t kGameColour = 0xffffffffu;
constexpr uint32_t kEngineSet = 0;
constexpr uint32_t kInQuadTree = 0x10;
// Engine flags of a ragdoll: bodies that collide, simulated by the server.
constexpr uint32_t kCollides = 0x20;
constexpr uint32_t kServerPhysics = 0x800;
constexpr float kFrameSeconds = 1.0f / 60.0f;
// Each frame the smoothed speed moves this far towards the frame's own.
constexpr float kSpeedSmoothing = 0.25f;
// The pelvis is at rest once it stayed within this of one height for kRagdollRestFrames frames.
constexpr float kRestBand = 0.25f;
// About 69 degrees.
constexpr float kRagdollTilt = 1.2f;  // radians about x
// A player's character stays within this many units of the origin on each axis.
constexpr float kPlayerReach = 5000.0f;
// Half a second at kFrameSeconds.
constexpr uint32_t kRagdollRestFrames = 30;

// The corners the walkers go round, and where the second walker starts on them.
constexpr qv::Vec3 kCorners[4] = {
    {-800.0f, 0.0f, -800.0f}, {-500.0f, 0.0f, -800.0f}, {-500.0f, 0.0f, -500.0f}, {-800.0f, 0.0f, -500.0f}};

qv::CConsoleVarUInt g_ragdoll("Game.Ragdoll", 0,
                              "Server frame at which the sample's last walking character becomes a ragdoll, "
                              "dropped onto the arena's ground (0 = never)");

// A turn about y alone, built from the half angle. Going along +z gives angle 0 and the identity;
// going along +x gives a quarter turn, (0, 0.707, 0, 0.707).
qv::Quaternion Facing(float dx, float dz) {
  const float angle = std::atan2(dx, dz);
  return qv::Quaternion{0.0f, std::sin(angle * 0.5f), 0.0f, std::cos(angle * 0.5f)};
}

}  // namespace

// Returns null when nothing was kept. The pointer leads into characters_, so it holds only until
// that vector next grows or shrinks; the callers here just test it for null.
CCharacters::Character* CCharacters::Make(qv::IEngineServer& engine, const qv::Vec3& position,
                                          qv::PlayerEntry* player) {
  qv::ObjectCreateParams params;
  params.objectClass = engine.FindClass("Character");
  if (params.objectClass == nullptr) return nullptr;
  char name[32];
  std::snprintf(name, sizeof name, "%s%u", kCharacterNamePrefix, made_);
  params.objectName = name;
  params.position = position;
  qv::CEngineObject* object = engine.CreateGameObject(&params);
  if (object == nullptr) return nullptr;
  // A model instance whose model did not load would reach clients with no model to name, which
  // they refuse: it goes again in the frame that made it, before replication sees it.
  char file[sizeof kCharacterModel + 1] = {};
  qv::IEngineModel* model = engine.GetModelInterface();
  if (model == nullptr || model->GetModelFileName(object, file, sizeof file) != qv::kModelOk || file[0] == '\0') {
    engine.RemoveObject(object);
    // Told once however many characters fail. Start and AddPlayer also read the flag, to avoid
    // reporting the same failure a second time.
    if (!modelMissingTold_) {
      modelMissingTold_ = true;
      qv::GetConsoleRepository().Print(kGameColour, 0, "Game: the character model %s did not load; no characters\n",
                                       kCharacterModel);
    }
    return nullptr;
  }
  // Counted only for a character that is kept, so a failed attempt leaves its number to the next
  // one and names have no gaps.
  ++made_;
  engine.SetObjectFlags(object, kEngineSet, kInQuadTree, kInQuadTree);
  Character character;
  character.object = object;
  character.player = player;
  character.name = name;
  // With target and last both at the starting place, the first Move sees no step, and a player's
  // character stands there until MovePlayer gives it a target.
  character.target = position;
  character.last = position;
  characters_.push_back(character);
  return &characters_.back();
}

bool CCharacters::Start() {
  qv::IEngineServer* engine = EngineServer();
  if (engine == nullptr) return false;
  // Set before the walkers are made: even if some of them fail, Frame still runs for the
  // characters that exist.
  started_ = true;
  bool all = true;
  // Make stands on the left of && so that one failure does not keep the remaining walkers from
  // being tried.
  for (uint32_t w = 0; w < kWalkers; ++w) all = Make(*engine, WalkerPosition(w, 0), nullptr) != nullptr && all;
  // A model that did not load has said so already.
  return all || modelMissingTold_;
}

void CCharacters::AddPlayer(qv::PlayerEntry* player) {
  qv::IEngineServer* engine = EngineServer();
  if (engine == nullptr || player == nullptr) return;
  // One character for each player: a second call for the same player changes nothing.
  for (const Character& c : characters_) {
    if (c.player == player) return;
  }
  if (Make(*engine, qv::Vec3{0.0f, kPelvisHeight, 0.0f}, player) == nullptr && !modelMissingTold_) {
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: no character could be made for a player\n");
  }
}

void CCharacters::RemovePlayer(qv::PlayerEntry* player) {
  qv::IEngineServer* engine = EngineServer();
  for (auto it = characters_.begin(); it != characters_.end();) {
    if (it->player != player) {
      ++it;
      continue;
    }
    // Without an engine there is no object to remove, but the entry is still dropped.
    if (engine != nullptr) engine->RemoveObject(it->object);
    it = characters_.erase(it);
  }
}

// Only stores the target; the next unfrozen Frame moves the character there. Of several positions
// arriving between two frames the last one counts.
void CCharacters::MovePlayer(qv::PlayerEntry* player, const qv::Vec3& position) {
  // The position comes from a client: one that is not a number is dropped, one far out is held
  // at the edge of the space the game plays in.
  if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) return;
  const auto hold = [](float v) { return std::clamp(v, -kPlayerReach, kPlayerReach); };
  for (Character& c : characters_) {
    // The height is clamped before the pelvis offset is added, so the origin's y can reach 5095 at
    // the top and -4905 at the bottom.
    if (c.player == player) c.target = qv::Vec3{hold(position.x), hold(position.y) + kPelvisHeight, hold(position.z)};
  }
}

// The place follows from the frame number alone, with no state kept between calls. A cycle is 240
// frames, and each further walker starts two sides on. At frame 300 walker 0 is on side 1 with t =
// 60 / 120 = 0.5, at (-500, 95, -650); walker 1 is on side 3, at (-800, 95, -650).
qv::Vec3 CCharacters::WalkerPosition(uint32_t walker, uint64_t frame) const {
  const uint64_t cycle = kSideFrames + kRestFrames;
  const uint64_t side = (frame / cycle + 2 * walker) % 4;
  // The min holds t at 1 through the rest frames. The next side starts from that same corner, so
  // there is no jump when the cycle turns over.
  const float t = static_cast<float>(std::min(frame % cycle, kSideFrames)) / static_cast<float>(kSideFrames);
  const qv::Vec3& from = kCorners[side];
  const qv::Vec3& to = kCorners[(side + 1) % 4];
  return from + t * (to - from) + qv::Vec3{0.0f, kPelvisHeight, 0.0f};
}

void CCharacters::Move(qv::IEngineServer& engine, Character& character, const qv::Vec3& position) {
  const qv::Vec3 step = position - character.last;
  const float moved = std::sqrt(step.LengthSquared());
  // Updated even when the character did not move, so the speed decays instead of staying at its
  // last value. A walker covers 2.5 units a frame, or 150 a second; from rest its speed goes 37.5,
  // 65.6 and on towards 150.
  character.speed += kSpeedSmoothing * (moved / kFrameSeconds - character.speed);
  if (moved > 0.01f) {
    engine.SetObjectPosition(character.object, position);
    // Only the horizontal step decides the facing; a purely vertical one has no heading and keeps
    // the old rotation.
    if (step.x * step.x + step.z * step.z > 0.0001f) engine.SetObjectRotation(character.object, Facing(step.x, step.z));
  }
  character.last = position;
}

void CCharacters::Animate(qv::IEngineModel& model, Character& character) {
  const Gait gait = NextGait(character.walking, character.speed);
  // The clip is set again only when the gait changes. Clearing animated asks for it, and the flag
  // stays clear until a clip was set, so a failed attempt is repeated in the next frame.
  if (gait.walking != character.walking) {
    character.walking = gait.walking;
    character.animated = false;
  }
  qv::CEngineObject* object = character.object;
  if (!character.animated) {
    uint32_t clip = qv::kModelNoHandle;
    // Without a model (or a clip of the name) there is nothing to play yet; the next frame asks again.
    if (model.FindAnimation(object, character.walking ? "walk" : "idle", &clip) != qv::kModelOk) return;
    // The first clip has no pose to blend from.
    if (model.SetTrackerAnimation(object, kCharacterTracker, clip, character.played) != qv::kModelOk) return;
    character.played = true;
    model.SetTrackerLooping(object, kCharacterTracker, true);
    model.SetTrackerPlaying(object, kCharacterTracker, true);
    character.animated = true;
    character.rate = -1.0f;  // a new clip takes its rate again
  }
  if (gait.rate != character.rate) {
    // Remembered only when the tracker took it, so a refused rate is tried again next frame.
    if (model.SetTrackerRate(object, kCharacterTracker, gait.rate) == qv::kModelOk) character.rate = gait.rate;
  }
}

void CCharacters::MakeRagdoll(qv::IEngineServer& engine, qv::IEngineModel& model, Character& character) {
  qv::CEngineObject* object = character.object;
  int32_t state = -1;
  // Looked up before anything is changed: on failure the character keeps its place and goes on
  // walking, and the reason is kept for Stop.
  const qv::EngineModelResult found = model.FindPhysicsState(object, "Ragdoll", &state);
  if (found != qv::kModelOk) {
    ragdollProblem_ = "no physics state \"Ragdoll\" (answer " + std::to_string(found) + ")";
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: %s cannot become a ragdoll: %s\n", character.name.c_str(),
                                     ragdollProblem_.c_str());
    return;
  }
  qv::Vec3 position;
  engine.GetObjectPosition(object, &position);
  position.y += kRagdollLift;
  engine.SetObjectPosition(object, position);
  // Tipped forward, so it falls over rather than landing on its feet.
  engine.SetObjectRotation(object, qv::Quaternion{std::sin(kRagdollTilt * 0.5f), 0.0f, 0.0f,
                                                  std::cos(kRagdollTilt * 0.5f)});
  // The bodies stay where they were made until they follow the pose: they start here, in the
  // character's pose at its lifted place.
  Answered("StartAnimating", model.StartAnimating(object, 0));
  Answered("SetPhysicsState", model.SetPhysicsState(object, state));
  Answered("SetObjectFlags", engine.SetObjectFlags(object, kEngineSet, kServerPhysics | kCollides,
                                                   kServerPhysics | kCollides));
  // From here on Frame neither moves nor animates this character, which would work against the
  // simulation.
  character.ragdoll = true;
  // The place after the lift: for a walker, a height of 95 + 100 = 195.
  dropped_ = position;
  qv::GetConsoleRepository().Print(kGameColour, 0, "Game: %s becomes a ragdoll, dropped from (%.1f, %.1f, %.1f)\n",
                                   character.name.c_str(), position.x, position.y, position.z);
}

// Follows the first ragdoll in the list only. When the pelvis cannot be read, the earlier samples
// stay as they are.
void CCharacters::TrackRagdoll(qv::IEngineModel& model) {
  for (const Character& c : characters_) {
    if (!c.ragdoll) continue;
    uint32_t pelvis = qv::kModelNoHandle;
    qv::ScaledTransform transform;
    if (model.FindNode(c.object, "pelvis", &pelvis) != qv::kModelOk ||
        model.GetNodeTransform(c.object, pelvis, &transform, true) != qv::kModelOk) {
      return;
    }
    const float height = transform.position.y;
    // Measured against both the lowest and the highest height of the run, so a slow drift cannot
    // pass as rest. After 12.0 and 12.2, a height of 12.3 is near the highest but 0.3 from the
    // lowest, and the run starts over.
    if (stillFrames_ == 0 || std::fabs(height - pelvisLowest_) > kRestBand ||
        std::fabs(height - pelvisHighest_) > kRestBand) {
      pelvisLowest_ = pelvisHighest_ = height;
      // The current frame counts as the first of the new run, so zero is left to mean that the
      // pelvis was never read. Stop relies on that.
      stillFrames_ = 1;
    } else {
      pelvisLowest_ = std::min(pelvisLowest_, height);
      pelvisHighest_ = std::max(pelvisHighest_, height);
      ++stillFrames_;
    }
    pelvisHeight_ = height;
    return;
  }
}

void CCharacters::Frame(uint64_t frame, bool arenaReady) {
  qv::IEngineServer* engine = EngineServer();
  if (engine == nullptr || !started_) return;
  qv::IEngineModel* model = engine->GetModelInterface();
  if (frozen_) ++frozenFrames_;
  // Frozen frames are taken off so that walkers go on from where they stood: frame 500 after 200
  // frozen ones walks as frame 300. The min keeps the unsigned subtraction from wrapping below
  // zero.
  const uint64_t walkFrame = frame - std::min(frame, frozenFrames_);
  uint32_t walker = 0;
  for (Character& c : characters_) {
    const bool isWalker = c.player == nullptr;
    // Counted before ragdolls are skipped, so a walker that became one keeps its number and the
    // others keep their paths. Players do not use up numbers.
    const uint32_t index = isWalker ? walker++ : 0;
    if (c.ragdoll) continue;
    if (!frozen_) Move(*engine, c, isWalker ? WalkerPosition(index, walkFrame) : c.target);
    else c.speed = 0.0f;
    if (model != nullptr) Animate(*model, c);
  }
  const uint32_t ragdollAt = g_ragdoll.Get();
  // Compared with >=, so a drop whose frame passed before the arena was ready still happens later.
  // ragdollAsked_ allows a single attempt, whether it succeeds or not.
  if (ragdollAt != 0 && !ragdollAsked_ && frame >= ragdollAt && arenaReady && model != nullptr) {
    // The last walker.
    for (auto it = characters_.rbegin(); it != characters_.rend(); ++it) {
      if (it->player != nullptr) continue;
      ragdollAsked_ = true;
      MakeRagdoll(*engine, *model, *it);
      break;
    }
  }
  if (model != nullptr) TrackRagdoll(*model);
}

// Reports from the samples TrackRagdoll left, without asking the engine, and must do so before the
// list is cleared because the names come from it.
void CCharacters::Stop() {
  for (const Character& c : characters_) {
    if (!c.ragdoll) continue;
    if (stillFrames_ == 0) {
      qv::GetConsoleRepository().Print(kGameColour, 0,
                                       "Game: ragdoll %s dropped from (%.1f, %.1f, %.1f), pelvis not found\n",
                                       c.name.c_str(), dropped_.x, dropped_.y, dropped_.z);
      continue;
    }
    const bool resting = stillFrames_ >= kRagdollRestFrames;
    qv::GetConsoleRepository().Print(
        kGameColour, 0, "Game: ragdoll %s dropped from (%.1f, %.1f, %.1f), pelvis %s %.1f units above the ground\n",
        c.name.c_str(), dropped_.x, dropped_.y, dropped_.z, resting ? "at rest" : "still moving", pelvisHeight_);
  }
  // Tells a drop that was tried and failed from one that was configured but never tried.
  if (ragdollAsked_ && !ragdollProblem_.empty()) {
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: ragdoll: none (%s)\n", ragdollProblem_.c_str());
  } else if (!ragdollAsked_ && g_ragdoll.Get() != 0) {
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: ragdoll: none (%s)\n",
                                     characters_.empty() ? "no characters" : "its frame did not come");
  }
  characters_.clear();
  started_ = false;
}

std::vector<std::string> CCharacters::TrackerStates() const {
  std::vector<std::string> states;
  qv::IEngineServer* engine = EngineServer();
  qv::IEngineModel* model = engine != nullptr ? engine->GetModelInterface() : nullptr;
  // Adds one entry for each character even when there is no engine or model interface; the null
  // model is then passed on.
  for (const Character& c : characters_) states.push_back(DescribeCharacterTracker(model, c.object, c.name.c_str()));
  return states;
}

void CCharacters::Report() const {
  qv::IEngineServer* engine = EngineServer();
  if (engine == nullptr) return;
  for (const Character& c : characters_) {
    qv::Vec3 position;
    qv::Quaternion rotation;
    uint32_t flags = 0;
    // A nonzero answer means the object could not be read; it is left out of the listing.
    if (engine->GetObjectPosition(c.object, &position) != 0 || engine->GetObjectRotation(c.object, &rotation) != 0 ||
        engine->GetObjectFlags(c.object, kEngineSet, &flags) != 0) {
      continue;
    }
    PrintObjectLine("server", c.name.c_str(), position, rotation, flags);
  }
}

}  // namespace game
