// ForEachConfigLine on arbitrary bytes. Every reported line must be shorter than the limit, hold
// no LF and no zero byte, and be found in the input after the previous line; a comment line is
// never reported.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "engine/core/platform/Platform.h"

namespace {

struct Check {
  std::string_view input;
  size_t searchFrom = 0;
  bool stopOnLine = false;
  size_t lines = 0;
};

bool OnLine(const char* line, void* user) {
  auto& check = *static_cast<Check*>(user);
  const size_t length = std::strlen(line);
  if (length == 0 || length >= qv::kMaxConfigLineLength) std::abort();
  if (std::memchr(line, '\n', length) != nullptr || line[0] == ';') std::abort();
  const size_t found = check.input.find(std::string_view(line, length), check.searchFrom);
  if (found == std::string_view::npos) std::abort();
  check.searchFrom = found + length;
  ++check.lines;
  // Some runs also fail a line, to walk the stop-on-failure paths.
  return !(check.stopOnLine && check.lines % 3 == 0);
}

}  // namespace

// The longest line by the rules, counted independently: CR belongs to a line unless it ends it.
static bool HasOverLongLine(const char* text, size_t size) {
  size_t run = 0;
  for (size_t i = 0; i < size && text[i] != '\0'; ++i) {
    if (text[i] == '\n') {
      run = 0;
      continue;
    }
    const bool endsLine = text[i] == '\r' && (i + 1 >= size || text[i + 1] == '\0' || text[i + 1] == '\n');
    if (endsLine) continue;  // an LF (or the end) follows and resets the count
    if (++run >= qv::kMaxConfigLineLength) return true;
  }
  return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const std::string_view input(text, strnlen(text, size));  // a zero byte ends the text
  const bool overLong = HasOverLongLine(text, size);
  for (bool stop : {false, true}) {
    Check check{input, 0, stop, 0};
    const bool ok = qv::ForEachConfigLine(text, size, OnLine, &check, stop);
    // Without stopping on failures, only an over-long line fails the call.
    if (!stop && ok == overLong) std::abort();
  }
  return 0;
}
