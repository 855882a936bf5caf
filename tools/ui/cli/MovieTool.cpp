// qv-movie: builds a UI kit movie from a description (see
// tools/ui/MovieDescription.h for the text form).
//
// Usage
//   qv-movie DESCRIPTION OUT
// Font files named in the description are found relative to the description's folder.
// Exit codes: 0 written; 1 the description cannot be read or built, or OUT cannot be written (a
// message on stderr); 2 bad usage. OUT is written to "OUT.tmp" and renamed, so a failed run never
// leaves half a file.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/common/ToolFiles.h"
#include "tools/ui/MovieDescription.h"

namespace {

bool ReadWhole(const std::filesystem::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (!in || !(text << in.rdbuf())) return false;
  bytes = text.str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: qv-movie DESCRIPTION OUT\n", stderr);
    return 2;
  }
  const std::filesystem::path description = argv[1];
  std::string text;
  if (!ReadWhole(description, text)) {
    std::fprintf(stderr, "qv-movie: %s: cannot read the description\n", argv[1]);
    return 1;
  }
  const std::filesystem::path folder = description.parent_path();
  const qv::tools::MovieFileLoader load = [&](const std::string& path, std::vector<uint8_t>& bytes,
                                                 std::string& error) {
    std::string data;
    if (!ReadWhole(folder / path, data)) {
      error = "cannot read the file";
      return false;
    }
    bytes.assign(data.begin(), data.end());
    return true;
  };
  std::vector<uint8_t> movie;
  std::string error;
  if (!qv::tools::BuildMovie(text, load, movie, error)) {
    std::fprintf(stderr, "qv-movie: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!qv::tools::WriteFileAtomically(argv[2], movie, error)) {
    std::fprintf(stderr, "qv-movie: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
