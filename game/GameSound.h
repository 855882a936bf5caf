// The sample game's sound: CGameSound, owned by the client shell, starts the engine's sound
// manager ("ISoundMgr.Client"), asks for the bank "sound\sample.bnk" and, once the bank is loaded,
// plays the sample's events:
//   - Play_Ambience once, on the global emitter (Stop_Ambience when the game stops);
//   - Play_Spawn on an object's own emitter when the sample world creates it, Play_Remove on that
//     emitter, left at the object's last position, when the world removes it. Objects created
//     before the bank loaded sound once it has, one every kWaitingSpawnFrames frames: all at once,
//     the same blip in step from a handful of emitters would add up past full scale;
//   - Play_Dash on the player's emitter when the player dashes, Play_Pulse on it every
//     kPulseFrames frames.
// The listener follows the player's position and facing (engine axes: x right, y up, z forward).
// It counts the posts that got a playing id, the "beat" markers and the end-of-event
// notifications its emitters receive, for the report line (ReportLine).
//
// A manager that is missing or fails to start leaves the game silent: every call then does
// nothing, and the game runs on.
//
// Emitters are owned here. An object's emitter stops asking the engine for the object's position
// once the world removes it; a removed object's emitter lives until its events have ended (or
// kRetireFrames frames, whichever comes first) and is then handed back with StopInstance before it
// is destroyed (destroying it resets whatever the manager still holds of it).
//
// Threads: main thread only; the manager calls the emitters inside its Update on that thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math/Vec.h"
#include "engine/sound/manager/SoundEmitter.h"
#include "game/GameResourceFile.h"
#include "game/SampleWorldObserver.h"

namespace qv {
class ISoundMgr;
}  // namespace qv

namespace game {

// The bank the game's events live in; loaded means loaded into the sound kit.
using IGameSoundBank = IGameResourceFile;

// Where an engine object is now; false when it has no position.
using ObjectPositionQuery = std::function<bool(qv::CEngineObject* object, qv::Vec3* position)>;

// What the player's emitter and the listener follow, each frame.
struct GameSoundPlayer {
  qv::Vec3 position{0.0f, 0.0f, 0.0f};
  qv::Vec3 front{0.0f, 0.0f, 1.0f};
  uint32_t dashes = 0;  // dashes so far; each new one plays Play_Dash
};

// Posts that got a playing id, and what the emitters were told.
struct GameSoundCounts {
  uint32_t ambience = 0;
  uint32_t spawn = 0;
  uint32_t remove = 0;
  uint32_t dash = 0;
  uint32_t pulse = 0;
  uint32_t beats = 0;  // markers labelled "beat"
  uint32_t ends = 0;   // end-of-event notifications
  uint32_t Played() const { return ambience + spawn + remove + dash + pulse; }
};

class CGameSound;

// A game-side emitter: it follows an engine object, or stays where it was last put.
class CGameSoundEmitter final : public qv::CSoundEmitter {
 public:
  CGameSoundEmitter(CGameSound& owner, uint32_t id, const char* name);

  // Follows the object (its position through the owner's query) until Place is called.
  void Follow(qv::CEngineObject* object) { object_ = object; }
  // Stays at this position, facing `front`, and forgets any object it followed.
  void Place(const qv::Vec3& position, const qv::Vec3& front);
  qv::CEngineObject* GetObject() const { return object_; }

  bool GetSoundTransform(qv::Vec3* position, qv::Vec3* front) override;
  void GetSoundName(bool* flag, const char** name) override;
  void OnSoundMarker(uint32_t eventId, uint32_t playingId, const char* label) override;
  void OnSoundEnd(uint32_t eventId, uint32_t playingId) override;

  // Posted events (with a playing id) whose end has not come yet.
  uint32_t GetPlayingCount() const { return playing_; }
  void AddPlaying() { ++playing_; }

  // Set once the object is gone: the emitter is dropped when its events end.
  bool retiring = false;
  uint64_t retiredAt = 0;  // the game sound's frame when it started retiring
  bool spawnPending = false;  // created before the bank loaded: Play_Spawn waits for it

 private:
  CGameSound& owner_;
  qv::CEngineObject* object_ = nullptr;
  bool placed_ = false;
  qv::Vec3 position_{0.0f, 0.0f, 0.0f};
  qv::Vec3 front_{0.0f, 0.0f, 1.0f};
  uint32_t playing_ = 0;
};

class CGameSound final : public ISampleWorldObserver {
 public:
  static constexpr char kBankName[] = "sound\\sample.bnk";
  static constexpr char kLanguageFolder[] = "EnglishUS";
  static constexpr uint64_t kPulseFrames = 120;    // two seconds at 60 frames a second
  static constexpr uint64_t kRetireFrames = 600;   // a removed object's emitter waits at most this long
  static constexpr uint64_t kWaitingSpawnFrames = 15;  // a quarter of a second, the blip's length
  static constexpr char kBeatMarker[] = "beat";

  CGameSound() = default;
  ~CGameSound();
  CGameSound(const CGameSound&) = delete;
  CGameSound& operator=(const CGameSound&) = delete;

  // Starts the manager with kLanguageFolder and asks for the bank. A null manager or a failed
  // Init is reported in the log and leaves the game silent. `bank` must outlive Stop.
  void Start(qv::ISoundMgr* manager, IGameSoundBank* bank, ObjectPositionQuery positions);
  // One client frame: the listener, the ambience once the bank is there, the player's dashes and
  // pulse, and the removed objects' emitters whose events have ended.
  void Frame(const GameSoundPlayer& player);
  // Stops the ambience, hands every emitter back and gives the bank back. Before the engine
  // removes the world's objects (they are not asked for again) and terminates the manager.
  void Stop();

  void OnSampleObjectCreated(qv::CEngineObject* object) override;
  void OnSampleObjectRemoving(qv::CEngineObject* object) override;

  bool IsSilent() const { return manager_ == nullptr; }
  bool IsBankLoaded() const { return bankLoaded_; }
  const GameSoundCounts& Counts() const { return counts_; }
  // Emitters alive (the player's included).
  size_t GetEmitterCount() const { return emitters_.size() + (player_ != nullptr ? 1 : 0); }
  const CGameSoundEmitter* GetPlayerEmitter() const { return player_.get(); }
  // "Game: sound events played N (ambience A, spawn S, remove R, dash D, pulse P), beat markers M,
  // ends E"
  std::string ReportLine() const;

 private:
  friend class CGameSoundEmitter;

  bool QueryPosition(qv::CEngineObject* object, qv::Vec3* position) const;
  void OnMarker(const char* label);
  void OnEnd() { ++counts_.ends; }
  // Posts on the emitter; true (and the emitter's playing count up) when it got a playing id.
  bool Post(CGameSoundEmitter& emitter, const char* event);
  // The next spawn that waited for the bank, when its turn has come.
  void PlayWaitingSpawn();
  void DropRetired();
  // Hands the emitter back to the manager (which unregisters it once its sounds end) and destroys it.
  void Drop(std::unique_ptr<CGameSoundEmitter>& emitter);
  std::unique_ptr<CGameSoundEmitter> NewEmitter(const char* name);

  qv::ISoundMgr* manager_ = nullptr;  // null while silent
  IGameSoundBank* bank_ = nullptr;
  ObjectPositionQuery positions_;
  bool bankLoaded_ = false;
  bool ambienceStarted_ = false;
  uint64_t frames_ = 0;        // frames since Start
  uint64_t loadedFrame_ = 0;   // the frame the bank was found loaded
  uint64_t waitingSpawnFrame_ = 0;  // when the last spawn that waited for the bank played
  uint32_t lastDashes_ = 0;
  std::unique_ptr<CGameSoundEmitter> player_;
  std::vector<std::unique_ptr<CGameSoundEmitter>> emitters_;  // objects' emitters
  GameSoundCounts counts_;
};

}  // namespace game
