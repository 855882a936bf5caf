/*
 * Reads a description, passes its text to the build callback together with a loader for the files
 * it names, and writes what the callback produced. Nothing is written until the build has
 * succeeded, so a refused description leaves an earlier OUT untouched.
 */
#include "tools/common/DescriptionTool.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/common/ToolFiles.h"

namespace qv::tools {

namespace {

bool ReadWhole(const std::filesystem::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (!in || !(text << in.rdbuf())) return false;
  bytes = text.str();
  return true;
}

}  // namespace

int RunDescriptionTool(int argc, char** argv, const char* toolName, const DescriptionBuilder& build) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DESCRIPTION OUT\n", toolName);
    return 2;
  }
  const std::filesystem::path description = argv[1];
  std::string text;
  if (!ReadWhole(description, text)) {
    std::fprintf(stderr, "%s: %s: cannot read the description\n", toolName, argv[1]);
    return 1;
  }
  // Empty when the description is given as a bare file name; joined paths are then relative to the
  // current directory.
  const std::filesystem::path folder = description.parent_path();
  // The reason does not say which file failed; the builder knows the path it asked for and can add
  // it.
  const DescribedFileLoader load = [&](const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::string data;
    if (!ReadWhole(folder / path, data)) {
      error = "cannot read the file";
      return false;
    }
    bytes.assign(data.begin(), data.end());
    return true;
  };
  std::vector<uint8_t> out;
  std::string error;
  if (!build(text, load, out, error)) {
    std::fprintf(stderr, "%s: %s: %s\n", toolName, argv[1], error.c_str());
    return 1;
  }
  if (!WriteFileAtomically(argv[2], out, error)) {
    std::fprintf(stderr, "%s: %s\n", toolName, error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace qv::tools
