/*
 * Formats printf-style arguments into a stack buffer and lends the line to a hook for the call's
 * duration.
 */
#include "engine/ui/UIDiagnostics.h"

#include <cstdarg>
#include <cstdio>

namespace qv {

void EmptyHook(const char* /*line*/) {}

void UIDiagnostic(UIDiagnosticHook hook, const char* format, ...) {
  if (hook == nullptr) return;
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  hook(line);
}

}  // namespace qv
