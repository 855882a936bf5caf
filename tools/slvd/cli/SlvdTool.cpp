// qv-slvd FILE: prints the grid of a static-light-volume file and, per grid point (x fastest), the
// light from each of the six directions. Exit code 0 when the file reads, 1 otherwise (the reason
// on stderr), 2 for a usage error.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/slvd/SlvdReader.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qv-slvd FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "qv-slvd: cannot open %s\n", argv[1]);
    return 1;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  qv::tools::slvd::File file;
  std::string error;
  if (!qv::tools::slvd::ReadFile(bytes, file, error)) {
    std::fprintf(stderr, "qv-slvd: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::printf("SLVD version %u, grid %u x %u x %u, %zu records\n", file.version, file.x, file.y, file.z,
              file.records.size());
  for (uint32_t z = 0; z < file.z; ++z) {
    for (uint32_t y = 0; y < file.y; ++y) {
      for (uint32_t x = 0; x < file.x; ++x) {
        std::printf("(%u %u %u)", x, y, z);
        const qv::tools::slvd::Record& record = file.At(x, y, z);
        for (uint32_t d = 0; d < 6; ++d) {
          const qv::tools::slvd::Colour& c = record.light[d];
          std::printf(" %s %.4g %.4g %.4g", qv::tools::slvd::DirectionName(d), c.r, c.g, c.b);
        }
        std::printf("\n");
      }
    }
  }
  return 0;
}
