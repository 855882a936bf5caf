/*
 * Turns each movie track into a PCM stream of the audio kit, whose volume is the track's own gain
 * times the master gain. OpenTrack records a stream at gain 1, SetGain and SetMasterGain each
 * change one factor and send the product again, and CloseTrack drops the record. Queue and Pause
 * touch no shared state, so they call the kit without the sink's lock.
 */
#include "engine/sound/movie/MovieSoundSink.h"

#include <algorithm>
#include <cmath>

#include "kits/audio/AudioKit.h"

namespace qv {

uint32_t CMovieSoundSink::OpenTrack(uint32_t /*track*/, int channels, int rate) {
  std::lock_guard<std::mutex> guard(lock_);
  const audiokit::PcmStreamId stream = kit_.OpenPcmStream(channels, rate);
  if (stream == audiokit::kNoPcmStream) {
    ++silent_;
    return 0;
  }
  ++opened_;
  trackGains_[stream] = 1.0f;
  kit_.SetPcmGain(stream, master_);
  return stream;
}

void CMovieSoundSink::Queue(uint32_t handle, const int16_t* samples, size_t frames) {
  kit_.QueuePcm(handle, samples, frames);
}

void CMovieSoundSink::SetGain(uint32_t handle, float gain) {
  // std::clamp hands a NaN back unchanged, so it must be stopped before it is stored.
  if (!std::isfinite(gain)) return;
  std::lock_guard<std::mutex> guard(lock_);
  const auto it = trackGains_.find(handle);
  if (it == trackGains_.end()) return;
  it->second = std::clamp(gain, 0.0f, 1.0f);
  // A track at 0.5 under a master of 0.5 plays at 0.25.
  kit_.SetPcmGain(handle, it->second * master_);
}

void CMovieSoundSink::Pause(uint32_t handle, bool paused) { kit_.PausePcm(handle, paused); }

void CMovieSoundSink::CloseTrack(uint32_t handle) {
  std::lock_guard<std::mutex> guard(lock_);
  trackGains_.erase(handle);
  kit_.ClosePcm(handle);
}

void CMovieSoundSink::SetMasterGain(float gain) {
  if (!std::isfinite(gain)) return;
  std::lock_guard<std::mutex> guard(lock_);
  master_ = std::clamp(gain, 0.0f, 1.0f);
  // The stored track gains stay untouched, so a master that goes to 0 and back to 1 restores each
  // track's level.
  for (const auto& [handle, trackGain] : trackGains_) kit_.SetPcmGain(handle, trackGain * master_);
}

float CMovieSoundSink::GetMasterGain() const {
  std::lock_guard<std::mutex> guard(lock_);
  return master_;
}

std::vector<uint32_t> CMovieSoundSink::OpenHandles() const {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<uint32_t> handles;
  for (const auto& [handle, gain] : trackGains_) handles.push_back(handle);
  return handles;
}

uint64_t CMovieSoundSink::TracksOpened() const {
  std::lock_guard<std::mutex> guard(lock_);
  return opened_;
}

uint64_t CMovieSoundSink::TracksSilent() const {
  std::lock_guard<std::mutex> guard(lock_);
  return silent_;
}

}  // namespace qv
