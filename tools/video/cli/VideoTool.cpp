// qv-video [--jpeg] [--size WxH] [--frames N] [--rate FPS] [--sound TRACKS] [--alpha] OUT.vid
//   Encodes a generated clip (lossless by default, or JPEG frames; Matroska, with TRACKS sound
//   tracks) and writes it wrapped in a "vid" movie resource.
// qv-video --file NAME OUT.vid
//   Writes a "vid" resource that names the loose movie file NAME instead.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "tools/video/VidWriter.h"

namespace {

// Returns 2 so that callers can pass it on as the exit code; a failed encode or write exits with 1
// instead.
int Usage() {
  std::fprintf(stderr,
               "usage: qv-video [--jpeg] [--size WxH] [--frames N] [--rate FPS] [--sound TRACKS] [--alpha] OUT.vid\n"
               "       qv-video --file NAME OUT.vid\n");
  return 2;
}

// Accepts decimal text that is used up to its end and lies in low..high; `out` is left as it was
// on failure. The minus sign has to be refused by hand because strtoull takes it and wraps the
// value round. The range is checked on the wide value, before the cast could cut it.
bool ParseNumber(const char* text, uint32_t low, uint32_t high, uint32_t& out) {
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || text[0] == '-' || value < low || value > high) return false;
  out = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  qv::tools::ClipSpec spec;
  std::string fileName;
  bool named = false;
  int i = 1;
  // The last argument is the output path, so the loop stops before it and `value` is null when the
  // next word is that path. With "--rate OUT.vid" the option finds no value and falls through to
  // the usage message.
  for (; i < argc - 1; ++i) {
    const std::string option = argv[i];
    const char* value = i + 1 < argc - 1 ? argv[i + 1] : nullptr;
    if (option == "--jpeg") {
      spec.codec = qv::tools::ClipCodec::kJpeg;
    } else if (option == "--alpha") {
      spec.alpha = true;
    } else if (option == "--file" && value != nullptr) {
      fileName = value;
      named = true;
      ++i;
    } else if (option == "--size" && value != nullptr) {
      const char* x = std::strchr(value, 'x');
      if (x == nullptr) return Usage();
      const std::string width(value, x);
      // The text splits at the first 'x'. "64x" leaves an empty height and "64x32x2" leaves
      // "32x2"; ParseNumber refuses both.
      if (!ParseNumber(width.c_str(), 2, 4096, spec.width) || !ParseNumber(x + 1, 2, 4096, spec.height)) return Usage();
      ++i;
    } else if (option == "--frames" && value != nullptr) {
      if (!ParseNumber(value, 1, 100000, spec.frames)) return Usage();
      ++i;
    } else if (option == "--rate" && value != nullptr) {
      if (!ParseNumber(value, 1, 240, spec.rate)) return Usage();
      ++i;
    } else if (option == "--sound" && value != nullptr) {
      if (!ParseNumber(value, 0, 8, spec.soundTracks)) return Usage();
      ++i;
    } else {
      return Usage();
    }
  }
  // With no arguments i is 1 and argc - 1 is 0, so a missing output path ends here.
  if (i != argc - 1) return Usage();
  std::vector<uint8_t> bytes;
  if (named) {
    if (fileName.empty()) return Usage();
    bytes = qv::tools::WriteVidFile(fileName);
  } else {
    std::string error;
    const std::vector<uint8_t> clip = qv::tools::EncodeClip(spec, &error);
    if (clip.empty()) {
      std::fprintf(stderr, "qv-video: %s\n", error.c_str());
      return 1;
    }
    bytes = qv::tools::WriteVidMemory(clip);
  }
  const std::string out = argv[argc - 1];
  // The bytes go to a neighbouring file first, so a failed write leaves an earlier output
  // untouched.
  const std::string temporary = out + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing before the test flushes the buffer, so an error that shows only then, such as a full
    // disk, is still caught.
    file.close();
    if (!file) {
      std::remove(temporary.c_str());
      std::fprintf(stderr, "qv-video: cannot write %s\n", out.c_str());
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), out.c_str()) != 0) {
    std::remove(temporary.c_str());
    std::fprintf(stderr, "qv-video: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
