// qv-scenegen: runs a generator of the scene writers and writes its files (SceneGenCommand.h has
// the forms). Exit codes: 0 written, 1 a generator refused its input or a file could not be
// written, 2 bad arguments.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "tools/scenegen/SceneGenCommand.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::vector<qv::tools::SceneGenOutput> outputs;
  std::string error;
  switch (qv::tools::RunSceneGen(args, outputs, error)) {
    case qv::tools::SceneGenResult::kBadArguments:
      std::fprintf(stderr, "qv-scenegen: %s\n%s", error.c_str(), qv::tools::SceneGenUsage());
      return 2;
    case qv::tools::SceneGenResult::kRefused:
      std::fprintf(stderr, "qv-scenegen: %s\n", error.c_str());
      return 1;
    case qv::tools::SceneGenResult::kDone:
      break;
  }
  for (const qv::tools::SceneGenOutput& output : outputs) {
    const std::filesystem::path path(output.path);
    std::error_code code;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), code);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(output.bytes.data()),
              static_cast<std::streamsize>(output.bytes.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "qv-scenegen: cannot write %s\n", output.path.c_str());
      return 1;
    }
    std::printf("%s: %zu bytes\n", output.path.c_str(), output.bytes.size());
  }
  return 0;
}
