// qv-anim-seeds FOLDER: writes every sample animation file (the animation fuzz target's seed
// corpus) to FOLDER/<name>.anim.
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/anim/AnimationWriter.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qv-anim-seeds FOLDER\n");
    return 2;
  }
  for (const auto& seed : qv::tools::AnimationSeeds()) {
    const std::string path = std::string(argv[1]) + "/" + seed.name + ".anim";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(seed.bytes.data()),
              static_cast<std::streamsize>(seed.bytes.size()));
    if (!out) {
      std::fprintf(stderr, "qv-anim-seeds: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
