// qv-tone: writes a sine tone as Ogg Vorbis.
// usage: qv-tone [--freq HZ] [--seconds S | --frames N] [--rate HZ] [--channels 1|2]
//                [--amplitude A] [--quality Q] OUT.ogg
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/sound/media/ToneWriter.h"

namespace {

int Usage(const char* why) {
  std::fprintf(stderr,
               "qv-tone: %s\nusage: qv-tone [--freq HZ] [--seconds S | --frames N] [--rate HZ] "
               "[--channels N] [--amplitude A] [--quality Q] OUT.ogg\n",
               why);
  return 2;
}

// Accepts the text only if strtod uses all of it. NaN fails because it is not equal to itself;
// infinity passes here and is turned down by the ranges in main.
bool ParseNumber(const char* text, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end != text && *end == '\0' && value == value;
}

}  // namespace

int main(int argc, char** argv) {
  qvtools::SToneParams tone;
  // Negative means --seconds was not given, since accepted values are above 0.
  double seconds = -1;
  const char* outPath = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0) {
      if (outPath) return Usage("more than one output file");
      outPath = argv[i];
      continue;
    }
    if (i + 1 >= argc) return Usage(("missing value after " + arg).c_str());
    double v = 0;
    if (!ParseNumber(argv[++i], v)) return Usage(("not a number after " + arg).c_str());
    // A known option with a value out of range ends in the same message as an unknown one.
    // Fractions are cut off by the casts, so --frames 10.9 gives 10.
    if (arg == "--freq" && v > 0 && v < 1e6) tone.frequency = v;
    else if (arg == "--seconds" && v > 0 && v <= 3600) seconds = v;
    else if (arg == "--frames" && v >= 1 && v <= 1e9) tone.frames = static_cast<uint64_t>(v);
    else if (arg == "--rate" && v >= 1 && v <= 1e6) tone.rate = static_cast<int>(v);
    else if (arg == "--channels" && v >= 1 && v <= 8) tone.channels = static_cast<int>(v);
    else if (arg == "--amplitude" && v >= 0 && v <= 1) tone.amplitude = v;
    else if (arg == "--quality" && v >= -0.1 && v <= 1) tone.quality = static_cast<float>(v);
    else return Usage(("bad option or value: " + arg).c_str());
  }
  if (!outPath) return Usage("no output file");
  // Worked out after the loop because --rate may follow --seconds; for the same reason --seconds
  // wins over --frames in either order. Half a second at 44100 Hz gives 22050 frames, and adding
  // 0.5 rounds to the nearest frame.
  if (seconds > 0) tone.frames = static_cast<uint64_t>(seconds * tone.rate + 0.5);

  std::vector<uint8_t> bytes;
  std::string error;
  if (!qvtools::EncodeTone(tone, bytes, &error)) {
    std::fprintf(stderr, "qv-tone: %s\n", error.c_str());
    return 1;
  }
  // Opened only after encoding has succeeded, so refused settings leave an existing file as it
  // was.
  FILE* f = std::fopen(outPath, "wb");
  bool written = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Buffered bytes may reach the file only at fclose, so its failure counts as a failed write.
  if (f && std::fclose(f) != 0) written = false;
  if (!written) {
    std::fprintf(stderr, "qv-tone: cannot write %s\n", outPath);
    return 1;
  }
  return 0;
}
