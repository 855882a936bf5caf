// How the sample's characters are posed: the game module picks the engine's "Async" job engine,
// which blends poses from property-track data on the job threads, and gives the character's
// animation set that data.
//
// - Start registers the engine's own job engines ("Async", "Sync") through the engine animation
//   interface (IEngineAnimation::RegisterJobEngines; a second call does nothing) and selects
//   "Async" in the animation engine ("IAnimationEngine.Default", SelectJobEngine): "Game: pose jobs
//   run on the job engine Async", or, when it cannot be selected, a line saying the engine's
//   default engine stays. Then it asks the resource manager for models\character.anix (the
//   character's clips as property tracks, the data set "character").
// - Frame: once that data is loaded and the character model's animation set exists (the first
//   character's model loaded), imports the data into the set (AnimationSet::ImportEngineAnimation)
//   and reports which of the set's animations carry its tracks: "Game: property tracks
//   models\character.anix imported into models\character.mdl: walk, idle bound". A set made again
//   later (the model loaded anew) is given the data again.
// - End reports data that was never imported, takes the data out of the set and gives the file
//   back.
//
// The animation engine is the process's: a client shell and a server shell in one process share
// it, so the client shell, which every process has, does this.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <string>

#include "game/GameResourceFile.h"

namespace qv {
class IEngineAnimation;
class IResourceMgr;
}  // namespace qv

namespace game {

class CCharacterAnimation {
 public:
  static constexpr char kTrackFile[] = "models\\character.anix";
  static constexpr char kDataSetName[] = "character";
  static constexpr char kJobEngine[] = "Async";

  void Start(qv::IResourceMgr* resources, qv::IEngineAnimation* animation);
  void Frame();
  void End();

 private:
  std::unique_ptr<CGameResourceFile> file_;
  const void* importedInto_ = nullptr;  // the set the data went into last
  bool reported_ = false;
  std::string problem_;
};

}  // namespace game
