#pragma once
// The decoder's FFmpeg objects (internal to the video kit).
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "kits/video/MovieDecoder.h"

namespace videokit {

// What the I/O callbacks read: a shared memory block from an offset, or a file.
struct MovieSource {
  std::shared_ptr<const std::vector<uint8_t>> block;
  size_t begin = 0;
  size_t position = 0;  // from begin
  FILE* file = nullptr;
  int64_t fileSize = 0;
  ~MovieSource();
};

struct SoundTrack {
  int stream = -1;
  uint32_t track = 0;
  AVCodecContext* codec = nullptr;
  // Converts decoded frames to the sink track's 16-bit interleaved samples at its rate. Decoders
  // may change a stream's layout, format or rate between frames: the resampler is made again for
  // the frames' own shape whenever it differs from the one it was made for (`from`).
  SwrContext* resampler = nullptr;
  AVChannelLayout fromLayout{};
  int fromFormat = -1;
  int fromRate = 0;
  int channels = 0;
  int rate = 0;  // the sink track's
  uint32_t sinkHandle = 0;
};

struct CMovieDecoder::State {
  MovieSource source;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  int videoStream = -1;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  AVFrame* soundFrame = nullptr;
  SwsContext* scaler = nullptr;
  std::vector<uint8_t> converted;  // a converted frame's planes
  bool demuxEnded = false;
  bool decoderDrained = false;
  uint32_t decodedFrames = 0;  // frames received since the last seek
  bool lastFrameDone = false;
  uint32_t currentSet = 0;
  bool anyFrame = false;
  bool hasAlpha = false;
  FrameBuffersInfo buffers;
  std::vector<SoundTrack> tracks;
  uint32_t volumes[kMaxSoundTracks] = {32768, 32768, 32768, 32768, 32768, 32768, 32768, 32768,
                                       32768, 32768, 32768, 32768, 32768, 32768, 32768, 32768};
  std::vector<int16_t> samples;
  ~State();
};

// I/O callbacks over MovieSource (MovieIo.cpp); null when the context cannot be made.
AVIOContext* CreateMovieIo(MovieSource& source);
// The format opener refuses every nested open (playlists, references to other files).
int RefuseNestedOpen(AVFormatContext* format, AVIOContext** io, const char* url, int flags, AVDictionary** options);

// The sound settings (MovieSound.cpp).
ISoundSink* CurrentSoundSink();
bool IsSoundTrackSelected(uint32_t track);
void OpenSoundTracks(CMovieDecoder::State& state);
void DecodeSoundPacket(CMovieDecoder::State& state, SoundTrack& track, const AVPacket* packet);
void CloseSoundTracks(CMovieDecoder::State& state);
void FlushSoundTracks(CMovieDecoder::State& state);

}  // namespace videokit
