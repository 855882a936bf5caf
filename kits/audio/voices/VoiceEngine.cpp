/*
 * Opens and closes the single output, keeps the uploaded clips and supplies the clock that voices
 * and fades run on. Both openers first call Close, then hand their device to OpenContext, so a new
 * output starts with no voices or clips. A clip without output still records its length and rate,
 * which is enough for a voice to run on the clock. On loopback, Render both produces the samples
 * and advances the time.
 */
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <climits>

#include "kits/audio/voices/VoiceRecord.h"

namespace audiokit {
namespace {

// The engine holds its handles as void*, which keeps OpenAL types out of its header.
ALCdevice* Device(void* p) { return static_cast<ALCdevice*>(p); }
ALCcontext* Context(void* p) { return static_cast<ALCcontext*>(p); }

struct SLoopbackApi {
  LPALCLOOPBACKOPENDEVICESOFT open = nullptr;
  LPALCISRENDERFORMATSUPPORTEDSOFT supported = nullptr;
  LPALCRENDERSAMPLESSOFT render = nullptr;
};

// Pointers that cannot be obtained stay null, and callers test them before use.
SLoopbackApi LoopbackApi() {
  SLoopbackApi api;
  if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") != ALC_TRUE) return api;
  api.open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
      alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  api.supported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
      alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
  api.render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
      alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  return api;
}

// OpenAL Soft gives 256 sources unless asked; enough mono sources for every 3D voice we play.
constexpr ALCint kMonoSources = 1024;
constexpr ALCint kStereoSources = 64;

}  // namespace

// Defined here because voices_ owns SVoice objects, a type the header only declares.
CVoiceEngine::CVoiceEngine() = default;

CVoiceEngine::~CVoiceEngine() { Close(); }

// Takes over the device only on success. On failure the members are untouched and the caller must
// close the device itself.
bool CVoiceEngine::OpenContext(void* device, const int* attributes) {
  ALCcontext* context = alcCreateContext(Device(device), attributes);
  if (!context) return false;
  if (alcMakeContextCurrent(context) != ALC_TRUE) {
    alcDestroyContext(context);
    return false;
  }
  // The distance model belongs to the context, so it is set for each new one. ApplyPlacement
  // relies on it for its radius.
  alDistanceModel(AL_LINEAR_DISTANCE_CLAMPED);
  device_ = device;
  context_ = context;
  renderedFrames_ = 0;
  return true;
}

EOutput CVoiceEngine::OpenDefault() {
  Close();
  ALCdevice* device = alcOpenDevice(nullptr);
  // Close has set output_ to None, so this and the other early returns report no output.
  if (!device) return output_;
  const ALCint attributes[] = {ALC_MONO_SOURCES, kMonoSources, ALC_STEREO_SOURCES, kStereoSources, 0};
  if (!OpenContext(device, attributes)) {
    alcCloseDevice(device);
    return output_;
  }
  output_ = EOutput::Device;
  return output_;
}

EOutput CVoiceEngine::OpenLoopback(int rate) {
  Close();
  const SLoopbackApi api = LoopbackApi();
  if (!api.open || !api.supported || !api.render || rate < kMinRate || rate > kMaxRate) return output_;
  ALCdevice* device = api.open(nullptr);
  if (!device) return output_;
  // The format is checked before a context is created with it.
  if (api.supported(device, rate, ALC_STEREO_SOFT, ALC_SHORT_SOFT) != ALC_TRUE) {
    alcCloseDevice(device);
    return output_;
  }
  // Plain stereo panning: head-related filtering would colour what tests measure.
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT,
                               ALC_FORMAT_TYPE_SOFT,     ALC_SHORT_SOFT,
                               ALC_FREQUENCY,            rate,
                               ALC_HRTF_SOFT,            ALC_FALSE,
                               ALC_MONO_SOURCES,         kMonoSources,
                               ALC_STEREO_SOURCES,       kStereoSources,
                               0};
  if (!OpenContext(device, attributes)) {
    alcCloseDevice(device);
    return output_;
  }
  loopbackRate_ = rate;
  output_ = EOutput::Loopback;
  return output_;
}

// The order matters: voices go first because a buffer attached to a source cannot be deleted, then
// clips while the context still exists, then the context, then its device. Voices dropped here are
// not reported by Update, as ended_ is emptied too.
void CVoiceEngine::Close() {
  MakeCurrent();
  for (auto& [id, voice] : voices_) DropVoice(*voice);
  voices_.clear();
  ended_.clear();
  for (auto& [id, clip] : clips_)
    if (clip.buffer) alDeleteBuffers(1, &clip.buffer);
  clips_.clear();
  if (context_) {
    // A context must not be current when it is destroyed.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(Context(context_));
    context_ = nullptr;
  }
  if (device_) {
    alcCloseDevice(Device(device_));
    device_ = nullptr;
  }
  output_ = EOutput::None;
  loopbackRate_ = 0;
}

bool CVoiceEngine::MakeCurrent() const {
  if (!context_) return false;
  if (alcGetCurrentContext() != Context(context_)) alcMakeContextCurrent(Context(context_));
  return true;
}

void CVoiceEngine::SetClock(ClockMs clock) { clock_ = std::move(clock); }

double CVoiceEngine::NowMs() const {
  // Loopback time is the sound rendered so far: 22050 frames at 44100 Hz are 500 ms. Fades thus
  // follow the rendered samples, however fast the caller renders.
  if (output_ == EOutput::Loopback)
    return static_cast<double>(renderedFrames_) * 1000.0 / loopbackRate_;
  if (clock_) return clock_();
  const auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration<double, std::milli>(sinceEpoch).count();
}

ClipId CVoiceEngine::LoadClip(const int16_t* samples, size_t frames, int channels, int rate) {
  // The frame limit keeps the byte size within the int that alBufferData takes: stereo uses 4
  // bytes a frame, so at most 536870911 frames.
  if (!samples || frames == 0 || channels < 1 || channels > kMaxChannels || rate < kMinRate ||
      rate > kMaxRate || frames > static_cast<size_t>(INT_MAX) / (2 * channels))
    return kNoClip;
  SClip clip;
  clip.frames = frames;
  clip.rate = rate;
  if (MakeCurrent()) {
    alGetError();
    alGenBuffers(1, &clip.buffer);
    if (alGetError() != AL_NO_ERROR) return kNoClip;
    alBufferData(clip.buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, samples,
                 static_cast<ALsizei>(frames * channels * 2), rate);
    if (alGetError() != AL_NO_ERROR) {
      // The clip is not yet in clips_, so Close would not find this buffer.
      alDeleteBuffers(1, &clip.buffer);
      return kNoClip;
    }
  }
  const ClipId id = nextClip_++;
  // When the counter wraps to 0 it moves on to 1, because 0 means no clip.
  if (nextClip_ == kNoClip) nextClip_ = 1;
  clips_[id] = clip;
  return id;
}

void CVoiceEngine::ReleaseClip(ClipId clip) {
  const auto it = clips_.find(clip);
  if (it == clips_.end()) return;
  MakeCurrent();
  // Every voice on the clip must let go of the buffer before it can be deleted below.
  for (auto v = voices_.begin(); v != voices_.end();) {
    if (v->second->clip == clip) {
      DropVoice(*v->second);
      v = voices_.erase(v);
    } else {
      ++v;
    }
  }
  if (it->second.buffer) alDeleteBuffers(1, &it->second.buffer);
  clips_.erase(it);
}

void CVoiceEngine::SetListener(const SVec3& position, const SVec3& front, const SVec3& top) {
  if (!MakeCurrent()) return;
  alListener3f(AL_POSITION, position.x, position.y, position.z);
  const ALfloat orientation[6] = {front.x, front.y, front.z, top.x, top.y, top.z};
  alListenerfv(AL_ORIENTATION, orientation);
}

bool CVoiceEngine::Render(int16_t* out, size_t frames) {
  if (output_ != EOutput::Loopback || !out) return false;
  static const SLoopbackApi api = LoopbackApi();
  if (!api.render) return false;
  MakeCurrent();
  size_t done = 0;
  while (done < frames) {
    // Chunks keep the count within ALCsizei: 2500000 frames are rendered as 1048576, 1048576 and
    // 402848.
    const size_t n = std::min<size_t>(frames - done, 1u << 20);
    api.render(Device(device_), out + done * 2, static_cast<ALCsizei>(n));
    done += n;
  }
  // Advanced after rendering, so the next Update sees the time at the end of this block.
  renderedFrames_ += frames;
  return true;
}

}  // namespace audiokit
