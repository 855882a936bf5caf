/*
 * Runs voices from start to end, each either on an OpenAL source or, without output, on the
 * engine's clock. Play and PlayStream prepare a voice and pass it to Start, which gives it an id
 * and stores it; the other calls find it by that id. Stop only marks a voice. Update must be
 * called regularly: it advances fades, refills streams through FeedStream, and removes and reports
 * the voices that ended.
 */
#include <AL/al.h>

#include <algorithm>

#include "kits/audio/voices/VoiceRecord.h"

namespace audiokit {

VoiceId CVoiceEngine::Play(ClipId clip, const SVoiceParams& params) {
  const auto it = clips_.find(clip);
  if (it == clips_.end()) return kNoVoice;
  auto voice = std::make_unique<SVoice>();
  voice->clip = clip;
  voice->mediaFrames = it->second.frames;
  voice->rate = it->second.rate;
  if (MakeCurrent()) {
    alGetError();
    alGenSources(1, &voice->source);
    if (alGetError() != AL_NO_ERROR) return kNoVoice;
    alSourcei(voice->source, AL_BUFFER, static_cast<ALint>(it->second.buffer));
    alSourcei(voice->source, AL_LOOPING, params.looped ? AL_TRUE : AL_FALSE);
    // The last frame is the furthest valid offset: a clip of 1000 frames asked to start at 5000
    // starts at 999. LoadClip refuses empty clips, so the subtraction cannot wrap.
    const uint64_t start = std::min<uint64_t>(params.startFrame, it->second.frames - 1);
    if (start > 0) alSourcei(voice->source, AL_SAMPLE_OFFSET, static_cast<ALint>(start));
  }
  return Start(std::move(voice), params);
}

VoiceId CVoiceEngine::PlayStream(std::unique_ptr<CVorbisDecoder> decoder, const SVoiceParams& params) {
  if (!decoder || !decoder->IsOpen() || decoder->HasFailed()) return kNoVoice;
  const uint64_t start = std::min<uint64_t>(params.startFrame, decoder->Frames());
  // Done before any OpenAL object exists, so a failed seek leaves nothing to release.
  if (!decoder->SeekFrame(start)) return kNoVoice;
  auto voice = std::make_unique<SVoice>();
  voice->mediaFrames = decoder->Frames();
  voice->rate = decoder->SampleRate();
  voice->decoder = std::move(decoder);
  if (MakeCurrent()) {
    alGetError();
    alGenSources(1, &voice->source);
    if (alGetError() != AL_NO_ERROR) return kNoVoice;
    alGenBuffers(static_cast<ALsizei>(kStreamBuffers), voice->buffers.data());
    if (alGetError() != AL_NO_ERROR) {
      // The voice is not in voices_ yet, so DropVoice would never see this source.
      alDeleteSources(1, &voice->source);
      return kNoVoice;
    }
    // FeedStream reads params.looped, so the parameters must be in place before Start sets them
    // again.
    voice->params = params;
    // Filled before Start plays the source, which would otherwise stop at once for want of
    // buffers.
    FeedStream(*voice);
  }
  return Start(std::move(voice), params);
}

VoiceId CVoiceEngine::Start(std::unique_ptr<SVoice> voice, const SVoiceParams& params) {
  voice->id = nextVoice_++;
  if (nextVoice_ == kNoVoice) nextVoice_ = 1;
  voice->params = params;
  if (voice->source) {
    ApplyPlacement(*voice);
    ApplyGain(*voice, 1.0f);
    alSourcePlay(voice->source);
  } else {
    // Together these two values anchor the voice: this frame was playing at this time. ClockFrame
    // counts on from them.
    voice->clockStartMs = NowMs();
    voice->clockStartFrame = std::min(params.startFrame, voice->mediaFrames);
  }
  const VoiceId id = voice->id;
  voices_[id] = std::move(voice);
  return id;
}

void CVoiceEngine::ApplyPlacement(const SVoice& voice) const {
  const ALuint s = voice.source;
  const SVoiceParams& p = voice.params;
  if (!p.positional) {
    alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(s, AL_POSITION, 0, 0, 0);
    // A zero direction makes the source sound equally in all directions.
    alSource3f(s, AL_DIRECTION, 0, 0, 0);
    alSourcef(s, AL_ROLLOFF_FACTOR, 0);
    return;
  }
  alSourcei(s, AL_SOURCE_RELATIVE, AL_FALSE);
  alSource3f(s, AL_POSITION, p.position.x, p.position.y, p.position.z);
  alSource3f(s, AL_DIRECTION, p.front.x, p.front.y, p.front.z);
  if (p.radius > 0) {
    alSourcef(s, AL_MAX_DISTANCE, p.radius);
    // A radius of 32 gives full gain up to distance 2, half at 17 and silence from 32 on, before
    // the voice's own gain.
    alSourcef(s, AL_REFERENCE_DISTANCE, p.radius * kReferenceFraction);
    alSourcef(s, AL_ROLLOFF_FACTOR, 1);
  } else {
    alSourcef(s, AL_ROLLOFF_FACTOR, 0);
  }
}

void CVoiceEngine::ApplyGain(const SVoice& voice, float fade) const {
  alSourcef(voice.source, AL_GAIN, std::max(0.0f, voice.params.gain * fade));
}

// Takes back played buffers, refills them from the decoder and returns whether anything is queued,
// which Update uses to restart a source that ran dry. A buffer taken back goes unfilled only once
// streamDone is set.
bool CVoiceEngine::FeedStream(SVoice& voice) {
  const ALuint s = voice.source;
  ALint processed = 0;
  ALint queued = 0;
  alGetSourcei(s, AL_BUFFERS_PROCESSED, &processed);
  alGetSourcei(s, AL_BUFFERS_QUEUED, &queued);
  std::vector<ALuint> free;
  // The queued count includes processed buffers, so both are 0 only before the first fill or after
  // a finished stream has drained. In the latter case streamDone ends the loop below at once.
  if (queued == 0 && processed == 0) {
    free.assign(voice.buffers.begin(), voice.buffers.end());  // first fill
  } else {
    free.resize(static_cast<size_t>(processed));
    if (processed > 0) alSourceUnqueueBuffers(s, processed, free.data());
    for (ALint i = 0; i < processed && !voice.queuedFrames.empty(); ++i) {
      // The source's offset drops by these frames once the buffers are unqueued; adding them here
      // keeps PlayFrame continuous.
      voice.playedFrames += voice.queuedFrames.front();
      voice.queuedFrames.pop_front();
    }
  }
  CVorbisDecoder& decoder = *voice.decoder;
  const auto channels = static_cast<size_t>(decoder.Channels());
  scratch_.resize(kStreamBufferFrames * channels);
  // Media whose pages claim a length but whose packets decode to nothing would start over
  // forever: a pass from the start that gives no frame ends the stream.
  bool rewound = false;
  for (ALuint buffer : free) {
    if (voice.streamDone) break;
    size_t frames = 0;
    // One buffer may span the loop point: if the media ends after 300 frames, a looped voice seeks
    // to 0 and fills the rest from the start, so no gap is heard.
    while (frames < kStreamBufferFrames) {
      const size_t got = decoder.Decode(scratch_.data() + frames * channels, kStreamBufferFrames - frames);
      if (got > 0) {
        frames += got;
        rewound = false;
        continue;
      }
      // End of media (or damage): a looped voice with something to play starts over.
      if (decoder.HasFailed() || !voice.params.looped || decoder.Frames() == 0 || rewound ||
          !decoder.SeekFrame(0)) {
        // Stays set, so later calls only take buffers back. Frames already decoded into this
        // buffer are still queued below, and the voice ends when the source has played them.
        voice.streamDone = true;
        break;
      }
      rewound = true;
    }
    if (frames == 0) break;
    alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, scratch_.data(),
                 static_cast<ALsizei>(frames * channels * 2), decoder.SampleRate());
    alSourceQueueBuffers(s, 1, &buffer);
    voice.queuedFrames.push_back(frames);
  }
  // Counted again, since buffers were removed and added above.
  alGetSourcei(s, AL_BUFFERS_QUEUED, &queued);
  return queued > 0;
}

// Releases the OpenAL objects and zeroes the source, so a second call does nothing. Only a
// streamed voice owns its buffers; the buffer of a clip voice belongs to the clip and may serve
// other voices.
void CVoiceEngine::DropVoice(SVoice& voice) {
  if (!voice.source) return;
  alSourceStop(voice.source);
  alSourcei(voice.source, AL_BUFFER, 0);
  alDeleteSources(1, &voice.source);
  if (voice.decoder) alDeleteBuffers(static_cast<ALsizei>(kStreamBuffers), voice.buffers.data());
  voice.source = 0;
}

void CVoiceEngine::Stop(VoiceId id, uint32_t fadeMs) {
  const auto it = voices_.find(id);
  if (it == voices_.end()) return;
  SVoice& voice = *it->second;
  if (fadeMs == 0 || voice.paused) {
    // A zero fade makes the next Update end the voice, even when a longer fade is already running.
    // A paused voice takes this path too, as its fade could not be heard.
    voice.fading = true;
    voice.fadeMs = 0;
    voice.fadeStartMs = NowMs();
    return;
  }
  if (voice.fading) return;  // an earlier fade already runs
  voice.fading = true;
  voice.fadeMs = fadeMs;
  voice.fadeStartMs = NowMs();
}

void CVoiceEngine::Pause(VoiceId id) {
  const auto it = voices_.find(id);
  if (it == voices_.end() || it->second->paused) return;
  SVoice& voice = *it->second;
  // Must come before paused is set, because ClockFrame answers a paused voice with
  // clockStartFrame, the very value being frozen here.
  if (!voice.source) voice.clockStartFrame = ClockFrame(voice, NowMs());
  voice.paused = true;
  if (voice.source && MakeCurrent()) alSourcePause(voice.source);
}

void CVoiceEngine::Resume(VoiceId id) {
  const auto it = voices_.find(id);
  if (it == voices_.end() || !it->second->paused) return;
  SVoice& voice = *it->second;
  voice.paused = false;
  // Moves the anchor to now, so the time spent paused does not count as played.
  if (!voice.source) voice.clockStartMs = NowMs();
  if (voice.source && MakeCurrent()) alSourcePlay(voice.source);
}

void CVoiceEngine::SetGain(VoiceId id, float gain) {
  const auto it = voices_.find(id);
  if (it == voices_.end()) return;
  it->second->params.gain = gain;
  // During a fade the new gain is only stored; the next Update multiplies it by the fade. Applying
  // it here would make the sound jump back to full level.
  if (it->second->source && !it->second->fading && MakeCurrent()) ApplyGain(*it->second, 1.0f);
}

void CVoiceEngine::SetPosition(VoiceId id, const SVec3& position, const SVec3& front) {
  const auto it = voices_.find(id);
  if (it == voices_.end()) return;
  it->second->params.position = position;
  it->second->params.front = front;
  if (it->second->source && MakeCurrent()) ApplyPlacement(*it->second);
}

bool CVoiceEngine::IsPlaying(VoiceId id) const { return voices_.count(id) != 0; }

uint64_t CVoiceEngine::ClockFrame(const SVoice& voice, double nowMs) const {
  // A reading at or before the anchor would give a zero or negative span, and a negative one
  // cannot be converted to an unsigned frame count.
  if (voice.paused || nowMs <= voice.clockStartMs) return voice.clockStartFrame;
  // From frame 1000 at 48000 Hz, 250 ms later gives 1000 + 12000 = 13000.
  return voice.clockStartFrame + static_cast<uint64_t>((nowMs - voice.clockStartMs) * voice.rate / 1000.0);
}

uint64_t CVoiceEngine::MediaFrames(VoiceId id) const {
  const auto it = voices_.find(id);
  return it == voices_.end() ? 0 : it->second->mediaFrames;
}

uint64_t CVoiceEngine::PlayFrame(VoiceId id) const {
  const auto it = voices_.find(id);
  // An empty medium would make the modulo below divide by zero.
  if (it == voices_.end() || it->second->mediaFrames == 0) return 0;
  const SVoice& voice = *it->second;
  if (!voice.source) {
    const uint64_t frame = ClockFrame(voice, NowMs());
    // With 1000 frames of media and the clock at 2500, a looped voice is at 500 and a one-shot at
    // 1000.
    return voice.params.looped ? frame % voice.mediaFrames : std::min(frame, voice.mediaFrames);
  }
  if (!MakeCurrent()) return 0;
  ALint offset = 0;
  alGetSourcei(voice.source, AL_SAMPLE_OFFSET, &offset);
  // A source that stopped (played out since the last Update, on a device that mixes on its own
  // thread) answers offset 0: it is at its end, not back at the start.
  ALint state = AL_PLAYING;
  alGetSourcei(voice.source, AL_SOURCE_STATE, &state);
  const bool stopped = state == AL_STOPPED;
  if (!voice.decoder) {
    if (stopped && !voice.params.looped) return voice.mediaFrames;
    return static_cast<uint64_t>(std::max<ALint>(offset, 0));
  }
  // A streamed voice's offset counts within its queued buffers: add what already played. A
  // stopped stream has played every buffer it had queued.
  uint64_t inQueue = static_cast<uint64_t>(std::max<ALint>(offset, 0));
  if (stopped) {
    inQueue = 0;
    for (size_t frames : voice.queuedFrames) inQueue += frames;
  }
  // Example: start 500, 8192 frames played and 2000 into the queue make 10692. In media of 10000
  // frames that is 692 for a looped voice and 10000 for a one-shot.
  const uint64_t played = std::min(voice.params.startFrame, voice.mediaFrames) + voice.playedFrames + inQueue;
  return voice.params.looped ? played % voice.mediaFrames : std::min(played, voice.mediaFrames);
}

// Handles each voice in this order: the fade, then the natural end, by clock or by source state.
// Removal happens in one place at the bottom, so a voice that ended for either reason is released
// and reported the same way.
std::vector<VoiceId> CVoiceEngine::Update() {
  const bool live = MakeCurrent();
  const double now = NowMs();
  for (auto it = voices_.begin(); it != voices_.end();) {
    SVoice& voice = *it->second;
    bool ended = false;
    if (voice.fading) {
      // A fade of 200 ms is at t = 0.25 after 50 ms, so the gain is scaled by 0.75. The zero case
      // avoids a division by zero and ends the voice now.
      const double t = voice.fadeMs > 0 ? (now - voice.fadeStartMs) / voice.fadeMs : 1.0;
      if (t >= 1.0) ended = true;
      else if (voice.source) ApplyGain(voice, static_cast<float>(1.0 - t));
    }
    if (!ended && !voice.source) {
      // No output: the voice plays on the clock. A one-shot ends once its length has passed; a
      // loop of nothing ends as a looped stream that decodes to nothing does.
      ended = !voice.paused && (voice.mediaFrames == 0 ||
                                (!voice.params.looped && ClockFrame(voice, now) >= voice.mediaFrames));
    } else if (!ended && live && !voice.paused) {
      ALint state = AL_STOPPED;
      if (voice.decoder) {
        // Must precede the state query, so that a restart has fresh buffers to play.
        const bool queued = FeedStream(voice);
        alGetSourcei(voice.source, AL_SOURCE_STATE, &state);
        // A source that ran dry before the refill stops; it starts again on the new buffers.
        if (state == AL_STOPPED && queued) {
          alSourcePlay(voice.source);
          // Without this the voice just restarted would be taken as ended below.
          state = AL_PLAYING;
        }
      } else {
        alGetSourcei(voice.source, AL_SOURCE_STATE, &state);
      }
      // A stream gets here only with nothing left to queue, a clip once it has played out.
      ended = state == AL_STOPPED;
    }
    if (ended) {
      DropVoice(voice);
      // The id is read before the erase, which destroys the voice it belongs to.
      ended_.push_back(voice.id);
      it = voices_.erase(it);
    } else {
      ++it;
    }
  }
  std::vector<VoiceId> out;
  // The swap leaves ended_ empty, so an ended voice is reported once.
  out.swap(ended_);
  return out;
}

}  // namespace audiokit
