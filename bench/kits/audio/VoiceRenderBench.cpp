// Rendering many playing 3D voices on the loopback device: through CVoiceEngine (with its Update
// every 16 ms tick) against the same sources set up and rendered with plain OpenAL calls.
// Each iteration renders one second of audio; "cpu_per_audio_s" is the CPU seconds spent per
// second rendered and "x_realtime" its inverse.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <vector>

#include "kits/audio/voices/Voices.h"
#include "tools/sound/media/ToneWriter.h"

namespace {

constexpr int kRate = 48000;
// Integer division gives 774 frames, or 16.125 ms at 48 kHz.
constexpr size_t kTick = kRate / 62;  // about 16 ms
constexpr float kRadius = 60.0f;

// CPU time of the whole process, so work on helper threads counts and time spent asleep does not.
double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// One second of tone holds exactly 440 cycles, so it loops without a jump in the waveform.
std::vector<int16_t> Tone() {
  qvtools::SToneParams tone;
  tone.frequency = 440;
  tone.frames = kRate;
  tone.rate = kRate;
  return qvtools::SynthesiseTone(tone);
}

// Voices on a ring around the listener at varied distances inside their radius.
audiokit::SVec3 Place(int i) {
  // The step is close to the golden angle, about 137.5 degrees, which spreads neighbouring indices
  // around the listener. Distance cycles through 2 to 41 and height through -2 to 2: index 42 gets
  // distance 4 and height 0. All of them stay within kRadius, so no voice is out of range.
  const float angle = static_cast<float>(i) * 2.39996f;
  const float distance = 2.0f + static_cast<float>(i % 40);
  return {distance * std::cos(angle), static_cast<float>(i % 5) - 2.0f, distance * std::sin(angle)};
}

// The two counters are reciprocals: 0.02 CPU seconds for one second of audio reports 0.02 and 50.
void Report(benchmark::State& state, double cpu, double audioSeconds) {
  state.counters["cpu_per_audio_s"] = cpu / audioSeconds;
  state.counters["x_realtime"] = audioSeconds / cpu;
}

void BM_VoiceEngine(benchmark::State& state) {
  audiokit::CVoiceEngine engine;
  if (engine.OpenLoopback(kRate) != audiokit::EOutput::Loopback) {
    state.SkipWithError("no loopback device");
    return;
  }
  const auto pcm = Tone();
  const auto clip = engine.LoadClip(pcm.data(), pcm.size(), 1, kRate);
  for (int i = 0; i < state.range(0); ++i) {
    audiokit::SVoiceParams params;
    params.looped = true;
    params.positional = true;
    params.position = Place(i);
    params.radius = kRadius;
    // Staggers the voices by 97 frames so they don't play in phase. Voice 255 starts at frame
    // 24735, still inside the 48000-frame clip.
    params.startFrame = static_cast<uint64_t>(i) * 97;
    // A refused voice ends the run, since a figure for fewer voices than the argument names would
    // mislead.
    if (engine.Play(clip, params) == audiokit::kNoVoice) {
      state.SkipWithError("voice refused");
      return;
    }
  }
  // Interleaved stereo, two samples per frame.
  std::vector<int16_t> out(kTick * 2);
  double cpu = 0, audio = 0;
  for (auto _ : state) {
    const double start = CpuSeconds();
    for (size_t done = 0; done < kRate; done += kTick) {
      engine.Render(out.data(), kTick);
      // Update sits inside the timed section, so the engine's own upkeep is part of its cost.
      benchmark::DoNotOptimize(engine.Update());
    }
    cpu += CpuSeconds() - start;
    audio += static_cast<double>(kRate / kTick * kTick) / kRate;
  }
  Report(state, cpu, audio);
}

void BM_PlainOpenAL(benchmark::State& state) {
  // The loopback calls are an OpenAL extension, so they are looked up at run time and either
  // pointer may be null.
  auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  ALCdevice* device = open ? open(nullptr) : nullptr;
  if (!device || !render) {
    state.SkipWithError("no loopback device");
    return;
  }
  // Asks for 1024 mono sources to leave room for the 256-voice run, and turns HRTF off so its
  // filtering is not measured. The list ends with 0.
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                               ALC_FREQUENCY, kRate, ALC_HRTF_SOFT, ALC_FALSE, ALC_MONO_SOURCES, 1024, 0};
  ALCcontext* context = alcCreateContext(device, attributes);
  alcMakeContextCurrent(context);
  // Gain is full up to the reference distance, then falls linearly to zero at the maximum
  // distance.
  alDistanceModel(AL_LINEAR_DISTANCE_CLAMPED);
  const auto pcm = Tone();
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(), static_cast<ALsizei>(pcm.size() * 2), kRate);
  std::vector<ALuint> sources(static_cast<size_t>(state.range(0)));
  alGenSources(static_cast<ALsizei>(sources.size()), sources.data());
  for (size_t i = 0; i < sources.size(); ++i) {
    const auto p = Place(static_cast<int>(i));
    alSourcei(sources[i], AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(sources[i], AL_LOOPING, AL_TRUE);
    alSource3f(sources[i], AL_POSITION, p.x, p.y, p.z);
    alSourcef(sources[i], AL_MAX_DISTANCE, kRadius);
    alSourcef(sources[i], AL_REFERENCE_DISTANCE, kRadius * audiokit::kReferenceFraction);
    // The same 97-frame stagger as in BM_VoiceEngine, to keep the two loads alike.
    alSourcei(sources[i], AL_SAMPLE_OFFSET, static_cast<ALint>(i * 97));
    alSourcePlay(sources[i]);
  }
  // OpenAL holds the first error until it is read, so one check covers the set-up above. There is
  // no return here: the timed loop is skipped, but the clean-up below still runs.
  if (alGetError() != AL_NO_ERROR) state.SkipWithError("OpenAL refused the sources");
  std::vector<int16_t> out(kTick * 2);
  double cpu = 0, audio = 0;
  for (auto _ : state) {
    const double start = CpuSeconds();
    // Positions never change, so this path only mixes and has no per-tick upkeep.
    for (size_t done = 0; done < kRate; done += kTick) render(device, out.data(), static_cast<ALCsizei>(kTick));
    cpu += CpuSeconds() - start;
    audio += static_cast<double>(kRate / kTick * kTick) / kRate;
  }
  Report(state, cpu, audio);
  // Sources go before the buffer, because OpenAL refuses to delete a buffer still attached to a
  // source. The context is made non-current before it is destroyed, and the device closes last.
  alDeleteSources(static_cast<ALsizei>(sources.size()), sources.data());
  alDeleteBuffers(1, &buffer);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  alcCloseDevice(device);
}

BENCHMARK(BM_VoiceEngine)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainOpenAL)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
