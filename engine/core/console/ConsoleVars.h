// Console variables: named, typed settings and commands that the user changes by typing the name
// and a value on the console or in a configuration file.
//
// Contract
// - Each variable is a global object of the source file that owns it:
//     CConsoleVarBool g_showStats("Render.ShowStats", false, "Draws the frame statistics");
//   It registers with the console repository (modules/console/ConsoleRepository.h) when
//   constructed and unregisters when destroyed; the declaring file and line are recorded.
// - Execute(argc, argv) is what the repository calls for a command naming the variable, with the
//   tokens after the name. With no argument the value is printed ("%s = %d", "%s = %u",
//   "%s = %f", "%s = %s", colour 0xff007f00) and Execute answers false. With arguments the first
//   one is parsed (the rest are ignored) and Execute answers true, except for a refused value,
//   which prints a warning (colour 0xff7f0000), keeps the value and answers false:
//     Bool   exactly one argument, "1" or "0";
//     Int    strtol base 0 with a 32-bit long (Long32.h): "010" is 8, "0x10" is 16, over-range
//            values clamp; a null argument gives 0;
//     UInt   refused when that strtol is negative, else strtoul base 0 with a 32-bit long
//            (at most 0xFFFFFFFF); a null argument gives 0;
//     Float  strtod, stored as float; a null argument gives 0;
//     String the first argument's text (a null argument gives "").
//   A Program (CConsoleCommand) calls its handler with (argc, argv) and answers its result.
// - Threads: construction, destruction, Execute and Set run on the main thread. Scalar values
//   are relaxed atomics: Get() is fine on any thread. A String's Get() is for the main thread;
//   other threads take Snapshot(), a shared immutable copy valid while they hold it.
// - Render-thread variants, whose render copy follows the value through the render thread, are
//   in RenderConsoleVars.h; the 32-bit-long number parsers in Long32.h.
// - The area's own variable is "Console.Output.Trace" (g_consoleOutputTrace); nothing reads it.
// - Configuration files, console lines, stored settings (CConsoleState) and the console text
//   buffer (CConsoleOutput) have their own main header: ConsoleState.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "modules/console/ConsoleStringRef.h"
#include "modules/console/ConsoleVar.h"

namespace qv {

class CConsoleVarBool : public CConsoleVar {
 public:
  CConsoleVarBool(const char* name, bool value, const char* help, const char* file = __builtin_FILE(),
                  int line = __builtin_LINE())
      : CConsoleVar(name, help, file, line), value_(value) {}

  bool Execute(int argc, const char* const* argv) override;
  const char* GetTypeName() const override { return "Bool"; }

  bool Get() const { return value_.load(std::memory_order_relaxed); }
  void Set(bool value) { value_.store(value, std::memory_order_relaxed); }

 private:
  std::atomic<bool> value_;
};

class CConsoleVarInt : public CConsoleVar {
 public:
  CConsoleVarInt(const char* name, int32_t value, const char* help, const char* file = __builtin_FILE(),
                 int line = __builtin_LINE())
      : CConsoleVar(name, help, file, line), value_(value) {}

  bool Execute(int argc, const char* const* argv) override;
  const char* GetTypeName() const override { return "Int"; }

  int32_t Get() const { return value_.load(std::memory_order_relaxed); }
  void Set(int32_t value) { value_.store(value, std::memory_order_relaxed); }

 private:
  std::atomic<int32_t> value_;
};

class CConsoleVarUInt : public CConsoleVar {
 public:
  CConsoleVarUInt(const char* name, uint32_t value, const char* help, const char* file = __builtin_FILE(),
                  int line = __builtin_LINE())
      : CConsoleVar(name, help, file, line), value_(value) {}

  bool Execute(int argc, const char* const* argv) override;
  const char* GetTypeName() const override { return "UInt"; }

  uint32_t Get() const { return value_.load(std::memory_order_relaxed); }
  void Set(uint32_t value) { value_.store(value, std::memory_order_relaxed); }

 private:
  std::atomic<uint32_t> value_;
};

class CConsoleVarFloat : public CConsoleVar {
 public:
  CConsoleVarFloat(const char* name, float value, const char* help, const char* file = __builtin_FILE(),
                   int line = __builtin_LINE())
      : CConsoleVar(name, help, file, line), value_(value) {}

  bool Execute(int argc, const char* const* argv) override;
  const char* GetTypeName() const override { return "Float"; }

  float Get() const { return value_.load(std::memory_order_relaxed); }
  void Set(float value) { value_.store(value, std::memory_order_relaxed); }

 private:
  std::atomic<float> value_;
};

class CConsoleVarString : public CConsoleVar {
 public:
  CConsoleVarString(const char* name, const char* value, const char* help,
                    const char* file = __builtin_FILE(), int line = __builtin_LINE())
      : CConsoleVar(name, help, file, line), value_(value) {}

  bool Execute(int argc, const char* const* argv) override;
  const char* GetTypeName() const override { return "String"; }

  // Main thread: the text, valid until the value next changes.
  const char* Get() const { return value_.Get(); }
  // Any thread: the current value, which stays intact while the caller holds it.
  CConsoleStringRef Snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return value_;
  }
  // Main thread. A null text is "".
  void Set(const char* text) { Set(CConsoleStringRef(text)); }
  void Set(CConsoleStringRef value);

 private:
  mutable std::mutex mutex_;  // guards value_ against Snapshot on other threads
  CConsoleStringRef value_;
};

using ConsoleCommandHandler = bool (*)(int argc, const char* const* argv);

// A console command ("Program"): the handler gets the tokens after the name.
class CConsoleCommand : public CConsoleVar {
 public:
  CConsoleCommand(const char* name, ConsoleCommandHandler handler, const char* help,
                  const char* file = __builtin_FILE(), int line = __builtin_LINE())
      : CConsoleVar(name, help, file, line), handler_(handler) {}

  // Calls the handler with (argc, argv), also with no argument; false without a handler.
  bool Execute(int argc, const char* const* argv) override;
  const char* GetTypeName() const override { return "Program"; }

  ConsoleCommandHandler GetHandler() const { return handler_; }

 private:
  ConsoleCommandHandler handler_;
};

// When set, console output is also meant to go to a debugger trace; nothing reads it.
extern CConsoleVarBool g_consoleOutputTrace;

}  // namespace qv
