// Decoding frames into the caller's plane buffers.
#include <algorithm>
#include <cstring>

#include "kits/video/DecoderState.h"

namespace videokit {
namespace {

// Decodes the video up to the current frame and copies that picture into the caller's plane
// buffers. DoFrame pulls frames from ReceiveVideoFrame, which also passes sound packets to their
// tracks on the way, and discards those before the wanted one. A picture of the movie's size in a
// planar 4:2:0 layout is copied directly; others are scaled and converted first. decodedFrames and
// currentFrame_ drive the process: their difference says whether to decode on, do nothing or
// restart.
bool IsPlanar420(int format) {
  return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVA420P;
}

// Rows and row length are both cut to what the destination holds, so a short pitch or buffer loses
// picture edges instead of being overrun.
void CopyPlane(const PlaneBuffer& destination, uint32_t rows, uint32_t bufferRows, uint32_t width,
               const uint8_t* source, int sourcePitch) {
  if (destination.buffer == nullptr || source == nullptr) return;
  const uint32_t count = std::min(width, destination.pitch);
  for (uint32_t y = 0; y < std::min(rows, bufferRows); ++y) {
    std::memcpy(destination.buffer + static_cast<size_t>(y) * destination.pitch,
                source + static_cast<ptrdiff_t>(y) * sourcePitch, count);
  }
}

// The next frame out of the video decoder, feeding it packets (and sound packets to their
// tracks) as it asks; false at the end of the stream or on an error.
bool ReceiveVideoFrame(CMovieDecoder::State& s) {
  for (;;) {
    const int received = avcodec_receive_frame(s.video, s.frame);
    if (received == 0) return true;
    if (received != AVERROR(EAGAIN)) return false;
    // At the end of the container a single null packet starts draining. The decoder then hands out
    // the frames it held back and finally reports the end, which leaves the loop above.
    if (s.demuxEnded) {
      if (s.decoderDrained) return false;
      s.decoderDrained = true;
      avcodec_send_packet(s.video, nullptr);
      continue;
    }
    if (av_read_frame(s.format, s.packet) < 0) {
      s.demuxEnded = true;
      continue;
    }
    if (s.packet->stream_index == s.videoStream) {
      // A packet the decoder refuses is skipped: the next ones may still decode.
      avcodec_send_packet(s.video, s.packet);
    } else {
      for (SoundTrack& track : s.tracks) {
        if (track.stream == s.packet->stream_index) DecodeSoundPacket(s, track, s.packet);
      }
    }
    av_packet_unref(s.packet);
  }
}

}  // namespace

bool CMovieDecoder::DoFrame() {
  if (state_ == nullptr) return false;
  State& s = *state_;
  // The decoder only runs forward, so an earlier frame means starting over. When both numbers are
  // equal the loop is skipped and the buffers keep the picture they have.
  if (s.decodedFrames > currentFrame_) Restart(currentFrame_);
  while (s.decodedFrames < currentFrame_) {
    if (!ReceiveVideoFrame(s)) {
      // The container held fewer frames than it announced: its last one ends the movie.
      if (s.decodedFrames > 0) {
        // If 100 frames were announced but 97 came out, the count becomes 97, and the end test and
        // looping use that from now on.
        frameCount_ = s.decodedFrames;
        currentFrame_ = frameCount_;
        s.lastFrameDone = true;
      }
      return false;
    }
    ++s.decodedFrames;
    const bool wanted = s.decodedFrames == currentFrame_;
    bool copied = true;
    if (wanted) {
      const AVFrame* frame = s.frame;
      const bool sameSize = frame->width == static_cast<int>(width_) && frame->height == static_cast<int>(height_);
      const uint8_t* planes[4] = {frame->data[0], frame->data[1], frame->data[2], frame->data[3]};
      int pitches[4] = {frame->linesize[0], frame->linesize[1], frame->linesize[2], frame->linesize[3]};
      // Decoders may change size or format in mid-stream, so this is tested on each wanted frame.
      // A movie with alpha needs a frame that carries it; otherwise the conversion supplies the
      // plane.
      if (!sameSize || !IsPlanar420(frame->format) || (s.hasAlpha && frame->format != AV_PIX_FMT_YUVA420P)) {
        const AVPixelFormat target = s.hasAlpha ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_YUV420P;
        copied = frame->width > 0 && frame->height > 0 && frame->width <= static_cast<int>(kMaxMovieEdge) &&
                 frame->height <= static_cast<int>(kMaxMovieEdge);
        if (copied) {
          // Reuses the scaler while the frame's shape stays the same and replaces it otherwise.
          s.scaler = sws_getCachedContext(s.scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                          static_cast<int>(width_), static_cast<int>(height_), target, SWS_BILINEAR,
                                          nullptr, nullptr, nullptr);
          copied = s.scaler != nullptr;
        }
        if (copied) {
          const size_t ySize = static_cast<size_t>(width_) * height_;
          const uint32_t chromaPitch = (width_ + 1) / 2;
          const size_t chromaSize = static_cast<size_t>(chromaPitch) * ((height_ + 1) / 2);
          // Room for Y, U, V and a full-size alpha plane, with chroma rounded up. A 5x3 picture
          // has 15 Y bytes and 3 x 2 = 6 per chroma plane: U starts at 15, V at 21, alpha at 27,
          // 42 in all.
          s.converted.assign(ySize * 2 + chromaSize * 2, 0);
          uint8_t* out[4] = {s.converted.data(), s.converted.data() + ySize, s.converted.data() + ySize + chromaSize,
                             s.converted.data() + ySize + chromaSize * 2};
          int outPitch[4] = {static_cast<int>(width_), static_cast<int>(chromaPitch), static_cast<int>(chromaPitch),
                             static_cast<int>(width_)};
          copied = sws_scale(s.scaler, frame->data, frame->linesize, 0, frame->height, out, outPitch) > 0;
          for (int i = 0; i < 4; ++i) {
            planes[i] = out[i];
            pitches[i] = outPitch[i];
          }
        }
      }
      if (copied) {
        // The first picture goes to set 0, then the sets alternate. The current set moves on only
        // after a copy, so a failed conversion leaves the last picture current.
        const uint32_t set = s.anyFrame ? (s.currentSet + 1) % s.buffers.bufferSetCount : 0;
        const PlaneSet& target = s.buffers.sets[set];
        const uint32_t chromaWidth = (width_ + 1) / 2;
        const uint32_t chromaHeight = (height_ + 1) / 2;
        CopyPlane(target.y, height_, s.buffers.yHeight, width_, planes[0], pitches[0]);
        // FFmpeg stores U (blue) as plane 1 and V (red) as plane 2.
        CopyPlane(target.chromaBlue, chromaHeight, s.buffers.chromaHeight, chromaWidth, planes[1], pitches[1]);
        CopyPlane(target.chromaRed, chromaHeight, s.buffers.chromaHeight, chromaWidth, planes[2], pitches[2]);
        if (s.hasAlpha) CopyPlane(target.alpha, height_, s.buffers.yHeight, width_, planes[3], pitches[3]);
        s.currentSet = set;
        s.buffers.frameNumber = set;
        s.anyFrame = true;
      }
    }
    // Released only now because planes may point into this frame.
    av_frame_unref(s.frame);
    if (wanted && !copied) return false;
  }
  if (currentFrame_ == frameCount_) s.lastFrameDone = true;
  return true;
}

}  // namespace videokit
