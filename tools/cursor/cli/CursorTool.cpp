// qv-cursor samples FOLDER: writes the sample cursor files (SampleCursorFiles) into FOLDER.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "tools/cursor/CursorWriter.h"

// Stops at the first file that fails and answers 1; files written before it stay in the folder.
// Wrong arguments answer 2.
int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "samples") != 0) {
    std::fprintf(stderr, "usage: qv-cursor samples FOLDER\n");
    return 2;
  }
  for (const auto& [name, bytes] : qv::tools::SampleCursorFiles()) {
    const std::string path = std::string(argv[2]) + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state, so this test also catches a missing
    // folder.
    if (!out) {
      std::fprintf(stderr, "qv-cursor: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
