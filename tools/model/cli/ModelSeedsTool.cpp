// qv-model-seeds FOLDER: writes every sample model file (the model_file fuzz target's seed
// corpus) to FOLDER/<name>.
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/model/ModelWriter.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qv-model-seeds FOLDER\n");
    return 2;
  }
  for (const auto& seed : qv::tools::ModelSeeds()) {
    const std::string path = std::string(argv[1]) + "/" + seed.name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
    if (!out) {
      std::fprintf(stderr, "qv-model-seeds: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
