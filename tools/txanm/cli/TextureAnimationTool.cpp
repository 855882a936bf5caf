// qv-txanm --rate FPS OUT NAME...: writes the texture animation OUT that plays the texture
// resources NAME... (engine names such as "textures\\spin_0.tex") at FPS frames per second.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tools/txanm/TextureAnimationWriter.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: qv-txanm --rate FPS OUT NAME...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Five is the program, --rate, FPS, OUT and one NAME, so an animation has at least one frame.
  if (argc < 5 || std::strcmp(argv[1], "--rate") != 0) return Usage();
  errno = 0;
  char* end = nullptr;
  const unsigned long long rate = std::strtoull(argv[2], &end, 10);
  // strtoull accepts a minus sign and wraps the value, so the sign is tested apart; end catches
  // text without digits or with a tail such as "30fps", and errno catches overflow.
  if (errno != 0 || end == argv[2] || *end != '\0' || argv[2][0] == '-' || rate > 0xFFFFFFFFull) {
    std::fprintf(stderr, "qv-txanm: the frame rate \"%s\" is not a number from 0 to 4294967295\n", argv[2]);
    return 2;
  }
  std::vector<std::string> names;
  // Names start at argv[4], so the message counts frames from 0.
  for (int i = 4; i < argc; ++i) {
    if (argv[i][0] == '\0') {
      std::fprintf(stderr, "qv-txanm: frame %d names no texture\n", i - 4);
      return 2;
    }
    names.emplace_back(argv[i]);
  }
  const std::vector<uint8_t> bytes = qv::tools::WriteTextureAnimation(static_cast<uint32_t>(rate), names);
  std::ofstream out(argv[3], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Tested after close, so a failed open, write or final flush is reported here.
  if (!out) {
    std::fprintf(stderr, "qv-txanm: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
