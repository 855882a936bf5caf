// Decoding one Vorbis file (10 s of stereo 44.1 kHz tone) to 16-bit PCM: the kit's decoder
// reading the file through its streaming source, against the oggdec command on the same file
// (timed as a whole process, output to /dev/null; skipped when oggdec is not installed), and
// oggdec on a tiny file, the process start-up to subtract from the oggdec figure.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kits/audio/media/Media.h"
#include "tools/sound/media/ToneWriter.h"

namespace {

// A temporary Vorbis file of `frames` frames of stereo 44.1 kHz tone, removed at exit.
class CTempMedia {
 public:
  explicit CTempMedia(uint64_t frames) {
    qvtools::SToneParams tone;
    tone.frequency = 440;
    tone.channels = 2;
    tone.rate = 44100;
    tone.frames = frames;
    std::vector<uint8_t> bytes;
    qvtools::EncodeTone(tone, bytes, nullptr);
    char name[] = "/tmp/qv_decode_bench_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    close(fd);
    path_ = name;
  }
  ~CTempMedia() { unlink(path_.c_str()); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

const std::string& MediaFile() {
  static const CTempMedia media(44100 * 10);
  return media.Path();
}

void BM_KitDecoder(benchmark::State& state) {
  std::vector<int16_t> pcm(4096 * 2);
  uint64_t frames = 0;
  for (auto _ : state) {
    auto source = std::make_unique<audiokit::CFileMediaSource>();
    if (!source->Open(MediaFile(), nullptr)) std::abort();
    audiokit::CVorbisDecoder decoder;
    if (!decoder.Open(std::move(source))) std::abort();
    while (size_t n = decoder.Decode(pcm.data(), 4096)) frames += n;
  }
  state.counters["audio_s_per_s"] =
      benchmark::Counter(static_cast<double>(frames) / 44100.0, benchmark::Counter::kIsRate);
}

// oggdec on `path`, timed as a whole process.
void RunOggdec(benchmark::State& state, const std::string& path, double audioSeconds) {
  if (std::system("command -v oggdec >/dev/null 2>&1") != 0) {
    state.SkipWithError("oggdec is not installed");
    return;
  }
  const std::string command = "oggdec -Q -o /dev/null " + path;
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("oggdec failed");
  state.counters["audio_s_per_s"] =
      benchmark::Counter(audioSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Oggdec(benchmark::State& state) { RunOggdec(state, MediaFile(), 10.0); }

// The same command on a 100-frame file: the process start-up that BM_Oggdec includes.
void BM_OggdecStartup(benchmark::State& state) {
  static const CTempMedia tiny(100);
  RunOggdec(state, tiny.Path(), 100.0 / 44100);
}

BENCHMARK(BM_KitDecoder)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Oggdec)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OggdecStartup)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
