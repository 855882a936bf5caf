// Render-thread console variables: the plain types plus a render copy of the value that only the
// render thread reads. Execute parses exactly like the plain type (same prints, warnings and
// answer); when the value changed it posts an update that copies the new value into the render
// copy on the render thread. The Program variant runs its handler on the render thread with a
// copy of at most 64 arguments.
//
// Threads: declared, executed and destroyed on the main thread like every console variable;
// GetRender() is for the render thread. A variable must outlive the updates it posted (the
// renderer drains its command ring before shutdown).
//
// Posting: each update is a command on the process render command ring
// (engine/render/ring/RenderCommandQueue.h), posted and kicked at once; a thread that does not
// own the ring claims it for the post. While no process ring has been created (before the engine
// client starts it, and in tests without one) there is no render thread and the update is applied
// at once on the calling thread instead; so it is when the render thread itself sets a variable
// (it must never wait to claim the ring the main thread owns). In the ring's single-thread mode a
// kick runs the update at once as well.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/core/console/ConsoleVars.h"

namespace qv {

// Most arguments a render-thread command passes to its handler.
constexpr int kRenderCommandMaxArguments = 64;
// Longest argument text a render-thread command passes (longer ones are cut, on a UTF-8
// character boundary), so that a console line can never ask for more than the ring holds.
constexpr size_t kRenderCommandMaxArgumentLength = 4095;

class CRenderConsoleVarBool : public CConsoleVarBool {
 public:
  CRenderConsoleVarBool(const char* name, bool value, const char* help, const char* file = __builtin_FILE(),
                        int line = __builtin_LINE())
      : CConsoleVarBool(name, value, help, file, line), render_(value) {}

  bool Execute(int argc, const char* const* argv) override;
  // Main thread: sets the value and posts it to the render copy.
  void Set(bool value);
  bool GetRender() const { return render_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> render_;
};

class CRenderConsoleVarUInt : public CConsoleVarUInt {
 public:
  CRenderConsoleVarUInt(const char* name, uint32_t value, const char* help,
                        const char* file = __builtin_FILE(), int line = __builtin_LINE())
      : CConsoleVarUInt(name, value, help, file, line), render_(value) {}

  bool Execute(int argc, const char* const* argv) override;
  // Main thread: sets the value and posts it to the render copy.
  void Set(uint32_t value);
  uint32_t GetRender() const { return render_.load(std::memory_order_relaxed); }

 private:
  std::atomic<uint32_t> render_;
};

class CRenderConsoleVarFloat : public CConsoleVarFloat {
 public:
  CRenderConsoleVarFloat(const char* name, float value, const char* help, const char* file = __builtin_FILE(),
                         int line = __builtin_LINE())
      : CConsoleVarFloat(name, value, help, file, line), render_(value) {}

  bool Execute(int argc, const char* const* argv) override;
  // Main thread: sets the value and posts it to the render copy.
  void Set(float value);
  float GetRender() const { return render_.load(std::memory_order_relaxed); }

 private:
  std::atomic<float> render_;
};

class CRenderConsoleVarString : public CConsoleVarString {
 public:
  CRenderConsoleVarString(const char* name, const char* value, const char* help,
                          const char* file = __builtin_FILE(), int line = __builtin_LINE())
      : CConsoleVarString(name, value, help, file, line), render_(value) {}

  bool Execute(int argc, const char* const* argv) override;
  // Main thread: sets the value and posts it to the render copy.
  void Set(const char* text);
  // Render thread: valid until the render copy next changes.
  const char* GetRender() const { return render_.Get(); }

 private:
  // Render thread: the posted command; the command's own reference dies after it.
  void CopyRender(const CConsoleStringRef& value) { render_ = value; }
  void PostRender();

  CConsoleStringRef render_;
};

// A render-thread command: Execute copies at most 64 arguments and answers true once the call is
// posted (false without a handler, or when the ring refused the post); the handler's own answer is
// not seen by the caller. Without a process ring the handler runs at once with the arguments as
// given (at most 64).
class CRenderConsoleCommand : public CConsoleCommand {
 public:
  CRenderConsoleCommand(const char* name, ConsoleCommandHandler handler, const char* help,
                        const char* file = __builtin_FILE(), int line = __builtin_LINE())
      : CConsoleCommand(name, handler, help, file, line) {}

  bool Execute(int argc, const char* const* argv) override;
};

}  // namespace qv
