// CMovieSoundSink: where movies' sound tracks go (videokit::ISoundSink): each track the movie
// decoder opens becomes a PCM stream of the audio kit (kits/audio/stream/PcmStream.h), so movies
// play with their sound through the same output as the game's sounds.
//
// Contract
// - The engine client keeps one over the sound back-end's kit and installs it as the movie sound
//   sink (SetMovieSoundSink) while its sound runs; movies opened after that play their tracks
//   through it. A track opened while the kit is not initialised (the sound manager has not
//   started yet, or has stopped) gets handle 0 and the movie plays it silently.
// - Handles are the kit's stream ids: the kit never gives one twice, so a track of a movie that
//   outlived a kit stop reaches no newer stream, and calls on it do nothing.
// - A track's gain is the movie's volume for it (0..1) times the master gain, which follows the
//   sound manager (1 while sound is enabled, 0 while it is not) and applies to open tracks at
//   once.
// - TracksOpened / TracksSilent count the tracks opened so far with a stream and without one (for
//   run reports).
// - The kit bounds each stream's memory (it drops the oldest waiting samples), so a movie that
//   decodes while nothing plays its sound never piles samples up.
//
// Threads
// - The ISoundSink calls come from the thread that drives the movie decoders (the render
//   thread); SetMasterGain from the main thread. The kit's calls take the kit's lock; the sink's
//   own record of track gains sits behind its own lock, taken before the kit's, never after.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "kits/video/MovieDecoder.h"

namespace audiokit {
class CAudioKit;
}

namespace qv {

class CMovieSoundSink final : public videokit::ISoundSink {
 public:
  // The kit must outlive the sink's use.
  explicit CMovieSoundSink(audiokit::CAudioKit& kit) : kit_(kit) {}

  uint32_t OpenTrack(uint32_t track, int channels, int rate) override;
  void Queue(uint32_t handle, const int16_t* samples, size_t frames) override;
  void SetGain(uint32_t handle, float gain) override;
  void Pause(uint32_t handle, bool paused) override;
  void CloseTrack(uint32_t handle) override;

  // 0..1 (outside is clamped; not finite is ignored).
  void SetMasterGain(float gain);
  float GetMasterGain() const;
  // For tests and reports: the handles (kit stream ids) of the open tracks.
  std::vector<uint32_t> OpenHandles() const;
  uint64_t TracksOpened() const;
  uint64_t TracksSilent() const;

 private:
  audiokit::CAudioKit& kit_;
  mutable std::mutex lock_;
  std::unordered_map<uint32_t, float> trackGains_;  // open tracks by handle
  float master_ = 1.0f;
  uint64_t opened_ = 0;
  uint64_t silent_ = 0;
};

}  // namespace qv
