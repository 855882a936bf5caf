// qv-anix-seeds FOLDER: writes every sample property-track data set (the "anix" fuzz target's seed
// corpus) to FOLDER/<name>.anix.
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/anix/AnixWriter.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qv-anix-seeds FOLDER\n");
    return 2;
  }
  for (const auto& seed : qv::tools::AnixSeeds()) {
    const std::string path = std::string(argv[1]) + "/" + seed.name + ".anix";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
    if (!out) {
      std::fprintf(stderr, "qv-anix-seeds: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
