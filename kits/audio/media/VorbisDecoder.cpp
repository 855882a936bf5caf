/*
 * Connects an IMediaSource to vorbisfile through callbacks and hands out interleaved 16-bit
 * samples. Open accepts a stream only after checking all its links, and fixes the channel count,
 * rate and length that later calls rely on. Damage met in Decode sets failed_, and further
 * decoding gives nothing until SeekFrame succeeds or a new Open clears it. DecodeAll runs the same
 * calls from frame 0 to fill one buffer.
 */
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <cstdio>

#include "kits/audio/media/VorbisDecoder.h"

namespace audiokit {

// vorbisfile's state and the source it reads, behind the header so users never see vorbisfile.
struct CVorbisDecoder::SState {
  std::unique_ptr<IMediaSource> source;
  uint64_t offset = 0;  // the source's position, kept here because the interface has no tell
  OggVorbis_File file{};
  bool fileOpen = false;

  // Follows fread's convention: the result counts whole items, while offset counts bytes.
  static size_t ReadCb(void* ptr, size_t size, size_t count, void* self) {
    auto* s = static_cast<SState*>(self);
    if (size == 0 || count == 0) return 0;
    const size_t got = s->source->Read(ptr, size * count);
    s->offset += got;
    return got / size;
  }
  static int SeekCb(void* self, ogg_int64_t offset, int whence) {
    auto* s = static_cast<SState*>(self);
    const auto size = static_cast<int64_t>(s->source->Size());
    int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<int64_t>(s->offset);
    else if (whence == SEEK_END) base = size;
    else if (whence != SEEK_SET) return -1;
    // Tests the range before adding, so base + offset cannot overflow. With size 100 and the
    // position at 40, SEEK_CUR accepts -40 to 60.
    if (offset < -base || offset > size - base) return -1;
    const auto target = static_cast<uint64_t>(base + offset);
    if (!s->source->Seek(target)) return -1;
    s->offset = target;
    return 0;
  }
  static long TellCb(void* self) { return static_cast<long>(static_cast<SState*>(self)->offset); }
};

CVorbisDecoder::CVorbisDecoder() = default;

CVorbisDecoder::~CVorbisDecoder() { Close(); }

void CVorbisDecoder::Close() {
  // Must run before state_ is reset, while the vorbisfile state and the source behind it still
  // exist.
  if (state_ && state_->fileOpen) ov_clear(&state_->file);
  state_.reset();
  channels_ = rate_ = 0;
  frames_ = position_ = 0;
}

bool CVorbisDecoder::IsOpen() const { return state_ != nullptr; }

bool CVorbisDecoder::Fail(std::string text) {
  failed_ = true;
  error_ = std::move(text);
  return false;
}

bool CVorbisDecoder::Open(std::unique_ptr<IMediaSource> source) {
  Close();
  failed_ = false;
  error_.clear();
  if (!source) return Fail("no media source");
  state_ = std::make_unique<SState>();
  state_->source = std::move(source);
  // Puts the source at byte 0, matching the offset a new SState starts with.
  if (!state_->source->Seek(0)) {
    Close();
    return Fail("media source cannot seek");
  }
  // No close callback: SState owns the source and frees it itself. The callbacks get the SState's
  // heap address, which stays the same until state_ is reset.
  const ov_callbacks callbacks{&SState::ReadCb, &SState::SeekCb, nullptr, &SState::TellCb};
  const int rc = ov_open_callbacks(state_.get(), &state_->file, nullptr, 0, callbacks);
  if (rc != 0) {
    // ov_open_callbacks clears the file itself on failure.
    state_.reset();
    return Fail(rc == OV_ENOTVORBIS ? "not Ogg Vorbis media" : "damaged Vorbis headers");
  }
  state_->fileOpen = true;

  // Every link of a chained stream must match the first: the caller sizes buffers and voices
  // from one channel count and rate.
  const long links = ov_streams(&state_->file);
  const vorbis_info* first = ov_info(&state_->file, 0);
  if (links < 1 || !first) {
    Close();
    return Fail("Vorbis media without a stream");
  }
  if (first->channels < 1 || first->channels > kMaxChannels) {
    // Copied before Close, because first points into memory that ov_clear frees; the same holds
    // for the rate below.
    const int n = first->channels;
    Close();
    return Fail("Vorbis media with " + std::to_string(n) + " channels (at most 2)");
  }
  if (first->rate < kMinRate || first->rate > kMaxRate) {
    const long r = first->rate;
    Close();
    return Fail("Vorbis media at " + std::to_string(r) + " Hz (8000 to 192000 allowed)");
  }
  for (long i = 1; i < links; ++i) {
    const vorbis_info* info = ov_info(&state_->file, static_cast<int>(i));
    if (!info || info->channels != first->channels || info->rate != first->rate) {
      Close();
      return Fail("chained Vorbis media whose links differ in channels or rate");
    }
  }
  // Link -1 asks for the length of all links together.
  const ogg_int64_t total = ov_pcm_total(&state_->file, -1);
  if (total < 0) {
    Close();
    return Fail("Vorbis media without a known length");
  }
  channels_ = first->channels;
  rate_ = static_cast<int>(first->rate);
  frames_ = static_cast<uint64_t>(total);
  position_ = 0;
  return true;
}

// Returns fewer frames than asked at the end of the media. On damage it returns 0, even if this
// call had already written some frames to out, and leaves position_ alone; only the failed state
// tells this 0 from the end.
size_t CVorbisDecoder::Decode(int16_t* out, size_t frames) {
  if (!state_ || failed_ || frames == 0) return 0;
  const size_t frameBytes = static_cast<size_t>(channels_) * 2;
  size_t done = 0;
  while (done < frames) {
    // ov_read wants an int length; ask for whole frames only.
    size_t want = (frames - done) * frameBytes;
    // Caps one request at 1 MiB, rounded down to whole frames, so it fits an int: 300000 stereo
    // frames need 1200000 bytes, and the first request is cut to 1048576, or 262144 frames.
    if (want > (1u << 20)) want = (1u << 20) / frameBytes * frameBytes;
    int link = 0;
    // The constants ask for little-endian, 2-byte, signed samples. One call may give far less than
    // asked, hence the loop.
    const long got = ov_read(&state_->file, reinterpret_cast<char*>(out + done * channels_),
                             static_cast<int>(want), 0, 2, 1, &link);
    if (got == 0) break;  // end of media
    if (got < 0) {
      if (got == OV_HOLE) continue;  // a gap in the pages: vorbisfile skips it
      Fail("damaged Vorbis data");
      return 0;
    }
    const vorbis_info* info = ov_info(&state_->file, link);
    // Checked after each read because link is known only then; a mismatch would make the frame
    // count below wrong.
    if (!info || info->channels != channels_ || info->rate != rate_ ||
        static_cast<size_t>(got) % frameBytes != 0 || static_cast<size_t>(got) > want) {
      Fail("Vorbis link changed its format while decoding");
      return 0;
    }
    done += static_cast<size_t>(got) / frameBytes;
  }
  position_ += done;
  return done;
}

// Seeking to exactly Frames() is allowed. A success clears failed_, so decoding can go on after
// damage; error_ keeps its old text.
bool CVorbisDecoder::SeekFrame(uint64_t frame) {
  if (!state_) return Fail("decoder is not open");
  if (frame > frames_) return Fail("seek past the end of the media");
  if (ov_pcm_seek(&state_->file, static_cast<ogg_int64_t>(frame)) != 0) return Fail("seek failed in damaged Vorbis media");
  failed_ = false;
  position_ = frame;
  return true;
}

bool DecodeAll(CVorbisDecoder& decoder, uint64_t maxFrames, std::vector<int16_t>& pcm,
               std::string* error) {
  pcm.clear();
  if (!decoder.IsOpen()) {
    if (error) *error = "decoder is not open";
    return false;
  }
  // Stands before the resize, so a length claimed by the stream cannot make the buffer larger than
  // maxFrames allows.
  if (decoder.Frames() > maxFrames) {
    if (error) *error = "media too long to decode whole";
    return false;
  }
  const auto channels = static_cast<size_t>(decoder.Channels());
  pcm.resize(static_cast<size_t>(decoder.Frames()) * channels);
  if (!decoder.SeekFrame(0)) {
    if (error) *error = decoder.Error();
    return false;
  }
  size_t done = 0;
  const size_t total = static_cast<size_t>(decoder.Frames());
  while (done < total) {
    const size_t got = decoder.Decode(pcm.data() + done * channels, total - done);
    // Zero means either the end or a failure; HasFailed below separates the two, and a failure
    // discards the frames already decoded.
    if (got == 0) break;
    done += got;
  }
  if (decoder.HasFailed()) {
    if (error) *error = decoder.Error();
    pcm.clear();
    return false;
  }
  // A stream may hold fewer frames than its last granule claims.
  pcm.resize(done * channels);
  return true;
}

}  // namespace audiokit
