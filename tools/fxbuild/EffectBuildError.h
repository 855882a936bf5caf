// The one error an effect build reports: the source file, the line (1-based; 0 when the fault has
// no line, such as an unreadable file) and what is wrong.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace qv::tools {

struct EffectBuildError {
  std::string file;
  uint32_t line = 0;
  std::string message;

  // "file:line: message", or "file: message" without a line.
  std::string Format() const {
    return line != 0 ? file + ":" + std::to_string(line) + ": " + message : file + ": " + message;
  }
};

// Thrown inside the lexer, parser and compiler; the public entry points turn it into an
// EffectBuildError with the file's name.
struct EffectSourceFault : std::runtime_error {
  EffectSourceFault(uint32_t faultLine, const std::string& message)
      : std::runtime_error(message), line(faultLine) {}
  uint32_t line;
};

}  // namespace qv::tools
