/*
 * Turns object creation and removal, and the player's dashes, into events posted to the sound
 * manager. A non-null manager_ means sound is running: Start sets it once Init has succeeded, Stop
 * clears it, and the calls that reach the manager depend on it. Frame places listener and player,
 * checks the bank, posts what is due and lastly drops finished emitters. Post raises an emitter's
 * playing count and OnSoundEnd lowers it, which tells DropRetired when a removed object's emitter
 * may go.
 */
#include "game/GameSound.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/sound/manager/SoundMgrInterface.h"
#include "modules/console/ConsoleRepository.h"

namespace game {

namespace {

constexpr uint32_t kGameColour = 0xffffffffu;
constexpr uint32_t kFirstListener = 0;
const qv::Vec3 kUp{0.0f, 1.0f, 0.0f};
const qv::Vec3 kForward{0.0f, 0.0f, 1.0f};

constexpr char kPlayAmbience[] = "Play_Ambience";
constexpr char kStopAmbience[] = "Stop_Ambience";
constexpr char kPlaySpawn[] = "Play_Spawn";
constexpr char kPlayRemove[] = "Play_Remove";
constexpr char kPlayDash[] = "Play_Dash";
constexpr char kPlayPulse[] = "Play_Pulse";

}  // namespace

CGameSoundEmitter::CGameSoundEmitter(CGameSound& owner, uint32_t id, const char* name) : owner_(owner) {
  soundEmitterId = id;
  soundOwnerName = name;
}

void CGameSoundEmitter::Place(const qv::Vec3& position, const qv::Vec3& front) {
  object_ = nullptr;
  placed_ = true;
  position_ = position;
  front_ = front;
}

// A failed query answers false and leaves the outputs alone, even if an earlier position is kept.
// That kept position is answered only once object_ is null.
bool CGameSoundEmitter::GetSoundTransform(qv::Vec3* position, qv::Vec3* front) {
  if (object_ != nullptr) {
    qv::Vec3 now;
    if (!owner_.QueryPosition(object_, &now)) return false;
    // Kept, so that the emitter stays where the object was last seen once it is gone.
    position_ = now;
    front_ = kForward;
    placed_ = true;
  }
  if (!placed_) return false;
  if (position != nullptr) *position = position_;
  if (front != nullptr) *front = front_;
  return true;
}

// The name points into this emitter's own string, so it is valid only while the emitter lives.
void CGameSoundEmitter::GetSoundName(bool* flag, const char** name) {
  if (flag != nullptr) *flag = false;
  if (name != nullptr) *name = soundOwnerName.c_str();
}

void CGameSoundEmitter::OnSoundMarker(uint32_t, uint32_t, const char* label) { owner_.OnMarker(label); }

void CGameSoundEmitter::OnSoundEnd(uint32_t, uint32_t) {
  // The count is unsigned: going below zero would wrap to a huge value and hold a retired emitter
  // until kRetireFrames had passed.
  if (playing_ > 0) --playing_;
  owner_.OnEnd();
}

// Unless Stop has run already, the manager and the bank must still exist here.
CGameSound::~CGameSound() { Stop(); }

void CGameSound::Start(qv::ISoundMgr* manager, IGameSoundBank* bank, ObjectPositionQuery positions) {
  if (manager_ != nullptr) return;
  if (manager == nullptr) {
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: no sound manager; the game plays silent\n");
    return;
  }
  const int result = manager->Init(kLanguageFolder);
  if (result != 0) {
    qv::GetConsoleRepository().Print(kGameColour, 0,
                                     "Game: the sound manager did not start (Init answered %d); the game "
                                     "plays silent\n",
                                     result);
    return;
  }
  // Set only after Init succeeded, and before NewEmitter below, which asks the manager for an id.
  manager_ = manager;
  bank_ = bank;
  positions_ = std::move(positions);
  frames_ = 0;
  bankLoaded_ = false;
  ambienceStarted_ = false;
  if (bank_ == nullptr || !bank_->Request()) {
    qv::GetConsoleRepository().Print(kGameColour, 0,
                                     "Game: the sound bank could not be asked for; no event will play\n");
  }
  player_ = NewEmitter("player");
}

std::unique_ptr<CGameSoundEmitter> CGameSound::NewEmitter(const char* name) {
  return std::make_unique<CGameSoundEmitter>(*this, manager_->NewEmitterId(), name);
}

bool CGameSound::QueryPosition(qv::CEngineObject* object, qv::Vec3* position) const {
  // Calling an empty std::function throws, so it is tested first.
  return positions_ && object != nullptr && positions_(object, position);
}

void CGameSound::OnMarker(const char* label) {
  if (label != nullptr && std::strcmp(label, kBeatMarker) == 0) ++counts_.beats;
}

bool CGameSound::Post(CGameSoundEmitter& emitter, const char* event) {
  // A post without a playing id is not counted, as the emitter would otherwise wait for an end
  // that belongs to no sound.
  if (manager_->PostEvent(&emitter, event) == 0) return false;
  emitter.AddPlaying();
  return true;
}

void CGameSound::Frame(const GameSoundPlayer& player) {
  if (manager_ == nullptr) return;
  ++frames_;
  manager_->SetListener(player.position, player.front, kUp, kFirstListener);
  player_->Place(player.position, player.front);

  // Going from 3 to 5 dashes plays two. A total that fell, say from 5 to 0, plays none instead of
  // wrapping. The total is noted even before the bank is loaded, so earlier dashes are not played
  // late.
  const uint32_t newDashes = player.dashes >= lastDashes_ ? player.dashes - lastDashes_ : 0;
  lastDashes_ = player.dashes;

  if (!bankLoaded_ && bank_ != nullptr && bank_->IsLoaded()) {
    bankLoaded_ = true;
    loadedFrame_ = frames_;
    // This may wrap below zero early on, but unsigned subtraction still gives exactly 15 in
    // PlayWaitingSpawn.
    waitingSpawnFrame_ = frames_ - kWaitingSpawnFrames;  // the first waiting spawn plays at once
  }
  if (bankLoaded_) {
    PlayWaitingSpawn();
    if (!ambienceStarted_) {
      // Set before the post, so the ambience is tried once even if it gets no playing id.
      ambienceStarted_ = true;
      if (manager_->PostGlobalEvent(kPlayAmbience) != 0) ++counts_.ambience;
    }
    for (uint32_t i = 0; i < newDashes; ++i) {
      if (Post(*player_, kPlayDash)) ++counts_.dash;
    }
    // The difference is 0 on the frame the bank is found loaded, so the first pulse plays at once
    // and the next 120 frames later.
    if ((frames_ - loadedFrame_) % kPulseFrames == 0 && Post(*player_, kPlayPulse)) ++counts_.pulse;
  }
  DropRetired();
}

// Plays at most one spawn per call, in order of creation. With the bank loaded at frame 100, three
// waiting spawns play at 100, 115 and 130.
void CGameSound::PlayWaitingSpawn() {
  if (frames_ - waitingSpawnFrame_ < kWaitingSpawnFrames) return;
  for (std::unique_ptr<CGameSoundEmitter>& emitter : emitters_) {
    if (!emitter->spawnPending) continue;
    emitter->spawnPending = false;
    waitingSpawnFrame_ = frames_;
    if (Post(*emitter, kPlaySpawn)) ++counts_.spawn;
    return;
  }
}

void CGameSound::OnSampleObjectCreated(qv::CEngineObject* object) {
  if (manager_ == nullptr || object == nullptr) return;
  std::unique_ptr<CGameSoundEmitter> emitter = NewEmitter("object");
  emitter->Follow(object);
  if (bankLoaded_) {
    if (Post(*emitter, kPlaySpawn)) ++counts_.spawn;
  } else {
    emitter->spawnPending = true;
  }
  // Moving the unique_ptr leaves the emitter at the same address, so the pointer just posted to
  // the manager stays good.
  emitters_.push_back(std::move(emitter));
}

void CGameSound::OnSampleObjectRemoving(qv::CEngineObject* object) {
  if (manager_ == nullptr || object == nullptr) return;
  CGameSoundEmitter* emitter = nullptr;
  for (std::unique_ptr<CGameSoundEmitter>& candidate : emitters_) {
    if (candidate->GetObject() == object && !candidate->retiring) emitter = candidate.get();
  }
  if (emitter == nullptr) {
    // An object this sound never saw created still sounds where it goes.
    emitters_.push_back(NewEmitter("object"));
    emitter = emitters_.back().get();
    emitter->Follow(object);
  }
  // Where the object is now (or was last seen); the emitter no longer asks for it.
  qv::Vec3 position;
  qv::Vec3 front;
  // Both branches end the following, so later transform requests no longer query the removed
  // object.
  if (emitter->GetSoundTransform(&position, &front)) {
    emitter->Place(position, front);
  } else {
    emitter->Follow(nullptr);
  }
  // An object removed before its turn never plays its spawn.
  emitter->spawnPending = false;
  emitter->retiring = true;
  emitter->retiredAt = frames_;
  // Posted last, when the emitter no longer follows the object.
  if (bankLoaded_ && Post(*emitter, kPlayRemove)) ++counts_.remove;
}

void CGameSound::DropRetired() {
  for (size_t i = 0; i < emitters_.size();) {
    CGameSoundEmitter& emitter = *emitters_[i];
    // An emitter retired at frame 1000 goes at frame 1600 at the latest, or as soon as nothing is
    // playing on it.
    const bool done = emitter.GetPlayingCount() == 0 || frames_ - emitter.retiredAt >= kRetireFrames;
    if (!emitter.retiring || !done) {
      ++i;
      continue;
    }
    Drop(emitters_[i]);
    // Erasing moves the next emitter into position i, so i does not advance here.
    emitters_.erase(emitters_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void CGameSound::Drop(std::unique_ptr<CGameSoundEmitter>& emitter) {
  if (emitter == nullptr) return;
  manager_->StopInstance(emitter.get());
  emitter.reset();
}

// Ambience, emitters and bank are dealt with while manager_ is still set, because Drop calls
// through it. Clearing it last makes a second Stop, such as the destructor's, do nothing. The
// counts stay, so ReportLine still works afterwards.
void CGameSound::Stop() {
  if (manager_ == nullptr) return;
  if (ambienceStarted_) manager_->PostGlobalEvent(kStopAmbience);
  for (std::unique_ptr<CGameSoundEmitter>& emitter : emitters_) Drop(emitter);
  emitters_.clear();
  Drop(player_);
  if (bank_ != nullptr) bank_->Release();
  bank_ = nullptr;
  positions_ = nullptr;
  manager_ = nullptr;
}

std::string CGameSound::ReportLine() const {
  char line[256];
  // Eight numbers of at most ten digits each fit in the buffer along with the text.
  std::snprintf(line, sizeof(line),
                "Game: sound events played %u (ambience %u, spawn %u, remove %u, dash %u, pulse %u), beat "
                "markers %u, ends %u",
                counts_.Played(), counts_.ambience, counts_.spawn, counts_.remove, counts_.dash, counts_.pulse,
                counts_.beats, counts_.ends);
  return line;
}

}  // namespace game
