// The process-wide sound settings and the decoding of sound tracks into the sink.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

#include "kits/video/DecoderState.h"

namespace videokit {
namespace {

// Holds the process-wide sink, track selection and clock, and turns a movie's audio streams into
// 16-bit samples for the sink. OpenSoundTracks sets up a codec, a resampler and a sink handle for
// each selected stream it can open. DecodeSoundPacket then sends packets through codec and
// resampler and queues the result under that handle. The sink is an atomic pointer, while the
// selection and the clock share one lock. CloseSoundTracks releases what opening acquired.
constexpr int kMinSoundRate = 8000;
constexpr int kMaxSoundRate = 192000;

std::atomic<ISoundSink*> g_sink{nullptr};
std::mutex g_settingsLock;
std::vector<uint32_t> g_tracks;  // under g_settingsLock
std::function<double()> g_clock;  // under g_settingsLock

// The FFmpeg free calls null the pointers they are given, so a partly built track can be passed
// too. The sink handle is left to the caller.
void FreeTrack(SoundTrack& track) {
  swr_free(&track.resampler);
  av_channel_layout_uninit(&track.fromLayout);
  avcodec_free_context(&track.codec);
}

// A resampler from (layout, format, rate) to the track's output; false when none can be made.
bool MakeResampler(SoundTrack& track, const AVChannelLayout& layout, int format, int rate) {
  // The old state goes first, so a failure below leaves a null resampler and FitResampler tries
  // again at the next frame.
  swr_free(&track.resampler);
  av_channel_layout_uninit(&track.fromLayout);
  track.fromFormat = -1;
  track.fromRate = 0;
  if (rate < kMinSoundRate || rate > kMaxSoundRate || layout.nb_channels <= 0) return false;
  if (av_channel_layout_copy(&track.fromLayout, &layout) < 0) return false;
  AVChannelLayout out;
  av_channel_layout_default(&out, track.channels);
  const bool made = swr_alloc_set_opts2(&track.resampler, &out, AV_SAMPLE_FMT_S16, track.rate, &track.fromLayout,
                                        static_cast<AVSampleFormat>(format), rate, 0, nullptr) >= 0 &&
                    swr_init(track.resampler) >= 0;
  av_channel_layout_uninit(&out);
  if (!made) {
    swr_free(&track.resampler);
    av_channel_layout_uninit(&track.fromLayout);
    return false;
  }
  // Recorded only on success, because FitResampler compares later frames with these values.
  track.fromFormat = format;
  track.fromRate = rate;
  return true;
}

// The resampler fits the frame: made again when the frame's shape is not the one it was made for.
bool FitResampler(SoundTrack& track, const AVFrame& frame) {
  if (track.resampler != nullptr && frame.format == track.fromFormat && frame.sample_rate == track.fromRate &&
      av_channel_layout_compare(&frame.ch_layout, &track.fromLayout) == 0) {
    return true;
  }
  return MakeResampler(track, frame.ch_layout, frame.format, frame.sample_rate);
}

}  // namespace

void SetSoundSink(ISoundSink* sink) { g_sink.store(sink, std::memory_order_release); }

void SetSoundTracks(std::span<const uint32_t> tracks) {
  std::lock_guard<std::mutex> lock(g_settingsLock);
  g_tracks.assign(tracks.begin(), tracks.end());
}

void SetMovieClock(std::function<double()> clock) {
  std::lock_guard<std::mutex> lock(g_settingsLock);
  g_clock = std::move(clock);
}

double CMovieDecoder::Now() const {
  {
    // The clock runs with the lock held, so it must not call SetSoundTracks, SetMovieClock or
    // IsSoundTrackSelected, which take the same non-recursive mutex.
    std::lock_guard<std::mutex> lock(g_settingsLock);
    if (g_clock) return g_clock();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

ISoundSink* CurrentSoundSink() { return g_sink.load(std::memory_order_acquire); }

bool IsSoundTrackSelected(uint32_t track) {
  std::lock_guard<std::mutex> lock(g_settingsLock);
  return std::find(g_tracks.begin(), g_tracks.end(), track) != g_tracks.end();
}

void OpenSoundTracks(CMovieDecoder::State& s) {
  ISoundSink* sink = CurrentSoundSink();
  uint32_t index = 0;
  for (unsigned i = 0; i < s.format->nb_streams && index < kMaxSoundTracks; ++i) {
    const AVCodecParameters* parameters = s.format->streams[i]->codecpar;
    if (parameters->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    // Counts audio streams only, and before any skip, so numbers don't depend on the selection:
    // with streams video, audio, audio, the last one is track 1 even when track 0 is not selected.
    const uint32_t trackIndex = index++;
    if (sink == nullptr || !IsSoundTrackSelected(trackIndex)) continue;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (codec == nullptr || parameters->sample_rate < kMinSoundRate || parameters->sample_rate > kMaxSoundRate ||
        parameters->ch_layout.nb_channels <= 0) {
      continue;
    }
    SoundTrack track;
    track.stream = static_cast<int>(i);
    track.track = trackIndex;
    // Mono stays mono and anything wider is mixed down to stereo, so 6 channels become 2.
    track.channels = std::min(parameters->ch_layout.nb_channels, 2);
    track.codec = avcodec_alloc_context3(codec);
    if (track.codec == nullptr || avcodec_parameters_to_context(track.codec, parameters) < 0 ||
        avcodec_open2(track.codec, codec, nullptr) < 0) {
      FreeTrack(track);
      continue;
    }
    track.rate = parameters->sample_rate;
    if (!MakeResampler(track, track.codec->ch_layout, track.codec->sample_fmt, track.rate)) {
      FreeTrack(track);
      continue;
    }
    // Opened last, so the failure paths above have no sink handle to give back. A handle of 0
    // means the track was not opened.
    track.sinkHandle = sink->OpenTrack(trackIndex, track.channels, track.rate);
    if (track.sinkHandle == 0) {
      FreeTrack(track);
      continue;
    }
    s.tracks.push_back(track);
  }
}

void DecodeSoundPacket(CMovieDecoder::State& s, SoundTrack& track, const AVPacket* packet) {
  ISoundSink* sink = CurrentSoundSink();
  if (sink == nullptr || track.codec == nullptr) return;
  if (avcodec_send_packet(track.codec, packet) < 0) return;
  // One packet may yield no frame or several; reading until the codec has none left makes room for
  // the next packet.
  while (avcodec_receive_frame(track.codec, s.soundFrame) == 0) {
    if (!FitResampler(track, *s.soundFrame)) {
      av_frame_unref(s.soundFrame);
      continue;
    }
    // An upper bound per channel that includes samples the resampler still holds. A room of 1024
    // in stereo needs 2048 values.
    const int room = swr_get_out_samples(track.resampler, s.soundFrame->nb_samples);
    if (room > 0) {
      s.samples.resize(static_cast<size_t>(room) * track.channels);
      // The 16-bit output format is interleaved, so one plane pointer serves both channels.
      uint8_t* out = reinterpret_cast<uint8_t*>(s.samples.data());
      const int got = swr_convert(track.resampler, &out, room, const_cast<const uint8_t**>(s.soundFrame->extended_data),
                                  s.soundFrame->nb_samples);
      if (got > 0) sink->Queue(track.sinkHandle, s.samples.data(), static_cast<size_t>(got));
    }
    av_frame_unref(s.soundFrame);
  }
}

void FlushSoundTracks(CMovieDecoder::State& s) {
  for (SoundTrack& track : s.tracks) {
    // Drops data buffered from earlier packets but keeps the codec open for further decoding.
    if (track.codec != nullptr) avcodec_flush_buffers(track.codec);
  }
}

void CloseSoundTracks(CMovieDecoder::State& s) {
  ISoundSink* sink = CurrentSoundSink();
  for (SoundTrack& track : s.tracks) {
    if (sink != nullptr && track.sinkHandle != 0) sink->CloseTrack(track.sinkHandle);
    FreeTrack(track);
  }
  s.tracks.clear();
}

}  // namespace videokit
