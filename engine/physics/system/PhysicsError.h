// The physics layer's own error line. Bullet has no error-report hook (it prints its few warnings
// itself), so this is only for failures the layer detects: one line on standard output,
// "Physics error: '<message>'", and nothing else is done with it.
//
// Any thread; each call writes one whole line.
#pragma once

#include <cstdarg>
#include <cstdio>

namespace qv {

inline constexpr char kPhysicsErrorFormat[] = "Physics error: '%s'\n";

// printf-style; the formatted message is cut at 511 characters.
[[gnu::format(printf, 1, 2)]] inline void PhysicsError(const char* format, ...) {
  char message[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof(message), format, args);
  va_end(args);
  std::printf(kPhysicsErrorFormat, message);
  std::fflush(stdout);
}

}  // namespace qv
