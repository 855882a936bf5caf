// Diagnostics of the user-interface layer: lines prefixed "[UI]: ", "[UI - Event]: " or
// "[UI - Critical Error]: ", handed to a hook. The engine's hook (EmptyHook) discards them; tests
// put a recording hook in its place. Main thread.
#pragma once

namespace qv {

using UIDiagnosticHook = void (*)(const char* line);

// Discards the line.
void EmptyHook(const char* line);

// Formats a line (printf style, cut at 1023 characters) and hands it to the hook; nothing for a
// null hook.
void UIDiagnostic(UIDiagnosticHook hook, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace qv
