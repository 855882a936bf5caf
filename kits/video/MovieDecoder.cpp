// Opening and closing movies, their description, and the decoder's clock.
#include "kits/video/MovieDecoder.h"

#include <algorithm>
#include <climits>
#include <mutex>

#include "kits/video/DecoderState.h"

namespace videokit {
namespace {

// Opens movies through the decoder's own I/O and keeps the clock that says when each frame is due.
// The two open calls prepare a State's source and hand over to OpenWith, which builds the FFmpeg
// objects, checks the stream and lays out the plane buffers. Timing rests on one origin,
// clockStart_: pausing, seeking and looping shift it, and due times are computed from it. Seeking
// decodes nothing here; Restart rewinds and resets the counters, and the next DoFrame catches up.
uint32_t RoundUp16(uint32_t value) { return (value + 15u) & ~15u; }

// An unknown pixel format has no descriptor and counts as having no alpha.
bool HasAlpha(int pixelFormat) {
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(pixelFormat));
  return descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
}

// Counts the video stream's packets (one a frame) and seeks back to the start.
uint32_t CountFrames(AVFormatContext* format, int stream, AVPacket* packet) {
  uint64_t count = 0;
  // Reads to the end of the container, so the caller has to rewind before decoding. Empty packets
  // are not counted.
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == stream && packet->size > 0) ++count;
    av_packet_unref(packet);
  }
  return static_cast<uint32_t>(std::min<uint64_t>(count, UINT32_MAX));
}

// The container back at its first packet: a seek on the video stream's timestamps, else by bytes.
bool Rewind(CMovieDecoder::State& s) {
  const AVStream* stream = s.format->streams[s.videoStream];
  // Streams may start at a timestamp other than 0; the backward flag accepts a key frame at or
  // before it.
  const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
  if (av_seek_frame(s.format, s.videoStream, start, AVSEEK_FLAG_BACKWARD) >= 0) return true;
  return av_seek_frame(s.format, -1, 0, AVSEEK_FLAG_BYTE) >= 0;
}

}  // namespace

CMovieDecoder::State::~State() {
  // Goes first, while the codecs and tracks it works on still exist. The I/O context goes last
  // because the format context reads through it.
  CloseSoundTracks(*this);
  sws_freeContext(scaler);
  av_frame_free(&frame);
  av_frame_free(&soundFrame);
  av_packet_free(&packet);
  avcodec_free_context(&video);
  avformat_close_input(&format);
  // Closing the format leaves a custom I/O context alone, so it is freed here. Its buffer is taken
  // from the context, since libavformat may have replaced the one it was created with.
  if (io != nullptr) {
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
}

CMovieDecoder::CMovieDecoder() = default;
CMovieDecoder::~CMovieDecoder() { Close(); }

bool CMovieDecoder::IsOpen() const { return state_ != nullptr; }

void CMovieDecoder::Close() {
  state_.reset();
  width_ = height_ = frameCount_ = currentFrame_ = frameRate_ = 0;
  frameRateDivisor_ = 1;
  paused_ = false;
}

// Destroys the State, so a caller holding a reference into it must return at once. The reason is
// stored after Close, which leaves error_ untouched.
bool CMovieDecoder::Fail(const std::string& why) {
  state_.reset();
  Close();
  error_ = why;
  return false;
}

bool CMovieDecoder::OpenFile(const char* path, uint32_t flags) {
  Close();
  if (path == nullptr || path[0] == '\0') return Fail("no file name");
  state_ = std::make_unique<State>();
  state_->source.file = std::fopen(path, "rb");
  if (state_->source.file == nullptr) return Fail(std::string("cannot open ") + path);
  if (std::fseek(state_->source.file, 0, SEEK_END) != 0) return Fail("cannot size the file");
  const long size = std::ftell(state_->source.file);
  if (size < 0 || std::fseek(state_->source.file, 0, SEEK_SET) != 0) return Fail("cannot size the file");
  // SeekSource refuses targets beyond this size.
  state_->source.fileSize = size;
  return OpenWith(flags);
}

bool CMovieDecoder::OpenMemory(std::shared_ptr<const std::vector<uint8_t>> block, size_t offset, uint32_t flags) {
  Close();
  // The offset must lie inside the block: the I/O callbacks subtract it from the block's size
  // without checking again.
  if (block == nullptr || offset >= block->size()) return Fail("no movie data");
  state_ = std::make_unique<State>();
  state_->source.block = std::move(block);
  state_->source.begin = offset;
  return OpenWith(flags);
}

bool CMovieDecoder::OpenWith(uint32_t flags) {
  // The libraries' own messages would go to stderr: the decoder reports failures itself.
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
  State& s = *state_;
  s.io = CreateMovieIo(s.source);
  s.format = avformat_alloc_context();
  s.packet = av_packet_alloc();
  s.frame = av_frame_alloc();
  s.soundFrame = av_frame_alloc();
  // Checked together: whichever allocations succeeded are released by the State's destructor,
  // whose free calls accept null.
  if (s.io == nullptr || s.format == nullptr || s.packet == nullptr || s.frame == nullptr || s.soundFrame == nullptr) {
    return Fail("out of memory");
  }
  // Must be set before the open call, which gets no URL and reads through this context instead.
  s.format->pb = s.io;
  s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  s.format->io_open = RefuseNestedOpen;
  // Some demuxers (a concatenation list) open their parts through a nested format context that
  // does not inherit io_open but does inherit this list: no protocol at all, so no file or URL
  // named inside a movie is ever opened.
  s.format->protocol_whitelist = av_strdup("none");
  if (s.format->protocol_whitelist == nullptr) return Fail("out of memory");
  // On failure this frees the format context and nulls s.format, so the destructor does not free
  // it again.
  if (avformat_open_input(&s.format, nullptr, nullptr, nullptr) < 0) return Fail("not a movie container");
  if (avformat_find_stream_info(s.format, nullptr) < 0) return Fail("the container's streams cannot be read");
  s.videoStream = av_find_best_stream(s.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (s.videoStream < 0) return Fail("no video stream");
  AVStream* stream = s.format->streams[s.videoStream];
  const AVCodecParameters* parameters = stream->codecpar;
  if (parameters->width <= 0 || parameters->height <= 0 || parameters->width > static_cast<int>(kMaxMovieEdge) ||
      parameters->height > static_cast<int>(kMaxMovieEdge)) {
    return Fail("the picture size is out of range");
  }
  AVRational rate = stream->avg_frame_rate;
  // Falls back to the stream's base rate when there is no average. Both terms must be positive,
  // because the timing code divides by the numerator.
  if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) return Fail("no frame rate");
  const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
  if (codec == nullptr) return Fail("no decoder for the video stream");
  s.video = avcodec_alloc_context3(codec);
  if (s.video == nullptr || avcodec_parameters_to_context(s.video, parameters) < 0 ||
      avcodec_open2(s.video, codec, nullptr) < 0) {
    return Fail("the video decoder does not open");
  }

  // A missing count, or one above INT32_MAX, becomes 0 and the packets are counted instead.
  frameCount_ = stream->nb_frames > 0 && stream->nb_frames <= INT32_MAX ? static_cast<uint32_t>(stream->nb_frames) : 0;
  if (frameCount_ == 0) {
    frameCount_ = CountFrames(s.format, s.videoStream, s.packet);
    if (frameCount_ == 0) return Fail("the movie has no frames");
    if (!Rewind(s)) return Fail("the movie cannot be rewound");
  }

  width_ = static_cast<uint32_t>(parameters->width);
  height_ = static_cast<uint32_t>(parameters->height);
  frameRate_ = static_cast<uint32_t>(rate.num);
  frameRateDivisor_ = static_cast<uint32_t>(rate.den);
  flags_ = flags;
  s.hasAlpha = HasAlpha(parameters->format);

  FrameBuffersInfo& buffers = s.buffers;
  buffers.bufferSetCount = kMaxBufferSets;
  // For example, 1920x1080 gives a Y plane of 1920x1088 and chroma planes of 960x544.
  buffers.yWidth = RoundUp16(width_);
  buffers.yHeight = RoundUp16(height_);
  buffers.chromaWidth = buffers.yWidth / 2;
  buffers.chromaHeight = buffers.yHeight / 2;
  for (PlaneSet& set : buffers.sets) {
    set.y.allocate = set.chromaRed.allocate = set.chromaBlue.allocate = true;
    set.alpha.allocate = s.hasAlpha;
  }
  OpenSoundTracks(s);
  currentFrame_ = 1;
  paused_ = false;
  // Frame 1 is due at once.
  clockStart_ = Now();
  error_.clear();
  return true;
}

uint32_t CMovieDecoder::GetSoundTrackCount() const {
  return state_ != nullptr ? static_cast<uint32_t>(state_->tracks.size()) : 0;
}

void CMovieDecoder::GetFrameBuffersInfo(FrameBuffersInfo& info) const {
  info = state_ != nullptr ? state_->buffers : FrameBuffersInfo{};
}

void CMovieDecoder::RegisterFrameBuffers(const FrameBuffersInfo& info) {
  if (state_ == nullptr) return;
  FrameBuffersInfo& own = state_->buffers;
  for (uint32_t i = 0; i < own.bufferSetCount; ++i) {
    auto take = [](PlaneBuffer& mine, const PlaneBuffer& given) {
      // A plane the movie lacks stays null whatever the caller passes, and CopyPlane skips null
      // buffers.
      mine.buffer = mine.allocate ? given.buffer : nullptr;
      mine.pitch = given.pitch;
    };
    take(own.sets[i].y, info.sets[i].y);
    take(own.sets[i].chromaRed, info.sets[i].chromaRed);
    take(own.sets[i].chromaBlue, info.sets[i].chromaBlue);
    take(own.sets[i].alpha, info.sets[i].alpha);
  }
}

double CMovieDecoder::FrameTime(uint32_t frame) const {
  // Frame 0 would wrap around in the subtraction below.
  if (frameRate_ == 0 || frame == 0) return clockStart_;
  // At 30000/1001, frame 31 is due 30 x 1001 / 30000 = 1.001 seconds after the origin.
  return clockStart_ + static_cast<double>(frame - 1) * frameRateDivisor_ / frameRate_;
}

bool CMovieDecoder::Wait() {
  // Answering true while closed or paused keeps the caller waiting on the current frame.
  if (state_ == nullptr || paused_) return true;
  return Now() < FrameTime(currentFrame_);
}

bool CMovieDecoder::ShouldSkip() {
  // The last frame is never skipped, even in a looping movie.
  if (state_ == nullptr || paused_ || currentFrame_ >= frameCount_) return false;
  return Now() >= FrameTime(currentFrame_ + 1);
}

void CMovieDecoder::NextFrame() {
  if (state_ == nullptr) return;
  if (currentFrame_ < frameCount_) {
    ++currentFrame_;
    return;
  }
  if ((flags_ & kOpenLoop) == 0) return;
  const double length = static_cast<double>(frameCount_) * frameRateDivisor_ / frameRate_;
  Restart(1);
  // Moves the origin by one whole pass instead of resetting it to now, so lateness does not add
  // up. With 100 frames at 25 a second, the last is due at 3.96 s and frame 1 again at 4.00 s.
  clockStart_ += length;
}

void CMovieDecoder::Goto(uint32_t frame) {
  if (state_ == nullptr) return;
  // The clamp needs a count of at least 1, which a successful open guarantees.
  frame = std::clamp<uint32_t>(frame, 1, frameCount_);
  Restart(frame);
  // Puts the origin where the chosen frame is due right now: frame 51 at 25 a second sets it 2
  // seconds back. While paused, pausedAt_ stands in for now, and resuming then adds the length of
  // the pause.
  clockStart_ = (paused_ ? pausedAt_ : Now()) - static_cast<double>(frame - 1) * frameRateDivisor_ / frameRate_;
}

// Back to the start of the container; DoFrame decodes forward to the frame asked for.
void CMovieDecoder::Restart(uint32_t frame) {
  State& s = *state_;
  Rewind(s);
  // Drops frames buffered from the old position and ends draining, after which the decoder takes
  // packets again.
  avcodec_flush_buffers(s.video);
  FlushSoundTracks(s);
  s.demuxEnded = false;
  s.decoderDrained = false;
  // Counts from the container's start, not from the target: for frame 50, DoFrame decodes and
  // discards 49 frames first.
  s.decodedFrames = 0;
  s.lastFrameDone = false;
  currentFrame_ = frame;
}

void CMovieDecoder::Pause(bool paused) {
  // A repeated pause must not move pausedAt_, or the time already spent paused would be lost.
  if (state_ == nullptr || paused == paused_) return;
  if (paused) {
    pausedAt_ = Now();
  } else {
    // Pausing from 10 s to 13 s moves all due times 3 seconds later.
    clockStart_ += Now() - pausedAt_;
  }
  paused_ = paused;
  ISoundSink* sink = CurrentSoundSink();
  if (sink == nullptr) return;
  for (const SoundTrack& track : state_->tracks) {
    if (track.sinkHandle != 0) sink->Pause(track.sinkHandle, paused);
  }
}

bool CMovieDecoder::IsAtEnd() const {
  return state_ != nullptr && (flags_ & kOpenLoop) == 0 && currentFrame_ == frameCount_ && state_->lastFrameDone;
}

void CMovieDecoder::SetVolume(uint32_t track, uint32_t volume) {
  if (state_ == nullptr || track >= kMaxSoundTracks) return;
  volume = std::min<uint32_t>(volume, 32768);
  // Remembered even when no open track has this number, so GetVolume still reports it.
  state_->volumes[track] = volume;
  ISoundSink* sink = CurrentSoundSink();
  for (const SoundTrack& sound : state_->tracks) {
    if (sound.track == track && sink != nullptr && sound.sinkHandle != 0) {
      sink->SetGain(sound.sinkHandle, static_cast<float>(volume) / 32768.0f);
    }
  }
}

uint32_t CMovieDecoder::GetVolume(uint32_t track) const {
  return state_ != nullptr && track < kMaxSoundTracks ? state_->volumes[track] : 32768;
}

uint32_t CMovieDecoder::GetRects(std::span<DirtyRect> out) const {
  if (state_ == nullptr || !state_->anyFrame || out.empty()) return 0;
  out[0] = DirtyRect{0, 0, static_cast<int32_t>(width_), static_cast<int32_t>(height_)};
  return 1;
}

}  // namespace videokit
