// Generated clips for tests and tools, encoded with libavcodec into Matroska in memory.
#include <memory>

#include "tools/video/VidWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

namespace qv::tools {
namespace {

constexpr int kSoundRate = 48000;

// Holds all that Build allocates and frees it on each way out, including early failures that leave
// some members null. The sound contexts are in track order.
struct Encoding {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  std::vector<AVCodecContext*> sounds;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  ~Encoding() {
    for (AVCodecContext*& sound : sounds) avcodec_free_context(&sound);
    avcodec_free_context(&video);
    av_frame_free(&frame);
    av_packet_free(&packet);
    if (format != nullptr) {
      // The in-memory output has to be closed by hand before the format context goes. EncodeClip
      // clears pb once it has taken the bytes, so a finished clip does not come through here.
      if (format->pb != nullptr) {
        uint8_t* buffer = nullptr;
        avio_close_dyn_buf(format->pb, &buffer);
        av_free(buffer);
      }
      avformat_free_context(format);
    }
  }
};

bool Fail(std::string* error, const char* why) {
  if (error != nullptr) *error = why;
  return false;
}

// Sends a frame (null: drains) and writes every packet the encoder answers to stream `index`.
bool Encode(Encoding& e, AVCodecContext* codec, const AVFrame* frame, int index) {
  if (avcodec_send_frame(codec, frame) < 0) return false;
  for (;;) {
    const int result = avcodec_receive_packet(codec, e.packet);
    // Needing more input and having nothing left to drain are the two normal ends; other negative
    // results are failures.
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
    if (result < 0) return false;
    e.packet->stream_index = index;
    // Timestamps arrive in the encoder's units, 1/rate or 1/48000 s, and the container may have
    // settled on others when its header was written.
    av_packet_rescale_ts(e.packet, codec->time_base, e.format->streams[index]->time_base);
    if (av_interleaved_write_frame(e.format, e.packet) < 0) return false;
  }
}

// Pictures go to stream 0 and sound track t to stream t + 1, the order in which the streams are
// created. Each pass of the main loop encodes one picture and then that picture's stretch of sound
// for every track, so the muxer has little to hold back while interleaving. The encoders are
// drained before the trailer is written.
bool Build(const ClipSpec& spec, Encoding& e, std::string* error) {
  if (spec.width == 0 || spec.height == 0 || spec.frames == 0 || spec.rate == 0) return Fail(error, "empty clip");
  if (avformat_alloc_output_context2(&e.format, nullptr, "matroska", nullptr) < 0) return Fail(error, "no muxer");
  if (avio_open_dyn_buf(&e.format->pb) < 0) return Fail(error, "no memory");
  const bool jpeg = spec.codec == ClipCodec::kJpeg;
  const AVCodec* codec = avcodec_find_encoder(jpeg ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_FFV1);
  if (codec == nullptr) return Fail(error, "no video encoder");
  e.video = avcodec_alloc_context3(codec);
  e.video->width = static_cast<int>(spec.width);
  e.video->height = static_cast<int>(spec.height);
  e.video->time_base = AVRational{1, static_cast<int>(spec.rate)};
  e.video->framerate = AVRational{static_cast<int>(spec.rate), 1};
  // JPEG takes precedence over alpha: a JPEG clip has no alpha plane, and the fill loop below
  // tests for the same case before it touches data[3].
  e.video->pix_fmt = jpeg ? AV_PIX_FMT_YUVJ420P : (spec.alpha ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_YUV420P);
  e.video->gop_size = 1;
  if (jpeg) {
    // Asks for a fixed quantiser of 2 instead of a target bit rate. The field is in lambda units,
    // hence the factor.
    e.video->flags |= AV_CODEC_FLAG_QSCALE;
    e.video->global_quality = FF_QP2LAMBDA * 2;
  }
  if (e.format->oformat->flags & AVFMT_GLOBALHEADER) e.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(e.video, codec, nullptr) < 0) return Fail(error, "the video encoder does not open");
  AVStream* videoStream = avformat_new_stream(e.format, nullptr);
  avcodec_parameters_from_context(videoStream->codecpar, e.video);
  videoStream->time_base = e.video->time_base;
  videoStream->avg_frame_rate = e.video->framerate;

  const AVCodec* pcm = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
  for (uint32_t t = 0; t < spec.soundTracks; ++t) {
    AVCodecContext* sound = avcodec_alloc_context3(pcm);
    // Stored before it is opened, so that the destructor frees it if opening fails.
    e.sounds.push_back(sound);
    sound->sample_rate = kSoundRate;
    sound->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&sound->ch_layout, 2);
    sound->time_base = AVRational{1, kSoundRate};
    if (avcodec_open2(sound, pcm, nullptr) < 0) return Fail(error, "the sound encoder does not open");
    AVStream* stream = avformat_new_stream(e.format, nullptr);
    avcodec_parameters_from_context(stream->codecpar, sound);
    stream->time_base = sound->time_base;
  }
  if (avformat_write_header(e.format, nullptr) < 0) return Fail(error, "the container header is refused");

  e.frame = av_frame_alloc();
  e.packet = av_packet_alloc();
  // Whole samples only, rounded down: a rate of 25 gives 1920, a rate of 7 gives 6857.
  const int samplesPerFrame = kSoundRate / static_cast<int>(spec.rate);
  for (uint32_t i = 0; i < spec.frames; ++i) {
    av_frame_unref(e.frame);
    e.frame->format = e.video->pix_fmt;
    e.frame->width = e.video->width;
    e.frame->height = e.video->height;
    if (av_frame_get_buffer(e.frame, 0) < 0) return Fail(error, "no memory");
    for (uint32_t y = 0; y < spec.height; ++y) {
      for (uint32_t x = 0; x < spec.width; ++x) {
        e.frame->data[0][y * e.frame->linesize[0] + x] = static_cast<uint8_t>(x + 2 * y + 40 * i);
        // Alpha falls by one per column and by three per picture, so x = 10 in picture 2 gets 255
        // - 10 - 6 = 239. Like the other planes it wraps at 256.
        if (spec.alpha && !jpeg) e.frame->data[3][y * e.frame->linesize[3] + x] = static_cast<uint8_t>(255 - x - 3 * i);
      }
    }
    // Chroma has half the size in both directions, rounded up so that odd sizes keep their last
    // column and row: a width of 5 needs 3 chroma columns.
    for (uint32_t y = 0; y < (spec.height + 1) / 2; ++y) {
      for (uint32_t x = 0; x < (spec.width + 1) / 2; ++x) {
        e.frame->data[1][y * e.frame->linesize[1] + x] = static_cast<uint8_t>(64 + x + 30 * i);
        e.frame->data[2][y * e.frame->linesize[2] + x] = static_cast<uint8_t>(200 + y - 30 * i);
      }
    }
    e.frame->pts = i;
    if (!Encode(e, e.video, e.frame, 0)) return Fail(error, "the video encoder refused a frame");
    for (uint32_t t = 0; t < spec.soundTracks; ++t) {
      AVCodecContext* sound = e.sounds[t];
      av_frame_unref(e.frame);
      e.frame->format = AV_SAMPLE_FMT_S16;
      e.frame->sample_rate = kSoundRate;
      // PCM has no fixed frame size, so one sound frame can match one picture's length exactly.
      e.frame->nb_samples = samplesPerFrame;
      av_channel_layout_default(&e.frame->ch_layout, 2);
      if (av_frame_get_buffer(e.frame, 0) < 0) return Fail(error, "no memory");
      auto* samples = reinterpret_cast<int16_t*>(e.frame->data[0]);
      // Gives each track its own pitch, so they can be told apart: 40 samples (1200 Hz) for track
      // 0, 50 (960 Hz) for track 1.
      const int period = 40 + 10 * static_cast<int>(t);
      for (int n = 0; n < samplesPerFrame; ++n) {
        // Counted from the start of the clip, so the wave runs on across pictures. At rate 25,
        // picture 1 starts at 1920, which for track 1 is 20 samples into a period.
        const int position = static_cast<int>(i) * samplesPerFrame + n;
        const int16_t value = (position % period) < period / 2 ? 8000 : -8000;
        samples[2 * n] = samples[2 * n + 1] = value;
      }
      e.frame->pts = static_cast<int64_t>(i) * samplesPerFrame;
      if (!Encode(e, sound, e.frame, static_cast<int>(t + 1))) return Fail(error, "the sound encoder refused");
    }
  }
  if (!Encode(e, e.video, nullptr, 0)) return Fail(error, "the video encoder does not drain");
  for (uint32_t t = 0; t < spec.soundTracks; ++t) {
    if (!Encode(e, e.sounds[t], nullptr, static_cast<int>(t + 1))) return Fail(error, "the sound encoder does not drain");
  }
  if (av_write_trailer(e.format) < 0) return Fail(error, "the container trailer is refused");
  return true;
}

}  // namespace

// Returns an empty vector on failure, with the reason in error unless that is null.
std::vector<uint8_t> EncodeClip(const ClipSpec& spec, std::string* error) {
  Encoding e;
  if (!Build(spec, e, error)) return {};
  uint8_t* buffer = nullptr;
  const int size = avio_close_dyn_buf(e.format->pb, &buffer);
  // Ownership of the buffer has moved here; left set, pb would be closed a second time by the
  // destructor.
  e.format->pb = nullptr;
  std::vector<uint8_t> bytes(buffer, buffer + (size > 0 ? size : 0));
  av_free(buffer);
  return bytes;
}

}  // namespace qv::tools
