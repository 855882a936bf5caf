// Writes the "vid" seed corpus with the clip encoder and the "vid" writer:
// movie_fuzz_seeds <fuzz/render/movie>.
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/video/VidWriter.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: movie_fuzz_seeds FOLDER\n");
    return 2;
  }
  using qv::tools::ClipSpec;
  // The folder must already exist, as ofstream creates files but no directories.
  const std::string folder = std::string(argv[1]) + "/corpus/vid_load/";
  auto write = [&folder](const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(folder + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  // The alpha, jpeg and sound clips start as copies of this one, so a change to its size or frame
  // count carries over to them, except that sound sets its own two frames.
  ClipSpec lossless;
  lossless.width = 16;
  lossless.height = 8;
  lossless.frames = 3;
  write("lossless.vid", qv::tools::WriteVidMemory(qv::tools::EncodeClip(lossless)));
  ClipSpec alpha = lossless;
  alpha.alpha = true;
  write("alpha.vid", qv::tools::WriteVidMemory(qv::tools::EncodeClip(alpha)));
  ClipSpec jpeg = lossless;
  jpeg.codec = qv::tools::ClipCodec::kJpeg;
  write("jpeg.vid", qv::tools::WriteVidMemory(qv::tools::EncodeClip(jpeg)));
  ClipSpec sound = lossless;
  sound.frames = 2;
  sound.soundTracks = 1;
  write("sound.vid", qv::tools::WriteVidMemory(qv::tools::EncodeClip(sound)));
  write("channelswitch.vid", qv::tools::WriteVidMemory(qv::tools::EncodeChannelSwitchClip(3, 2)));
  // An FFmpeg concat script is text that names another file. The resource reader does not look
  // inside a memory payload, so it is the decoder that meets this one.
  const std::string concat = "ffconcat version 1.0\nfile clip.mkv\n";
  write("concat.vid", qv::tools::WriteVidMemory(std::vector<uint8_t>(concat.begin(), concat.end())));
  write("file.vid", qv::tools::WriteVidFile("movies\\intro.mkv"));
  // The middle component is exactly "..", which vid_load expects the reader to refuse.
  write("parent.vid", qv::tools::WriteVidFile("movies\\..\\x.mkv"));
  // Same clip under version 6, where vid_load accepts only 5.
  write("version6.vid", qv::tools::WriteVidMemory(qv::tools::EncodeClip(lossless), 6));
  return 0;
}
