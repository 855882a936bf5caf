#pragma once
// The engine client's sound: the registered sound manager ("ISoundMgr.Client") over the process's
// sound back-end. The client mirrors "Sound.Enable" into it, updates it each frame, stops its
// sounds when the world is left or the window closes, and terminates it at shutdown; the game
// module initialises it (with its language folder) and plays through it.
//
// Headless runs (no window system display) render through the kit's loopback device, so the game
// sounds exactly as it would aloud; at shutdown the client logs the loudest sample the output
// rendered. Main thread only.
//
// Movies play their sound through the same kit: the client installs its movie sound sink
// (engine/sound/movie/MovieSoundSink.h) as the movie manager's sink when it is made, mirrors
// "Sound.Enable" into the sink's master gain, and removes the sink at Term.
#include "engine/client/ClientServices.h"
#include "engine/sound/movie/MovieSoundSink.h"

namespace qv {

class CSoundBackend;
class CSoundMgr;

class CClientSound final : public IClientSound {
 public:
  // Gives the manager the back-end; both must outlive this object.
  CClientSound(CSoundMgr& manager, CSoundBackend& backend);
  // Terminates the manager while the back-end still exists: a process that ends without the
  // client's shutdown would otherwise leave that to the manager's own static, which outlives the
  // back-end.
  ~CClientSound() override;
  CClientSound(const CClientSound&) = delete;
  CClientSound& operator=(const CClientSound&) = delete;

  bool IsEnabled() const override;
  void SetEnabled(bool enabled) override;
  void StopAll(bool force) override;
  void Update() override;
  void Term() override;

 private:
  CSoundMgr& manager_;
  CSoundBackend& backend_;
  CMovieSoundSink movieSink_;
};

}  // namespace qv
