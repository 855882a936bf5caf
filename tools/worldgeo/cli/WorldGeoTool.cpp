// qv-worldgeo: builds a world's collision data ("ObjRes.WorldPhysics" record bytes) from a world
// geometry description (see tools/worldgeo/WorldGeoDescription.h for the text form). Content
// builds hand the result to qv-objres --record, which puts it into the world's object resource.
//
// Usage
//   qv-worldgeo DESCRIPTION OUT
// Exit codes: 0 written; 1 the description cannot be read or built, or OUT cannot be written (a
// message on stderr); 2 bad usage.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/common/ToolFiles.h"
#include "tools/worldgeo/WorldGeoDescription.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: qv-worldgeo DESCRIPTION OUT\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ostringstream text;
  if (!in || !(text << in.rdbuf())) {
    std::fprintf(stderr, "qv-worldgeo: %s: cannot read the description\n", argv[1]);
    return 1;
  }
  qv::tools::WorldPhysicsDesc desc;
  std::string error;
  if (!qv::tools::ParseWorldGeoDescription(text.str(), desc, error)) {
    std::fprintf(stderr, "qv-worldgeo: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!qv::tools::WriteFileAtomically(argv[2], qv::tools::WriteWorldPhysics(desc), error)) {
    std::fprintf(stderr, "qv-worldgeo: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
