// How error messages reach the player: stderr always, a message box when a display exists.

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "engine/app/errors/EngineErrors.h"

namespace qv {
namespace {

// Delivers an error caption and text to a replaceable sink, or to stderr and an SDL message box
// when no sink is set. SetErrorMessageSink swaps the shared sink under a lock, and
// ScopedErrorMessageSink uses it to install one and later put the previous one back.
// ShowFinalError passes a pending error along the same route.
std::mutex& SinkLock() {
  static std::mutex lock;
  return lock;
}

ErrorMessageSink& CurrentSink() {
  static ErrorMessageSink sink;
  return sink;
}

bool IsHeadlessDriver(const char* driver) {
  return driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

// Once SDL video is up its actual driver decides; before that, SDL_VIDEODRIVER=dummy answers false
// even when DISPLAY is set.
bool DisplayExists() {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return !IsHeadlessDriver(SDL_GetCurrentVideoDriver());
  if (IsHeadlessDriver(std::getenv("SDL_VIDEODRIVER"))) return false;
  return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}

}  // namespace

void DefaultErrorMessageSink(std::string_view caption, std::string_view text) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
               static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
  if (DisplayExists()) {
    // A string_view need not end in a zero byte, but SDL takes C strings.
    const std::string captionText(caption);
    const std::string messageText(text);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, captionText.c_str(), messageText.c_str(), nullptr);
  }
}

ErrorMessageSink SetErrorMessageSink(ErrorMessageSink sink) {
  std::lock_guard<std::mutex> hold(SinkLock());
  return std::exchange(CurrentSink(), std::move(sink));
}

ScopedErrorMessageSink::ScopedErrorMessageSink(ErrorMessageSink sink)
    : previous_(SetErrorMessageSink(std::move(sink))) {}

// Overlapping scopes must end in reverse order of creation, or a replaced sink comes back.
ScopedErrorMessageSink::~ScopedErrorMessageSink() { SetErrorMessageSink(std::move(previous_)); }

void ShowErrorMessage(const char* caption, const char* text) {
  ErrorMessageSink sink;
  {
    std::lock_guard<std::mutex> hold(SinkLock());
    // The copy lets the sink run with the lock released, so it can call SetErrorMessageSink
    // without deadlocking on this non-recursive mutex.
    sink = CurrentSink();
  }
  const std::string_view captionText = caption != nullptr ? caption : "";
  const std::string_view messageText = text != nullptr ? text : "";
  if (sink) {
    sink(captionText, messageText);
  } else {
    DefaultErrorMessageSink(captionText, messageText);
  }
}

bool ShowFinalError(const char* caption) {
  const std::string text = GetPendingError();
  if (text.empty()) return false;
  ShowErrorMessage(caption, text.c_str());
  return true;
}

}  // namespace qv
