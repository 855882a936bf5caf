// qv-skeleton-seeds FOLDER: writes every sample skeleton, framed for the skeleton fuzz target, to
// FOLDER/<name>.bin.
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/anim/SkeletonWriter.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qv-skeleton-seeds FOLDER\n");
    return 2;
  }
  for (const auto& seed : qv::tools::SkeletonSeeds()) {
    const std::string path = std::string(argv[1]) + "/" + seed.name + ".bin";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
    if (!out) {
      std::fprintf(stderr, "qv-skeleton-seeds: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
