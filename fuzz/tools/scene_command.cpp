// qv-scene's command line: any words (the input split at zero bytes and line ends, at most 16
// words) are either a "cull" command with a world path, a finite eye and a unit direction, a
// "trace" command with a world path, each of its four switches at most once and at most one
// non-empty content path, or refused with a reason. No file is read: the world reader has its own target.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/common/FuzzCheck.h"
#include "tools/scene/SceneCommand.h"

namespace {

using qv::fuzz::Check;

constexpr size_t kMaxWords = 16;

bool Finite(const qv::Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> words(1);
  for (size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\0' || c == '\n') {
      if (words.size() == kMaxWords) return 0;
      words.emplace_back();
    } else {
      words.back() += c;
    }
  }
  qv::tools::SceneCommand parsed;
  std::string error;
  const qv::tools::SceneResult result = qv::tools::ParseSceneCommand(words, parsed, error);
  if (result != qv::tools::SceneResult::kDone) {
    Check(result == qv::tools::SceneResult::kBadArguments);
    Check(!error.empty());
    return 0;
  }
  Check(error.empty());
  if (parsed.kind == qv::tools::SceneCommandKind::kTrace) {
    const qv::tools::SceneTraceCommand& trace = parsed.trace;
    Check(words[0] == "trace" && trace.world == words[1] && !trace.world.empty());
    const int switches = trace.noShadows + trace.casterDebug + trace.noDeferred + trace.ortho;
    size_t contentWords = 0;
    for (size_t i = 2; i + 1 < words.size(); ++i) {
      if (words[i] == "--content") {
        Check(contentWords == 0 && trace.content == words[i + 1]);
        contentWords = 2;
        ++i;
      }
    }
    Check(contentWords == 0 ? trace.content.empty() : !trace.content.empty());
    Check(static_cast<size_t>(switches) + 2 + contentWords == words.size());
    Check(!trace.clipPlane && !trace.noLights && trace.frames == 1);
    return 0;
  }
  const qv::tools::SceneCullCommand& command = parsed.cull;
  Check(words[0] == "cull" && command.world == words[1]);
  Check(Finite(command.eye) && Finite(command.dir));
  const float length = std::sqrt(command.dir.x * command.dir.x + command.dir.y * command.dir.y +
                                 command.dir.z * command.dir.z);
  Check(std::fabs(length - 1.0f) < 1e-3f);
  return 0;
}
