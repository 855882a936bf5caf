// The pending error that ends the program, and the quit request that goes with it. Every fatal
// path comes here, the out-of-memory handler among them, so nothing here allocates on the way in.

#include <atomic>
#include <mutex>
#include <string>

#include "engine/app/errors/EngineErrors.h"
#include "engine/app/errors/ErrorTextUnits.h"

namespace qv {
namespace {

// kPendingErrorSize - 1 UTF-16 units take at most three UTF-8 bytes each.
constexpr size_t kPendingErrorBytes = (kPendingErrorSize - 1) * 3 + 1;

struct PendingErrorState {
  std::mutex lock;
  char text[kPendingErrorBytes] = {};
};

PendingErrorState& State() {
  static PendingErrorState state;
  return state;
}

std::atomic<bool> gRunning{false};
std::atomic<QuitRequestHook> gQuitHook{nullptr};

}  // namespace

QuitRequestHook SetQuitRequestHook(QuitRequestHook hook) { return gQuitHook.exchange(hook); }

void SetAppRunning(bool running) { gRunning.store(running); }

bool IsAppRunning() { return gRunning.load(); }

void PostQuitWithError(const char* text) {
  {
    PendingErrorState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    if (text == nullptr) {
      state.text[0] = '\0';
    } else {
      error_detail::CleanUtf8Into(text, kPendingErrorSize - 1, state.text, sizeof(state.text));
    }
  }
  if (gRunning.load()) {
    if (QuitRequestHook hook = gQuitHook.load()) hook(0);
  }
}

bool HasPendingError() {
  PendingErrorState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  return state.text[0] != '\0';
}

std::string GetPendingError() {
  PendingErrorState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  return state.text;
}

void ClearPendingError() {
  PendingErrorState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.text[0] = '\0';
}

int ExitCodeForShutdown(int quitExitCode) {
  if (!HasPendingError()) return quitExitCode;
  return quitExitCode != 0 ? quitExitCode : kFatalErrorExitCode;
}

}  // namespace qv
