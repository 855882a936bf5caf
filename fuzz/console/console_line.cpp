// Console lines of arbitrary text. The tokenizer must keep every command within its limits
// (at most 64 tokens, each non-empty, terminated, inside the token buffer and packed one after
// the other), and running the line must leave exactly the stored settings its commands ask for:
// per name (one leading '+' or '-' dropped, case ignored), the second token of the command that
// last changed it.
//
// Input: the line (up to the first zero byte).

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/console/ConsoleState.h"
#include "engine/core/console/ConsoleVars.h"
#include "engine/core/string/Strings.h"
#include "fuzz/common/FuzzCheck.h"
#include "fuzz/console/StoredSettingsModel.h"

namespace {

using qv::fuzz::Check;

// Formats as a real callback would, and prints nothing.
void FormatOnly(const char* format, ...) {
  char text[64];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qv;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const char* line = input.c_str();
  const size_t lineLength = std::strlen(line);

  fuzz::StoredSettingsModel expected;
  ConsoleLineReader reader(line);
  bool more = true;
  while (more) {
    more = SplitConsoleCommand(reader);
    Check(reader.argc >= 0 && reader.argc <= kMaxConsoleArgs);
    Check(reader.used <= kConsoleTokenBufferSize);
    Check(reader.position >= line && reader.position <= line + lineLength);
    const char* next = reader.tokens;
    for (int i = 0; i < reader.argc; ++i) {
      Check(reader.argv[i] == next);
      const size_t room = static_cast<size_t>(reader.tokens + kConsoleTokenBufferSize - next);
      const size_t length = strnlen(next, room);
      Check(length > 0 && length < room);
      next += length + 1;
    }
    Check(static_cast<size_t>(next - reader.tokens) == reader.used);

    // What the line executor makes of the command; the one variable of this program takes its
    // own commands.
    if (reader.argc < 2 || StrICompare(reader.argv[0], g_consoleOutputTrace.GetName()) == 0) continue;
    std::string name = reader.argv[0];
    if (name[0] == '+' || name[0] == '-') name.erase(0, 1);
    expected.Store(name, reader.argv[1]);
  }

  CConsoleState state;
  state.SetPrintCallback(&FormatOnly);
  ExecuteConsoleLine(state, line);
  expected.CheckMatches(state);
  return 0;
}
