/*
 * Splits a line into commands and offers each to the repository first; one it refuses is reported
 * as unhandled, then stored in the state or echoed from it.
 */
#include "engine/core/console/ConsoleLineRun.h"
#include "engine/core/console/ConsoleState.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {
namespace {

void RunCommand(CConsoleState& state, int argc, const char* const* argv) {
  IConsoleRepository& repository = GetConsoleRepository();
  if (repository.Execute(argv[0], argc - 1, argv + 1)) return;
  repository.Unhandled(argv[0], argc - 1, argv + 1);

  if (argc >= 2) {
    const char* name = argv[0];
    // One sign only is dropped: "+width 800" stores "800" under "width", while "++width 800"
    // stores it under "+width".
    if (name[0] == '+' || name[0] == '-') ++name;
    state.SetValueString(name, argv[1]);  // further tokens are ignored
    return;
  }
  const CConsoleValue* value = state.FindValue(argv[0]);
  const ConsolePrintCallback print = state.GetPrintCallback();
  if (value != nullptr && print != nullptr) print("%s = %s", value->GetName(), value->GetText());
}

}  // namespace

namespace console_lines {

bool RunConsoleLine(CConsoleState& state, const char* line) {
  if (line == nullptr) return false;
  ConsoleLineReader reader(line);
  bool more = true;
  while (more) {
    more = SplitConsoleCommand(reader);
    // Runs before more is tested, because the split that answers false may still have filled the
    // last command. An empty command has argc 0 and is skipped, so RunCommand can rely on argv[0].
    if (reader.argc > 0) RunCommand(state, reader.argc, reader.argv);
  }
  return reader.dropped;
}

}  // namespace console_lines

void ExecuteConsoleLine(CConsoleState& state, const char* line) {
  if (console_lines::RunConsoleLine(state, line)) {
    GetConsoleRepository().Print(kConsoleColourWarning, 0,
                                 "Warning: console line over the limits (%d tokens, %zu bytes of tokens per "
                                 "command); the rest of it was dropped.",
                                 kMaxConsoleArgs, kConsoleTokenBufferSize);
  }
}

}  // namespace qv
