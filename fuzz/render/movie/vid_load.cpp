// A "vid" file from arbitrary bytes, read as the loader thread reads a movie resource; when its
// payload is a movie in memory, the movie is opened through the decoder's memory I/O and its
// first frames are decoded into plane buffers, as a player does. The reader must accept exactly
// the files an independent reading of the layout accepts (written here from the layout alone).
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/render/movie/MovieResource.h"
#include "fuzz/common/FuzzCheck.h"
#include "kits/video/MovieDecoder.h"

namespace {

using qv::fuzz::Check;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A loose-file name that stays inside the mounts: relative, no drive or device, no "..", short.
bool NameAccepted(const std::string& name) {
  if (name.empty() || IsSeparator(name[0]) || name.size() >= 260) return false;
  if (name.find(':') != std::string::npos) return false;
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || IsSeparator(name[i])) {
      if (name.compare(start, i - start, "..") == 0 && i - start == 2) return false;
      start = i + 1;
    }
  }
  return true;
}

bool Accepted(const uint8_t* data, size_t size) {
  if (size < 8 || std::memcmp(data, "VIDO", 4) != 0) return false;
  const uint32_t version = data[4] | data[5] << 8 | data[6] << 16 | static_cast<uint32_t>(data[7]) << 24;
  if (version != 5) return false;
  const uint8_t* payload = data + 8;
  const size_t length = size - 8;
  if (length < 9) return false;
  if (payload[6] == 0) return true;
  const void* end = std::memchr(payload + 8, 0, length - 8);
  if (end == nullptr) return false;
  const size_t nameLength = static_cast<size_t>(static_cast<const uint8_t*>(end) - (payload + 8));
  return NameAccepted(std::string(reinterpret_cast<const char*>(payload + 8), nameLength));
}

// Sound tracks are decoded only when a sink takes them: this one takes every track and drops the
// samples, so the sound path meets the fuzzed containers too.
class DiscardingSink final : public videokit::ISoundSink {
 public:
  uint32_t OpenTrack(uint32_t /*track*/, int channels, int rate) override {
    Check(channels >= 1 && channels <= 2 && rate > 0);
    return ++opened_;
  }
  void Queue(uint32_t /*handle*/, const int16_t* samples, size_t frames) override {
    // Every sample handed over is readable.
    volatile int16_t sum = 0;
    for (size_t i = 0; i < frames; ++i) sum = static_cast<int16_t>(sum + samples[i]);
  }
  void SetGain(uint32_t /*handle*/, float /*gain*/) override {}
  void Pause(uint32_t /*handle*/, bool /*paused*/) override {}
  void CloseTrack(uint32_t /*handle*/) override {}

 private:
  uint32_t opened_ = 0;
};

void InstallSoundSink() {
  static DiscardingSink sink;
  static const bool installed = [] {
    static constexpr uint32_t kTracks[] = {0, 1, 2, 3, 4};
    videokit::SetSoundSink(&sink);
    videokit::SetSoundTracks(kTracks);
    return true;
  }();
  (void)installed;
}

void DecodeSome(const qv::CMovieResource& resource) {
  InstallSoundSink();
  videokit::CMovieDecoder decoder;
  if (!decoder.OpenMemory(resource.payload, qv::kMoviePayloadData, videokit::kOpenLoop)) {
    Check(!decoder.IsOpen() && !decoder.Error().empty());
    return;
  }
  Check(decoder.GetWidth() >= 1 && decoder.GetWidth() <= videokit::kMaxMovieEdge);
  Check(decoder.GetHeight() >= 1 && decoder.GetHeight() <= videokit::kMaxMovieEdge);
  Check(decoder.GetFrameCount() >= 1 && decoder.GetFrameRate() > 0);
  // Large pictures are only opened: their buffers would make each run slow.
  if (static_cast<uint64_t>(decoder.GetWidth()) * decoder.GetHeight() > 512u * 512u) return;
  videokit::FrameBuffersInfo info;
  decoder.GetFrameBuffersInfo(info);
  Check(info.yWidth >= decoder.GetWidth() && info.yHeight >= decoder.GetHeight());
  Check(info.chromaWidth * 2 == info.yWidth && info.chromaHeight * 2 == info.yHeight);
  std::vector<std::vector<uint8_t>> storage;
  for (uint32_t s = 0; s < info.bufferSetCount; ++s) {
    auto give = [&storage](videokit::PlaneBuffer& plane, uint32_t width, uint32_t height) {
      storage.emplace_back(static_cast<size_t>(width) * height);
      plane.buffer = storage.back().data();
      plane.pitch = width;
    };
    give(info.sets[s].y, info.yWidth, info.yHeight);
    give(info.sets[s].chromaRed, info.chromaWidth, info.chromaHeight);
    give(info.sets[s].chromaBlue, info.chromaWidth, info.chromaHeight);
    give(info.sets[s].alpha, info.yWidth, info.yHeight);
  }
  decoder.RegisterFrameBuffers(info);
  for (int i = 0; i < 3; ++i) {
    decoder.DoFrame();
    decoder.NextFrame();
    Check(decoder.GetCurrentFrame() >= 1 && decoder.GetCurrentFrame() <= decoder.GetFrameCount());
  }
  decoder.Goto(2);
  decoder.DoFrame();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::IStreamIn* stream = qv::CreateMemoryStreamIn(data, static_cast<uint32_t>(size));
  if (stream == nullptr) return 0;
  std::string why;
  std::unique_ptr<qv::CMovieResource> resource = qv::ReadMovieResource(*stream, &why);
  stream->Release();
  Check((resource != nullptr) == Accepted(data, size));
  if (resource == nullptr) {
    Check(!why.empty());
    return 0;
  }
  Check(resource->payload->size() == size - 8);
  Check(std::memcmp(resource->payload->data(), data + 8, size - 8) == 0);
  if (!resource->IsFile()) DecodeSome(*resource);
  return 0;
}
