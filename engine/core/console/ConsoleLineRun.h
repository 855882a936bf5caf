// The line executor shared by console lines and configuration files (inside engine/core/console
// only): each caller words its own warning about dropped text.
#pragma once

namespace qv {

class CConsoleState;

namespace console_lines {

// Runs every command of the line; true when the tokenizer's limits dropped text of it.
bool RunConsoleLine(CConsoleState& state, const char* line);

}  // namespace console_lines
}  // namespace qv
