// qv-shape: builds a shape stream from a description (see tools/physics/ShapeDescription.h for
// the text form).
//
// Usage
//   qv-shape DESCRIPTION OUT
// Exit codes: 0 written; 1 the description cannot be read or built, or OUT cannot be written (a
// message on stderr); 2 bad usage. OUT is written to "OUT.tmp" and renamed, so a failed run never
// leaves half a file.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/common/ToolFiles.h"
#include "tools/physics/ShapeDescription.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: qv-shape DESCRIPTION OUT\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ostringstream text;
  if (!in || !(text << in.rdbuf())) {
    std::fprintf(stderr, "qv-shape: %s: cannot read the description\n", argv[1]);
    return 1;
  }
  std::vector<uint8_t> bytes;
  std::string error;
  if (!qv::tools::BuildShapeFromDescription(text.str(), bytes, error)) {
    std::fprintf(stderr, "qv-shape: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!qv::tools::WriteFileAtomically(argv[2], bytes, error)) {
    std::fprintf(stderr, "qv-shape: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
