// qv-movie-seeds FOLDER: writes every sample movie to FOLDER/<name>.gfx.
#include <cstdio>
#include <string>

#include "tools/common/ToolFiles.h"
#include "tools/ui/MovieSeeds.h"

// Builds all the samples before writing the first one. A failed write ends the run with exit code
// 1 and leaves the files already written in place; bad usage gives 2.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qv-movie-seeds FOLDER\n");
    return 2;
  }
  for (const auto& seed : qv::tools::MovieSeeds()) {
    const std::string path = std::string(argv[1]) + "/" + seed.name + ".gfx";
    std::string error;
    if (!qv::tools::WriteFileAtomically(path, seed.bytes, error)) {
      std::fprintf(stderr, "qv-movie-seeds: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
