// qv-anim: animation files for content builds, and a look at how the engine plays them.
//
// Usage
//   qv-anim build DESCRIPTION OUT
//       Writes the animation file (a skeleton and its clips) that the description describes (see
//       tools/anim/AnimationDescription.h for the text form). OUT is written to "OUT.tmp" and
//       renamed, so a failed run never leaves half a file.
//   qv-anim play FILE CLIP --ms N [--once] [--set NAME]
//       Plays the clip through the engine's own animation code for N milliseconds in 60 Hz frames
//       and prints each key string passed, then the root pose and the root motion
//       (tools/anim/play/AnimationPlayer.h).
// Exit codes: 0 done; 1 the input cannot be read, built or played, or OUT cannot be written (a
// message on stderr); 2 bad usage.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/anim/AnimationDescription.h"
#include "tools/anim/play/AnimationPlayer.h"
#include "tools/common/DescriptionTool.h"

namespace {

constexpr char kUsage[] =
    "usage: qv-anim build DESCRIPTION OUT\n"
    "       qv-anim play FILE CLIP --ms N [--once] [--set NAME]\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "build") == 0) {
    // The runner reads its DESCRIPTION and OUT from the words after the command.
    return qv::tools::RunDescriptionTool(argc - 1, argv + 1, "qv-anim build", &qv::tools::BuildAnimationFile);
  }
  if (argc >= 2 && std::strcmp(argv[1], "play") == 0) {
    const std::vector<std::string> args(argv + 2, argv + argc);
    std::string out;
    std::string err;
    const int result = qv::tools::RunPlayCommand(args, out, err);
    std::fputs(out.c_str(), stdout);
    std::fputs(err.c_str(), stderr);
    return result;
  }
  std::fputs(kUsage, stderr);
  return 2;
}
