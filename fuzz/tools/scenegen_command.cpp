// qv-scenegen's command line: any words (the input split at zero bytes and line ends, at most 16
// words) either make files or are refused with a reason and nothing to write; a command that
// makes files names each path once, and the files are not empty.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fuzz/common/FuzzCheck.h"
#include "tools/scenegen/SceneGenCommand.h"

namespace {

using qv::fuzz::Check;

constexpr size_t kMaxWords = 16;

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
  std::vector<qv::tools::SceneGenOutput> outputs;
  std::string error;
  const qv::tools::SceneGenResult result = qv::tools::RunSceneGen(words, outputs, error);
  if (result != qv::tools::SceneGenResult::kDone) {
    Check(outputs.empty());
    Check(!error.empty());
    return 0;
  }
  Check(!outputs.empty());
  std::set<std::string> paths;
  for (const qv::tools::SceneGenOutput& output : outputs) {
    Check(paths.insert(output.path).second);
    Check(!output.bytes.empty());
  }
  return 0;
}
