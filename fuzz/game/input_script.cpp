// The scripted input sequence of a console value: any text is read or refused with a reason.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/InputScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<game::InputScriptStep> steps;
  std::string error;
  const bool ok = game::ParseInputScript(std::string_view(reinterpret_cast<const char*>(data), size), &steps, &error);
  if (ok != error.empty() || (!ok && !steps.empty()) || steps.size() > game::kInputScriptMaxSteps) __builtin_trap();
  uint32_t last = 0;
  for (const game::InputScriptStep& step : steps) {
    if (step.frame < last || step.frame > game::kInputScriptMaxFrame) __builtin_trap();
    last = step.frame;
    // Key names go on to SDL as C text: no NUL or other control byte may reach it.
    for (const char c : step.key) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) __builtin_trap();
    }
  }
  return 0;
}
