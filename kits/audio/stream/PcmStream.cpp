/*
 * Moves PCM from caller blocks to an OpenAL source in two steps. Queue only touches memory: it
 * appends samples to a bounded pending queue, making room through DropOldest. Feed does the OpenAL
 * side: it takes back played buffers, fills free ones from the pending samples and starts the
 * source if it stands still. Sound is therefore heard only while Feed is called regularly. Sizes
 * and counters are in frames, while pending_ holds single samples, hence the conversions by
 * channels_.
 */
#include "kits/audio/stream/PcmStream.h"

#include <AL/al.h>

#include <algorithm>
#include <cmath>

namespace audiokit {

bool CPcmStream::ValidFormat(int channels, int rate) {
  return (channels == 1 || channels == 2) && rate >= kPcmMinRate && rate <= kPcmMaxRate;
}

CPcmStream::CPcmStream(int channels, int rate, bool output) {
  if (!ValidFormat(channels, rate)) return;
  channels_ = channels;
  rate_ = rate;
  // At 44100 Hz this gives 2205 frames per buffer and 44100 pending frames. Multiplying first
  // keeps the integer division from losing the fraction early.
  bufferFrames_ = static_cast<size_t>(rate) * kPcmBufferMs / 1000;
  pendingCapacity_ = static_cast<size_t>(rate) * kPcmPendingMs / 1000;
  if (output) {
    // Clears any older error, so the check below speaks for alGenSources alone.
    alGetError();
    alGenSources(1, &source_);
    if (alGetError() != AL_NO_ERROR) {
      source_ = 0;
      return;
    }
    buffers_.resize(kPcmBuffers);
    alGenBuffers(static_cast<ALsizei>(kPcmBuffers), buffers_.data());
    if (alGetError() != AL_NO_ERROR) {
      // The destructor returns early when source_ is 0, so the source must be deleted here. valid_
      // stays false.
      alDeleteSources(1, &source_);
      source_ = 0;
      buffers_.clear();
      return;
    }
    // From here on a buffer is either in free_ or queued on the source, with one onSourceFrames_
    // entry per queued buffer.
    free_ = buffers_;
    // At the listener, as the kit's voices that are not positional.
    alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source_, AL_POSITION, 0, 0, 0);
    alSource3f(source_, AL_DIRECTION, 0, 0, 0);
    alSourcef(source_, AL_ROLLOFF_FACTOR, 0);
    alSourcei(source_, AL_LOOPING, AL_FALSE);
    alSourcef(source_, AL_GAIN, gain_);
  }
  valid_ = true;
}

CPcmStream::~CPcmStream() {
  if (!source_) return;
  alSourceStop(source_);
  // OpenAL refuses to delete a buffer that is still attached to a source, so this must precede
  // alDeleteBuffers.
  alSourcei(source_, AL_BUFFER, 0);  // detaches every queued buffer
  alDeleteSources(1, &source_);
  alDeleteBuffers(static_cast<ALsizei>(buffers_.size()), buffers_.data());
}

void CPcmStream::DropOldest(size_t frames) {
  const size_t samples = std::min(frames * static_cast<size_t>(channels_), pending_.size());
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(samples));
  stats_.dropped += samples / static_cast<size_t>(channels_);
}

void CPcmStream::Queue(const int16_t* samples, size_t frames) {
  if (!valid_ || !samples || frames == 0) return;
  stats_.queued += frames;
  if (!source_) {
    stats_.dropped += frames;
    return;
  }
  // Only the newest pendingCapacity_ frames of a block can stay: skip the rest unread.
  if (frames > pendingCapacity_) {
    // With a capacity of 48000 frames, a block of 60000 skips its first 12000, which is 24000
    // samples in stereo.
    const size_t skipped = frames - pendingCapacity_;
    stats_.dropped += skipped;
    samples += skipped * static_cast<size_t>(channels_);
    frames = pendingCapacity_;
  }
  const size_t pendingFrames = pending_.size() / static_cast<size_t>(channels_);
  // With 40000 frames pending, 10000 new ones and a capacity of 48000, the oldest 2000 go.
  if (pendingFrames + frames > pendingCapacity_) DropOldest(pendingFrames + frames - pendingCapacity_);
  pending_.insert(pending_.end(), samples, samples + frames * static_cast<size_t>(channels_));
}

void CPcmStream::Feed() {
  if (!source_) return;
  ALint processed = 0;
  alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
  for (ALint i = 0; i < processed && !onSourceFrames_.empty(); ++i) {
    ALuint buffer = 0;
    // OpenAL hands buffers back oldest first, so the front of onSourceFrames_ is the length of
    // this one.
    alSourceUnqueueBuffers(source_, 1, &buffer);
    free_.push_back(buffer);
    stats_.played += onSourceFrames_.front();
    onSourceFrames_.pop_front();
  }
  const auto channels = static_cast<size_t>(channels_);
  while (!free_.empty() && !pending_.empty()) {
    const size_t frames = std::min(bufferFrames_, pending_.size() / channels);
    if (frames == 0) break;
    // A deque is not contiguous, while alBufferData needs one block, hence the copy.
    scratch_.assign(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(frames * channels));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(frames * channels));
    const ALuint buffer = free_.back();
    free_.pop_back();
    alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, scratch_.data(),
                 static_cast<ALsizei>(frames * channels * sizeof(int16_t)), rate_);
    alSourceQueueBuffers(source_, 1, &buffer);
    onSourceFrames_.push_back(frames);
  }
  if (paused_ || onSourceFrames_.empty()) return;
  // A new source, or one that ran dry before this refill, stands still until played again.
  ALint state = AL_STOPPED;
  alGetSourcei(source_, AL_SOURCE_STATE, &state);
  // Playing a source that already plays would restart it from its first queued buffer, so the
  // state is checked first.
  if (state != AL_PLAYING) alSourcePlay(source_);
}

void CPcmStream::SetGain(float gain) {
  if (!valid_ || !std::isfinite(gain)) return;
  gain_ = std::max(0.0f, gain);
  if (source_) alSourcef(source_, AL_GAIN, gain_);
}

void CPcmStream::SetPaused(bool paused) {
  if (!valid_ || paused == paused_) return;
  paused_ = paused;
  if (!source_) return;
  if (paused) {
    alSourcePause(source_);
  } else if (!onSourceFrames_.empty()) {
    // With nothing queued there is nothing to start; the next Feed that queues a buffer does it.
    alSourcePlay(source_);
  }
}

SPcmStreamStats CPcmStream::Stats() const {
  SPcmStreamStats stats = stats_;
  // channels_ is 0 after a refused format, which would divide by zero.
  if (channels_ > 0) stats.pending = pending_.size() / static_cast<size_t>(channels_);
  for (size_t frames : onSourceFrames_) stats.onSource += frames;
  return stats;
}

}  // namespace audiokit
