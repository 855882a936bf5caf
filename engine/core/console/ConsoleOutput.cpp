#include "engine/core/console/ConsoleOutput.h"

#include <cstdio>
#include <cstring>

namespace qv {
namespace {

uint32_t ColourOfMessageType(int messageType) {
  switch (messageType) {
    case 4:
      return kConsoleOutputColourType4;
    case 3:
      return kConsoleOutputColourType3;
    case 2:
      return kConsoleOutputColourType2;
    default:
      return kConsoleOutputColourDefault;
  }
}

}  // namespace

CConsoleOutput::~CConsoleOutput() { DetachFromConsole(); }

int CConsoleOutput::Print(int messageType, const char* format, va_list* args) {
  if (format == nullptr) return 4;
  const char* text = format;
  char formatted[kFormatBufferSize];
  if (args != nullptr) {
    va_list copy;
    va_copy(copy, *args);
    if (std::vsnprintf(formatted, sizeof(formatted), format, copy) < 0) formatted[0] = '\0';
    va_end(copy);
    text = formatted;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  AddLocked(ColourOfMessageType(messageType), text);
  return 4;
}

int CConsoleOutput::Printf(int messageType, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = Print(messageType, format, &args);
  va_end(args);
  return result;
}

void CConsoleOutput::OnConsoleOutput(uint32_t colour, const char* text) {
  std::lock_guard<std::mutex> lock(mutex_);
  AddLocked(colour, text);
}

void CConsoleOutput::AddLocked(uint32_t colour, const char* text) {
  if (length_ > 0 && colour != colour_) {
    length_ = 0;
    text_[0] = '\0';
  }
  colour_ = colour;
  AppendLocked(text);
}

void CConsoleOutput::Append(const char* text) {
  std::lock_guard<std::mutex> lock(mutex_);
  AppendLocked(text);
}

void CConsoleOutput::AppendLocked(const char* text) {
  if (text == nullptr || text[0] == '\0') return;
  const size_t added = std::strlen(text);
  if (length_ + added + 2 > kBufferSize) {
    // No room beside what is held: start over with the new text, if it fits at all.
    length_ = 0;
    text_[0] = '\0';
    if (added + 1 > kBufferSize) return;
    std::memcpy(text_, text, added + 1);
    length_ = added;
    return;
  }
  if (length_ > 0 && text_[length_ - 1] != '\n') text_[length_++] = '\n';
  // The check above leaves room for the newline, the text and the terminator.
  std::memcpy(text_ + length_, text, added + 1);
  length_ += added;
}

void CConsoleOutput::ResetColour() {
  std::lock_guard<std::mutex> lock(mutex_);
  colour_ = kConsoleOutputColourDefault;
}

void CConsoleOutput::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  length_ = 0;
  text_[0] = '\0';
}

std::string CConsoleOutput::Text() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::string(text_, length_);
}

uint32_t CConsoleOutput::Colour() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return colour_;
}

// The repository calls sinks under its output lock, and OnConsoleOutput then takes ours; so the
// repository is never called while ours is held.
void CConsoleOutput::AttachToConsole() {
  if (!attached_.exchange(true)) GetConsoleRepository().AddOutputSink(this);
}

void CConsoleOutput::DetachFromConsole() {
  if (attached_.exchange(false)) GetConsoleRepository().RemoveOutputSink(this);
}

}  // namespace qv
