#pragma once
// CVoiceEngine: voices as OpenAL sources on one output.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "kits/audio/media/VorbisDecoder.h"

namespace audiokit {

struct SVec3 {
  float x = 0, y = 0, z = 0;
};

using VoiceId = uint32_t;
using ClipId = uint32_t;
constexpr VoiceId kNoVoice = 0;
constexpr ClipId kNoClip = 0;

// Full gain within this share of a voice's radius.
constexpr float kReferenceFraction = 1.0f / 16.0f;

enum class EOutput { None, Device, Loopback };

struct SVoiceParams {
  bool looped = false;
  float gain = 1.0f;
  bool positional = false;       // false: plays at the listener, unpanned and unattenuated
  SVec3 position{};
  SVec3 front{0.0f, 0.0f, -1.0f};  // the emitter's facing (OpenAL's source direction)
  float radius = 0.0f;           // 0: no distance attenuation
  uint64_t startFrame = 0;       // where in the media to start (clamped to its length)
};

// Milliseconds on a steady clock; only differences between readings count.
using ClockMs = std::function<double()>;

class CVoiceEngine {
 public:
  CVoiceEngine();
  ~CVoiceEngine();
  CVoiceEngine(const CVoiceEngine&) = delete;
  CVoiceEngine& operator=(const CVoiceEngine&) = delete;

  // Opens the default output device; when it does not open, the engine runs without output.
  EOutput OpenDefault();
  // Opens the loopback device rendering stereo 16-bit at `rate` Hz; EOutput::None when the
  // loopback device or that format is unavailable.
  EOutput OpenLoopback(int rate);
  // Stops every voice, frees every clip and closes the output.
  void Close();
  EOutput Output() const { return output_; }
  // The clock of a device and of no output (null: the steady clock). Set it while no voice plays.
  void SetClock(ClockMs clock);
  // Makes the output's context current; false without output. Other OpenAL users of the kit
  // (its PCM streams) call it before their own OpenAL calls.
  bool MakeCurrent() const;

  // Uploads short media (interleaved, 1 or 2 channels, rate 8000..192000); kNoClip on bad
  // arguments or an OpenAL failure. ReleaseClip stops the voices playing it (without a report).
  ClipId LoadClip(const int16_t* samples, size_t frames, int channels, int rate);
  void ReleaseClip(ClipId clip);

  // Starts a voice; kNoVoice when the clip is unknown, the decoder is not open or no source is
  // free. The engine owns the decoder of a streamed voice.
  VoiceId Play(ClipId clip, const SVoiceParams& params);
  VoiceId PlayStream(std::unique_ptr<CVorbisDecoder> decoder, const SVoiceParams& params);

  // Unknown ids are ignored.
  void Stop(VoiceId voice, uint32_t fadeMs);
  void Pause(VoiceId voice);
  void Resume(VoiceId voice);
  void SetGain(VoiceId voice, float gain);
  void SetPosition(VoiceId voice, const SVec3& position, const SVec3& front);
  bool IsPlaying(VoiceId voice) const;
  // Where in its media the voice plays now, in frames from the media's start (a looped voice
  // wraps to 0; a one-shot that played out stays at the media's length until Update reports
  // it); 0 for unknown voices. Without output the position follows the clock.
  uint64_t PlayFrame(VoiceId voice) const;
  // The length of the voice's media in frames; 0 for unknown voices.
  uint64_t MediaFrames(VoiceId voice) const;
  size_t VoiceCount() const { return voices_.size(); }

  void SetListener(const SVec3& position, const SVec3& front, const SVec3& top);

  // Refills streams, advances fades and returns the voices that ended since the last call
  // (played out, stopped or failed); their ids are then forgotten.
  std::vector<VoiceId> Update();

  // Loopback output only: renders `frames` stereo frames into `out` (2 * frames samples).
  // False (out untouched) on any other output.
  bool Render(int16_t* out, size_t frames);

 private:
  struct SVoice;
  struct SClip {
    unsigned buffer = 0;
    uint64_t frames = 0;
    int rate = 0;
  };

  bool OpenContext(void* device, const int* attributes);
  double NowMs() const;
  // A voice without a source: its position on the clock, counted on through loops.
  uint64_t ClockFrame(const SVoice& voice, double nowMs) const;
  VoiceId Start(std::unique_ptr<SVoice> voice, const SVoiceParams& params);
  void ApplyPlacement(const SVoice& voice) const;
  void ApplyGain(const SVoice& voice, float fade) const;
  bool FeedStream(SVoice& voice);
  void DropVoice(SVoice& voice);

  EOutput output_ = EOutput::None;
  void* device_ = nullptr;
  void* context_ = nullptr;
  int loopbackRate_ = 0;
  uint64_t renderedFrames_ = 0;
  ClockMs clock_;
  std::unordered_map<ClipId, SClip> clips_;
  std::unordered_map<VoiceId, std::unique_ptr<SVoice>> voices_;
  std::vector<VoiceId> ended_;
  ClipId nextClip_ = 1;
  VoiceId nextVoice_ = 1;
  std::vector<int16_t> scratch_;
};

}  // namespace audiokit
