// Decoding a 640x360 clip through the video kit's decoder (demux, decode, planes copied into
// registered buffers) against FFmpeg's own send/receive loop on the same bytes, for the lossless
// and the JPEG codec. Each iteration decodes the whole clip from an open movie's first frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "kits/video/MovieDecoder.h"
#include "tools/video/VidWriter.h"

namespace {

// Two benchmarks decode the same cached clips, where argument 0 picks lossless and 1 picks JPEG.
// Opening, buffer allocation and codec setup happen before the timed loop; each iteration rewinds
// first, since the one before left the movie at its end. The layer path writes planes into memory
// registered up front, while the FFmpeg path pulls bytes through Reader, whose position is the
// state shared by its read and seek callbacks. Both report frames as items, so their rates compare
// directly.
constexpr uint32_t kFrames = 30;

std::shared_ptr<const std::vector<uint8_t>> Clip(qv::tools::ClipCodec codec) {
  qv::tools::ClipSpec clip;
  clip.codec = codec;
  clip.width = 640;
  clip.height = 360;
  clip.frames = kFrames;
  clip.rate = 30;
  return std::make_shared<std::vector<uint8_t>>(qv::tools::EncodeClip(clip));
}

const std::shared_ptr<const std::vector<uint8_t>>& ClipOf(int codec) {
  // Both clips are encoded on the first call, whichever codec is asked for, and live until the
  // process ends. The first call comes before any timed loop, so encoding is not measured.
  static const std::shared_ptr<const std::vector<uint8_t>> clips[2] = {Clip(qv::tools::ClipCodec::kLossless),
                                                                         Clip(qv::tools::ClipCodec::kJpeg)};
  return clips[codec];
}

const char* CodecName(int codec) { return codec == 0 ? "lossless" : "jpeg"; }

void BM_MovieLayer(benchmark::State& state) {
  const auto& clip = ClipOf(static_cast<int>(state.range(0)));
  state.SetLabel(CodecName(static_cast<int>(state.range(0))));
  videokit::CMovieDecoder decoder;
  if (!decoder.OpenMemory(clip, 0, 0)) {
    state.SkipWithError("the clip does not open");
    return;
  }
  videokit::FrameBuffersInfo info;
  decoder.GetFrameBuffersInfo(info);
  std::vector<std::vector<uint8_t>> storage;
  for (uint32_t s = 0; s < info.bufferSetCount; ++s) {
    auto give = [&storage](videokit::PlaneBuffer& plane, uint32_t width, uint32_t height) {
      // Growing the outer vector moves the inner vectors but not their heap storage, so plane
      // pointers handed out earlier stay valid. An inner vector must not be resized once its plane
      // is registered.
      storage.emplace_back(static_cast<size_t>(width) * height);
      plane.buffer = storage.back().data();
      // The pitch equals the width, so rows are packed with no padding and width * height bytes
      // are enough.
      plane.pitch = width;
    };
    give(info.sets[s].y, info.yWidth, info.yHeight);
    give(info.sets[s].chromaRed, info.chromaWidth, info.chromaHeight);
    give(info.sets[s].chromaBlue, info.chromaWidth, info.chromaHeight);
    give(info.sets[s].alpha, info.yWidth, info.yHeight);
  }
  decoder.RegisterFrameBuffers(info);
  for (auto _ : state) {
    decoder.Goto(1);
    for (uint32_t i = 0; i < kFrames; ++i) {
      if (!decoder.DoFrame()) state.SkipWithError("a frame did not decode");
      decoder.NextFrame();
    }
    benchmark::DoNotOptimize(storage[0][0]);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

// FFmpeg alone: a memory AVIOContext, av_read_frame, avcodec_send_packet/avcodec_receive_frame.
struct Reader {
  const std::vector<uint8_t>* bytes;
  size_t position = 0;
  static int Read(void* opaque, uint8_t* buffer, int size) {
    auto* r = static_cast<Reader*>(opaque);
    const size_t left = r->bytes->size() - r->position;
    // The end is reported as AVERROR_EOF, not 0. A short read is fine: with 10,000 bytes left and
    // 32,768 asked for, this call returns 10,000 and the next one the end.
    if (left == 0) return AVERROR_EOF;
    const size_t n = std::min(left, static_cast<size_t>(size));
    std::copy_n(r->bytes->data() + r->position, n, buffer);
    r->position += n;
    return static_cast<int>(n);
  }
  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* r = static_cast<Reader*>(opaque);
    // A size query returns the length and must leave the position alone.
    if (whence & AVSEEK_SIZE) return static_cast<int64_t>(r->bytes->size());
    // The force flag is masked off so that whence compares equal to the plain SEEK_ values.
    whence &= ~AVSEEK_FORCE;
    const int64_t base = whence == SEEK_CUR ? static_cast<int64_t>(r->position)
                         : whence == SEEK_END ? static_cast<int64_t>(r->bytes->size())
                                              : 0;
    // Seeking exactly to the end is allowed; the next Read then reports the end.
    if (base + offset < 0 || base + offset > static_cast<int64_t>(r->bytes->size())) return AVERROR(EINVAL);
    r->position = static_cast<size_t>(base + offset);
    return base + offset;
  }
};

void BM_FFmpegLoop(benchmark::State& state) {
  const auto& clip = ClipOf(static_cast<int>(state.range(0)));
  state.SetLabel(CodecName(static_cast<int>(state.range(0))));
  Reader reader{clip.get()};
  // libavformat may free or replace this buffer, so it has to come from av_malloc.
  auto* buffer = static_cast<uint8_t*>(av_malloc(32768));
  AVIOContext* io = avio_alloc_context(buffer, 32768, 0, &reader, Reader::Read, nullptr, Reader::Seek);
  AVFormatContext* format = avformat_alloc_context();
  format->pb = io;
  format->flags |= AVFMT_FLAG_CUSTOM_IO;
  if (avformat_open_input(&format, nullptr, nullptr, nullptr) < 0 || avformat_find_stream_info(format, nullptr) < 0) {
    state.SkipWithError("the clip does not open");
    return;
  }
  const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVCodec* codec = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
  AVCodecContext* context = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(context, format->streams[stream]->codecpar);
  avcodec_open2(context, codec, nullptr);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  for (auto _ : state) {
    av_seek_frame(format, stream, 0, AVSEEK_FLAG_BACKWARD);
    // The last iteration left the decoder draining, and in that state it takes no more packets
    // until it is flushed.
    avcodec_flush_buffers(context);
    uint32_t frames = 0;
    while (av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == stream && avcodec_send_packet(context, packet) >= 0) {
        // One packet can yield no frame or several, so the decoder is emptied after each send.
        while (avcodec_receive_frame(context, frame) == 0) {
          ++frames;
          av_frame_unref(frame);
        }
      }
      av_packet_unref(packet);
    }
    // A null packet starts draining, which brings out frames the decoder still holds back.
    avcodec_send_packet(context, nullptr);
    while (avcodec_receive_frame(context, frame) == 0) {
      ++frames;
      av_frame_unref(frame);
    }
    if (frames != kFrames) state.SkipWithError("frames went missing");
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  avformat_close_input(&format);
  // The buffer is freed through io because it may no longer be the one allocated above. With
  // custom I/O, closing the input leaves io to the caller, so it goes last.
  av_freep(&io->buffer);
  avio_context_free(&io);
}

BENCHMARK(BM_MovieLayer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFmpegLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
