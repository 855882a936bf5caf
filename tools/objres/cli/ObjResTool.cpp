// qv-objres: builds an object resource (or only its object list or property database) from a
// description (see tools/objres/ObjResDescription.h for the text form).
//
// Usage
//   qv-objres [--format objres|objlist|propdb] [--record TYPE FILE]... DESCRIPTION OUT
// Each --record puts FILE's bytes into the object resource as a record of the resource type TYPE
// (such as "ObjRes.WorldPhysics" from qv-worldgeo), before the object list.
// Exit codes: 0 written; 1 the description cannot be read or built, or OUT cannot be written (a
// message on stderr); 2 bad usage. OUT is written to "OUT.tmp" and renamed, so a failed run never
// leaves half a file.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/common/ToolFiles.h"
#include "tools/objres/ObjResDescription.h"

namespace {

int Usage() {
  std::fputs("usage: qv-objres [--format objres|objlist|propdb] [--record TYPE FILE]... DESCRIPTION OUT\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string format = "objres";
  std::vector<qv::tools::ExtraObjResRecord> records;
  while (args.size() > 2 && (args[0] == "--format" || args[0] == "--record")) {
    if (args[0] == "--format") {
      format = args[1];
      args.erase(args.begin(), args.begin() + 2);
      continue;
    }
    if (args.size() < 5 || args[1].empty()) return Usage();
    std::ifstream record(args[2], std::ios::binary);
    std::ostringstream bytes;
    if (!record || !(bytes << record.rdbuf())) {
      std::fprintf(stderr, "qv-objres: %s: cannot read the record\n", args[2].c_str());
      return 1;
    }
    const std::string data = bytes.str();
    records.push_back({args[1], std::vector<uint8_t>(data.begin(), data.end())});
    args.erase(args.begin(), args.begin() + 3);
  }
  if (args.size() != 2 || (format != "objres" && format != "objlist" && format != "propdb")) return Usage();

  std::ifstream in(args[0], std::ios::binary);
  std::ostringstream text;
  if (!in || !(text << in.rdbuf())) {
    std::fprintf(stderr, "qv-objres: %s: cannot read the description\n", args[0].c_str());
    return 1;
  }
  qv::tools::BuiltObjRes built;
  std::string error;
  if (!qv::tools::BuildObjResFromDescription(text.str(), built, error, records)) {
    std::fprintf(stderr, "qv-objres: %s: %s\n", args[0].c_str(), error.c_str());
    return 1;
  }
  const std::vector<uint8_t>& bytes = format == "objlist"  ? built.objectList
                                      : format == "propdb" ? built.propertyDatabase
                                                           : built.objectResource;
  if (bytes.empty()) {
    std::fprintf(stderr, "qv-objres: %s: the description has no %s\n", args[0].c_str(),
                 format == "objlist" ? "object list" : "property record");
    return 1;
  }
  std::string writeError;
  if (!qv::tools::WriteFileAtomically(args[1], bytes, writeError)) {
    std::fprintf(stderr, "qv-objres: %s\n", writeError.c_str());
    return 1;
  }
  return 0;
}
