// Echo of console output on the process's standard streams (hidden inside the console module).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::console {

// Writes one printed text as a line: to stderr for the warning colour, else stdout; coloured
// with ANSI escapes only when that stream is a terminal. The caller serialises calls.
void WriteToStandardStream(uint32_t colour, const char* text, size_t length);

// The ANSI foreground escape for an ARGB colour, or null for the terminal's default colour.
const char* AnsiColourFor(uint32_t colour);

}  // namespace qv::console
