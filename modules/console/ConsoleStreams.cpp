#include "modules/console/ConsoleStreams.h"

#include <unistd.h>

#include <cstdio>

#include "modules/console/ConsoleRepository.h"

namespace qv::console {
namespace {

bool IsTerminal(FILE* stream) {
  // Asked once per stream: whether the process's output is a terminal does not change.
  static const bool stdoutIsTerminal = isatty(fileno(stdout)) == 1;
  static const bool stderrIsTerminal = isatty(fileno(stderr)) == 1;
  return stream == stderr ? stderrIsTerminal : stdoutIsTerminal;
}

}  // namespace

const char* AnsiColourFor(uint32_t colour) {
  // The eight basic colours: a channel counts as on from a quarter of its range. White, grey and
  // black (and colour 0) keep the terminal's own colour, which stays readable on any background.
  static const char* const kEscapes[8] = {nullptr,    "\x1b[31m", "\x1b[32m", "\x1b[33m",
                                          "\x1b[34m", "\x1b[35m", "\x1b[36m", nullptr};
  unsigned red = (colour >> 16) & 0xff, green = (colour >> 8) & 0xff, blue = colour & 0xff;
  unsigned index = (red >= 0x40 ? 1u : 0u) | (green >= 0x40 ? 2u : 0u) | (blue >= 0x40 ? 4u : 0u);
  return kEscapes[index];
}

void WriteToStandardStream(uint32_t colour, const char* text, size_t length) {
  FILE* stream = colour == kConsoleColourWarning ? stderr : stdout;
  const char* escape = IsTerminal(stream) ? AnsiColourFor(colour) : nullptr;
  bool endsLine = length > 0 && text[length - 1] == '\n';
  if (escape != nullptr) std::fputs(escape, stream);
  std::fwrite(text, 1, endsLine ? length - 1 : length, stream);
  if (escape != nullptr) std::fputs("\x1b[0m", stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

}  // namespace qv::console
