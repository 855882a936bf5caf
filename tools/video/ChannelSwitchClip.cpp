// A generated clip whose MP2 sound track changes from stereo to mono midway (VidWriter.h).
#include "tools/video/VidWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace qv::tools {
namespace {

constexpr int kRate = 25;
constexpr int kSoundRate = 48000;
constexpr int kWidth = 32;
constexpr int kHeight = 16;

// Owns what Build allocates, so Build can return at any step without cleaning up. The libav free
// functions accept null, which lets a half-filled Muxing be destroyed too.
struct Muxing {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* stereo = nullptr;
  AVCodecContext* mono = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  ~Muxing() {
    avcodec_free_context(&video);
    avcodec_free_context(&stereo);
    avcodec_free_context(&mono);
    av_frame_free(&frame);
    av_packet_free(&packet);
    // Freeing the format context does not release a dynamic output buffer, so that is closed and
    // freed first. After a successful clip the caller has already taken the buffer and set pb to
    // null, and this step is skipped.
    if (format != nullptr) {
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

// Sends a frame (null: drains) and writes every packet to stream `index` in `timeBase` units.
bool Encode(Muxing& m, AVCodecContext* codec, const AVFrame* frame, int index) {
  // One frame in may give no packet or several, so the loop reads until the encoder wants more
  // input (EAGAIN) or is fully drained (EOF). Both count as success.
  if (avcodec_send_frame(codec, frame) < 0) return false;
  for (;;) {
    const int result = avcodec_receive_packet(codec, m.packet);
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
    if (result < 0) return false;
    m.packet->stream_index = index;
    // The muxer may choose its own time base when the header is written, so the stream's is read
    // here for each packet. With a millisecond base, picture 3 at 1/25 s becomes 120.
    av_packet_rescale_ts(m.packet, codec->time_base, m.format->streams[index]->time_base);
    // The muxer takes over the packet's data and leaves the packet blank, so the same one serves
    // the next round.
    if (av_interleaved_write_frame(m.format, m.packet) < 0) return false;
  }
}

// Gives null on any failure. The caller owns the context otherwise.
AVCodecContext* OpenMp2(int channels) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP2);
  if (codec == nullptr) return nullptr;
  AVCodecContext* context = avcodec_alloc_context3(codec);
  if (context == nullptr) return nullptr;
  context->sample_rate = kSoundRate;
  context->sample_fmt = AV_SAMPLE_FMT_S16;
  context->bit_rate = 64000 * channels;
  context->time_base = AVRational{1, kSoundRate};
  av_channel_layout_default(&context->ch_layout, channels);
  // The free call also sets context to null, so the return below reports the failure.
  if (avcodec_open2(context, codec, nullptr) < 0) avcodec_free_context(&context);
  return context;
}

// Streams are added before the header is written, and their order fixes the indexes passed to
// Encode: 0 for pictures, 1 for sound. All pictures go in first, then all the sound, and the
// interleaving write call orders packets by time. On failure m keeps whatever was made so far.
bool Build(uint32_t frames, uint32_t stereoPackets, Muxing& m, std::string* error) {
  if (frames == 0) return Fail(error, "empty clip");
  if (avformat_alloc_output_context2(&m.format, nullptr, "matroska", nullptr) < 0)
    return Fail(error, "no muxer");
  if (avio_open_dyn_buf(&m.format->pb) < 0) return Fail(error, "no memory");
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FFV1);
  if (codec == nullptr) return Fail(error, "no video encoder");
  m.video = avcodec_alloc_context3(codec);
  m.video->width = kWidth;
  m.video->height = kHeight;
  m.video->time_base = AVRational{1, kRate};
  m.video->framerate = AVRational{kRate, 1};
  m.video->pix_fmt = AV_PIX_FMT_YUV420P;
  m.video->gop_size = 1;
  // Must be set before the encoder opens: the codec's setup data then lands in its context, from
  // where the parameter copy below takes it to the container.
  if (m.format->oformat->flags & AVFMT_GLOBALHEADER) m.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(m.video, codec, nullptr) < 0) return Fail(error, "the video encoder does not open");
  AVStream* videoStream = avformat_new_stream(m.format, nullptr);
  avcodec_parameters_from_context(videoStream->codecpar, m.video);
  videoStream->time_base = m.video->time_base;
  videoStream->avg_frame_rate = m.video->framerate;
  m.stereo = OpenMp2(2);
  m.mono = OpenMp2(1);
  if (m.stereo == nullptr || m.mono == nullptr) return Fail(error, "the sound encoder does not open");
  // The track announces stereo, as its first packets are.
  AVStream* soundStream = avformat_new_stream(m.format, nullptr);
  avcodec_parameters_from_context(soundStream->codecpar, m.stereo);
  soundStream->time_base = AVRational{1, kSoundRate};
  if (avformat_write_header(m.format, nullptr) < 0) return Fail(error, "the container header is refused");

  m.frame = av_frame_alloc();
  m.packet = av_packet_alloc();
  for (uint32_t i = 0; i < frames; ++i) {
    // Drops the last buffer and resets the fields, which is why format and size are set again each
    // round. The encoder may still hold its own reference to the old buffer, so a new one is
    // allocated.
    av_frame_unref(m.frame);
    m.frame->format = AV_PIX_FMT_YUV420P;
    m.frame->width = kWidth;
    m.frame->height = kHeight;
    if (av_frame_get_buffer(m.frame, 0) < 0) return Fail(error, "no memory");
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        // Rows are linesize bytes apart, which can be more than the width. The cast wraps at 256:
        // the top left pixel is 0 in picture 0, 40 in picture 1 and 24 (280 - 256) in picture 7.
        m.frame->data[0][y * m.frame->linesize[0] + x] =
            static_cast<uint8_t>(x + 2 * y + 40 * static_cast<int>(i));
      }
    }
    for (int y = 0; y < kHeight / 2; ++y) {
      for (int x = 0; x < kWidth / 2; ++x) {
        m.frame->data[1][y * m.frame->linesize[1] + x] =
            static_cast<uint8_t>(64 + x + 30 * static_cast<int>(i));
        m.frame->data[2][y * m.frame->linesize[2] + x] =
            static_cast<uint8_t>(200 + y - 30 * static_cast<int>(i));
      }
    }
    m.frame->pts = i;
    if (!Encode(m, m.video, m.frame, 0)) return Fail(error, "the video encoder refused a frame");
  }
  if (!Encode(m, m.video, nullptr, 0)) return Fail(error, "the video encoder does not drain");

  // Sound for the clip's whole length, one encoder frame a packet: stereo, then mono.
  const int frameSize = m.stereo->frame_size;
  // Each picture lasts 1920 samples. With MP2's 1152-sample frames, 10 pictures need 19200 / 1152
  // = 16 whole packets, and the added one covers the rest.
  const int packets = static_cast<int>(frames) * (kSoundRate / kRate) / frameSize + 1;
  for (int p = 0; p < packets; ++p) {
    // Both encoders feed the same stream, which makes the switch. A stereoPackets of 0 gives mono
    // throughout, and one of packets or more gives stereo throughout.
    AVCodecContext* sound = p < static_cast<int>(stereoPackets) ? m.stereo : m.mono;
    av_frame_unref(m.frame);
    m.frame->format = AV_SAMPLE_FMT_S16;
    m.frame->sample_rate = kSoundRate;
    m.frame->nb_samples = frameSize;
    av_channel_layout_copy(&m.frame->ch_layout, &sound->ch_layout);
    if (av_frame_get_buffer(m.frame, 0) < 0) return Fail(error, "no memory");
    auto* samples = reinterpret_cast<int16_t*>(m.frame->data[0]);
    const int channels = sound->ch_layout.nb_channels;
    // Samples are interleaved, so n / channels is the moment in time and both stereo channels get
    // the same value. Twenty samples high and twenty low make a 1200 Hz square wave, restarted in
    // each packet.
    for (int n = 0; n < frameSize * channels; ++n)
      samples[n] = static_cast<int16_t>((n / channels) % 40 < 20 ? 8000 : -8000);
    // Counted over the whole clip and not per encoder, so the mono part carries on where the
    // stereo part stopped.
    m.frame->pts = static_cast<int64_t>(p) * frameSize;
    if (!Encode(m, sound, m.frame, 1)) return Fail(error, "the sound encoder refused");
  }
  // Both encoders are drained, even one that got no frames, and this has to come before the
  // trailer.
  if (!Encode(m, m.stereo, nullptr, 1) || !Encode(m, m.mono, nullptr, 1)) {
    return Fail(error, "the sound encoder does not drain");
  }
  if (av_write_trailer(m.format) < 0) return Fail(error, "the container trailer is refused");
  return true;
}

}  // namespace

std::vector<uint8_t> EncodeChannelSwitchClip(uint32_t frames, uint32_t stereoPackets, std::string* error) {
  Muxing m;
  if (!Build(frames, stereoPackets, m, error)) return {};
  uint8_t* buffer = nullptr;
  const int size = avio_close_dyn_buf(m.format->pb, &buffer);
  // The buffer now belongs to this function, so the pointer is cleared to keep the destructor from
  // closing it again.
  m.format->pb = nullptr;
  std::vector<uint8_t> bytes(buffer, buffer + (size > 0 ? size : 0));
  av_free(buffer);
  return bytes;
}

}  // namespace qv::tools
