// The kit's PCM streams: each call takes the kit's lock, so a stream is never fed by its caller
// while the tick feeds its source.
#include "kits/audio/KitState.h"

namespace audiokit {

// Keeps PCM streams in a map by id, so a caller holds only a number and a stale one finds nothing.
// Opening, changing gain, pausing and closing make the engine's context current first, because
// OpenAL calls act on the current context; queueing samples and reading statistics do not. The kit
// owns each stream from a successful open until its entry is erased.
PcmStreamId CAudioKit::OpenPcmStream(int channels, int rate) {
  std::lock_guard guard(state_->lock);
  SState& s = *state_;
  if (!s.initialised || !CPcmStream::ValidFormat(channels, rate)) return kNoPcmStream;
  // Having no output does not fail the open; the stream is told and must do without a source.
  const bool output = s.engine.MakeCurrent();
  auto stream = std::make_unique<CPcmStream>(channels, rate, output);
  if (!stream->Valid()) return kNoPcmStream;
  const PcmStreamId id = s.nextPcmStream++;
  // After id 0xFFFFFFFF the counter wraps to 0, which means no stream, so it moves on to 1.
  if (s.nextPcmStream == kNoPcmStream) s.nextPcmStream = 1;
  s.pcmStreams[id] = std::move(stream);
  return id;
}

void CAudioKit::QueuePcm(PcmStreamId stream, const int16_t* samples, size_t frames) {
  std::lock_guard guard(state_->lock);
  const auto it = state_->pcmStreams.find(stream);
  if (it != state_->pcmStreams.end()) it->second->Queue(samples, frames);
}

void CAudioKit::SetPcmGain(PcmStreamId stream, float gain) {
  std::lock_guard guard(state_->lock);
  const auto it = state_->pcmStreams.find(stream);
  if (it == state_->pcmStreams.end()) return;
  state_->engine.MakeCurrent();
  it->second->SetGain(gain);
}

void CAudioKit::PausePcm(PcmStreamId stream, bool paused) {
  std::lock_guard guard(state_->lock);
  const auto it = state_->pcmStreams.find(stream);
  if (it == state_->pcmStreams.end()) return;
  state_->engine.MakeCurrent();
  it->second->SetPaused(paused);
}

void CAudioKit::ClosePcm(PcmStreamId stream) {
  std::lock_guard guard(state_->lock);
  const auto it = state_->pcmStreams.find(stream);
  if (it == state_->pcmStreams.end()) return;
  state_->engine.MakeCurrent();
  // Erasing destroys the stream, hence the context switch before it.
  state_->pcmStreams.erase(it);
}

bool CAudioKit::GetPcmStats(PcmStreamId stream, SPcmStreamStats& stats) const {
  std::lock_guard guard(state_->lock);
  const auto it = state_->pcmStreams.find(stream);
  if (it == state_->pcmStreams.end()) return false;
  stats = it->second->Stats();
  return true;
}

size_t CAudioKit::PcmStreamCount() const {
  std::lock_guard guard(state_->lock);
  return state_->pcmStreams.size();
}

}  // namespace audiokit
