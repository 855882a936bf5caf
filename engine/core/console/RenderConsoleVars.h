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
// Posting: SetRenderConsoleUpdatePoster installs the function that hands an update to the render
// thread (the renderer's command ring). While none is installed, an update runs at once on the
// posting thread, which is right as long as no render thread exists.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/core/console/ConsoleVars.h"

namespace qv {

// One posted update: Run is called once on the render thread, then the update is destroyed.
class CRenderConsoleUpdate {
 public:
  virtual ~CRenderConsoleUpdate() = default;
  virtual void Run() = 0;
};

using RenderConsoleUpdatePoster = void (*)(std::unique_ptr<CRenderConsoleUpdate> update);

// Main thread; null restores running updates at once.
void SetRenderConsoleUpdatePoster(RenderConsoleUpdatePoster poster);
// Hands the update to the installed poster, or runs it now when none is installed.
void PostRenderConsoleUpdate(std::unique_ptr<CRenderConsoleUpdate> update);

// Most arguments a render-thread command passes to its handler.
constexpr int kRenderCommandMaxArguments = 64;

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
  class CopyUpdate;
  CConsoleStringRef render_;
};

// A render-thread command: Execute copies the arguments and answers true once the call is posted
// (false without a handler); the handler's own answer is not seen by the caller.
class CRenderConsoleCommand : public CConsoleCommand {
 public:
  CRenderConsoleCommand(const char* name, ConsoleCommandHandler handler, const char* help,
                        const char* file = __builtin_FILE(), int line = __builtin_LINE())
      : CConsoleCommand(name, handler, help, file, line) {}

  bool Execute(int argc, const char* const* argv) override;
};

}  // namespace qv
