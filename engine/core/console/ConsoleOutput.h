// CConsoleOutput: the console text buffer. It holds up to 4096 characters of printed text, all of
// one colour; text of another colour replaces what it holds. Part of the configuration-file and
// stored-settings area; ConsoleState.h is its main header.
//
// Any thread may print into it, append, clear or read it: one lock guards the buffer. Attached to
// the console repository (AttachToConsole), it receives everything printed there; it is detached
// when destroyed.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "modules/console/ConsoleRepository.h"

namespace qv {

// Colours of the message types of CConsoleOutput::Print.
constexpr uint32_t kConsoleOutputColourType4 = 0xff7f0000u;  // 4: warnings
constexpr uint32_t kConsoleOutputColourType3 = 0xffff0000u;
constexpr uint32_t kConsoleOutputColourType2 = 0xffffff00u;
constexpr uint32_t kConsoleOutputColourDefault = 0xffffffffu;  // any other type

class CConsoleOutput : public IConsoleOutputSink {
 public:
  static constexpr size_t kBufferSize = 4096;       // characters, terminator included
  static constexpr size_t kFormatBufferSize = 500;  // a formatted print is cut to 499 characters

  CConsoleOutput() = default;
  virtual ~CConsoleOutput();
  CConsoleOutput(const CConsoleOutput&) = delete;
  CConsoleOutput& operator=(const CConsoleOutput&) = delete;

  // Maps the message type to its colour, empties the buffer when it holds text of another colour
  // and appends the text: format formatted with *args, or format itself when args is null.
  // Answers 4.
  virtual int Print(int messageType, const char* format, va_list* args);
  int Printf(int messageType, const char* format, ...) __attribute__((format(printf, 3, 4)));

  // Appends text after a newline (unless the buffer is empty or already ends in one). Text that
  // does not fit (with the newline and terminator) replaces the buffer instead; text too long for
  // the whole buffer leaves it empty. Empty text changes nothing.
  void Append(const char* text);
  void Clear();
  // Forgets the colour of the held text (the next print of any colour keeps it), as the main loop
  // does once per turn.
  void ResetColour();

  std::string Text() const;
  uint32_t Colour() const;

  // Receives everything printed through the console repository from now on / no more.
  void AttachToConsole();
  void DetachFromConsole();

  // The repository's output: the same colour rule as Print, with the colour given.
  void OnConsoleOutput(uint32_t colour, const char* text) override;

 private:
  void AddLocked(uint32_t colour, const char* text);
  void AppendLocked(const char* text);

  mutable std::mutex mutex_;
  char text_[kBufferSize] = {};
  size_t length_ = 0;
  uint32_t colour_ = kConsoleOutputColourDefault;
  std::atomic<bool> attached_{false};
};

}  // namespace qv
