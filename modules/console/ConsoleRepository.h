// The console repository: the process-wide list of console variables and commands, the place
// console commands are executed against them, and the sink of coloured console output.
//
// Contract
// - One instance per process, owned by the console module (libquorvane_console.so), which the
//   executable and the game module both link. GetConsoleRepository() answers it from the first
//   static initialiser to the last exit handler: it is never destroyed, so records that
//   unregister from exit handlers are safe.
// - Records (CConsoleVar, ConsoleVar.h) register themselves when constructed and unregister when
//   destroyed. Names are matched case-insensitively (ASCII). When two records share a name the
//   newest registration takes the commands; unregistering it gives them back to the next newest.
//   After Unregister the repository holds no pointer to the record.
// - Execute finds the record and calls its CConsoleVar::Execute without holding any repository
//   lock, so a variable may print, and a command may register or unregister records.
// - Output: every Print goes to stdout (stderr for the warning colour), with ANSI colours only
//   when the stream is a terminal, and to each attached IConsoleOutputSink.
// - Beside this header: ConsoleVar.h (the record base), ConsoleStringRef.h (the refcounted
//   immutable text of String variables), ConsoleOutputCapture.h (a sink that collects output,
//   for tests and tools). The typed variables are the engine's (engine/core/console).
//
// Threads
// - Execute, Unhandled, Register and Unregister: the main thread (static initialisers and exit
//   handlers count as the main thread). They stay safe while other threads print.
// - Print, AddOutputSink, RemoveOutputSink: any thread. Sinks are called under the output lock,
//   one print at a time; a sink must not print or attach or detach sinks (such a nested print
//   from the same thread is dropped).
#pragma once

#include <cstdint>

#include "modules/console/ConsoleApi.h"
#include "modules/console/ConsoleStringRef.h"

namespace qv {

class CConsoleVar;

// ARGB colours of console output.
constexpr uint32_t kConsoleColourWarning = 0xff7f0000u;
constexpr uint32_t kConsoleColourValue = 0xff007f00u;

// Receives every printed text (formatted, without an added newline).
class QV_CONSOLE_API IConsoleOutputSink {
 public:
  virtual void OnConsoleOutput(uint32_t colour, const char* text) = 0;

 protected:
  ~IConsoleOutputSink() = default;
};

class QV_CONSOLE_API IConsoleRepository {
 public:
  // name: the first token of a command; argv: the argc tokens after it. True when a registered
  // record of that name took the command (its Execute ran); its own result does not matter here.
  // A null name is never handled; a null argv counts as no arguments.
  virtual bool Execute(const char* name, int argc, const char* const* argv) = 0;

  // printf-style; reserved is always 0.
  virtual void Print(uint32_t colour, int reserved, const char* format, ...)
      __attribute__((format(printf, 4, 5))) = 0;

  // Told of a command no record took, right after Execute answered false. The repository keeps
  // nothing of it: the caller stores such commands as settings.
  virtual void Unhandled(const char* name, int argc, const char* const* argv) = 0;

  // A record with a null name is refused; registering a record twice changes nothing.
  virtual void Register(CConsoleVar* var) = 0;
  // Unknown records are ignored.
  virtual void Unregister(CConsoleVar* var) = 0;

  // A sink is called for every later print until it is removed; adding it twice changes nothing.
  virtual void AddOutputSink(IConsoleOutputSink* sink) = 0;
  virtual void RemoveOutputSink(IConsoleOutputSink* sink) = 0;

 protected:
  ~IConsoleRepository() = default;
};

// Never fails; callers ask at each use rather than keeping the reference.
QV_CONSOLE_API IConsoleRepository& GetConsoleRepository();

}  // namespace qv
