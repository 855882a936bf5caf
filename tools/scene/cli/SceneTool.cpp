// qv-scene: runs a scene command (SceneCommand.h has the forms) and prints its report. Exit codes:
// 0 done, 1 the world's reader refused the file (or it could not be read), 2 bad arguments.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/scene/SceneCommand.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string report;
  std::string error;
  switch (qv::tools::RunScene(args, report, error)) {
    case qv::tools::SceneResult::kBadArguments:
      std::fprintf(stderr, "qv-scene: %s\n%s", error.c_str(), qv::tools::SceneUsage());
      return 2;
    case qv::tools::SceneResult::kRefused:
      std::fprintf(stderr, "qv-scene: %s\n", error.c_str());
      return 1;
    case qv::tools::SceneResult::kDone:
      break;
  }
  std::fputs(report.c_str(), stdout);
  return 0;
}
