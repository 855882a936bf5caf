// qv-fxbuild [--container-version 3|4] SOURCE.fx OUTPUT.fxo: compiles an effect source
// (tools/fxbuild/EffectCompiler.h describes the language), checks its GLSL with glslangValidator
// and writes the ".fxo" container (version 4 unless asked otherwise). Faults go to stderr as
// "SOURCE:LINE: message"; the exit status is 1 for a build fault, 2 for a bad command line.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/common/ToolFiles.h"
#include "tools/fxbuild/check/EffectFileBuild.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: qv-fxbuild [--container-version 3|4] SOURCE.fx OUTPUT.fxo\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  qv::tools::EffectFileBuildOptions options;
  int at = 1;
  if (at < argc && std::strcmp(argv[at], "--container-version") == 0) {
    if (at + 1 >= argc) return Usage();
    const std::string version = argv[at + 1];
    if (version != "3" && version != "4") {
      std::fprintf(stderr, "qv-fxbuild: the container version is 3 or 4, not \"%s\"\n", version.c_str());
      return 2;
    }
    options.containerVersion = version == "3" ? 3 : 4;
    at += 2;
  }
  if (argc - at != 2 || argv[at][0] == '-' || argv[at + 1][0] == '\0') return Usage();
  const std::string source = argv[at];
  const std::string output = argv[at + 1];

  std::vector<uint8_t> container;
  qv::tools::EffectBuildError error;
  if (!qv::tools::BuildEffectFile(source, options, container, error)) {
    std::fprintf(stderr, "qv-fxbuild: %s\n", error.Format().c_str());
    return 1;
  }
  std::string writeError;
  if (!qv::tools::WriteFileAtomically(output, container, writeError)) {
    std::fprintf(stderr, "qv-fxbuild: %s\n", writeError.c_str());
    return 1;
  }
  return 0;
}
