// The console-line tokenizer: splits a line into commands and each command into tokens. Part of
// the configuration-file and stored-settings area; ConsoleState.h is its main header.
//
// Rules, one token at a time (NextConsoleToken):
// - Spaces before a token are skipped. "%" copies the next character whatever it is.
// - ";" and control characters (below 32, and 127; bytes from 128 up are ordinary) end the
//   command. A ";" inside quotes or parentheses is copied; a control character is a separator
//   everywhere, so a tab splits "name<TAB>value" into two commands.
// - "(" opens a group: the outermost one is not copied, nested ones are; the matching ")" closes
//   and ends the token. A ")" outside any group is an ordinary character.
// - '"' outside a group opens a quoted token; inside a group or quotes it closes the token.
// - A space outside groups and quotes ends the token.
// - A token that comes out empty ("" or ()) ends the line: nothing after it is read.
// Limits per command: 64 tokens and a 6144-byte token buffer (tokens with their terminators).
// A token reaching the end of the buffer is cut; at 64 tokens, or with two bytes of the buffer
// left, the command is taken as it is and the rest of the line is dropped. The reader's
// `dropped` flag tells that text was lost this way, so callers can warn.
//
// A reader is a plain value on the caller's stack; any thread, one thread per reader.
#pragma once

#include <cstddef>

namespace qv {

constexpr int kMaxConsoleArgs = 64;
constexpr size_t kConsoleTokenBufferSize = 6144;

struct ConsoleLineReader {
  ConsoleLineReader() = default;
  explicit ConsoleLineReader(const char* line) { Begin(line); }
  // Starts over on another line (null counts as empty).
  void Begin(const char* line);

  const char* argv[kMaxConsoleArgs] = {};  // the current command's tokens, inside `tokens`
  int argc = 0;
  const char* position = "";  // read position in the line
  size_t used = 0;            // bytes of `tokens` taken, terminators included
  bool dropped = false;       // text of the line was cut or dropped by the limits
  char tokens[kConsoleTokenBufferSize];
};

enum class ConsoleTokenResult {
  kToken,         // a non-empty token was copied to the buffer
  kEndOfCommand,  // a separator was consumed: another command may follow
  kEndOfLine,     // nothing more is read from this line
};

// Reads one token into reader.tokens at reader.used; on kToken, *token points at it (terminated)
// and reader.used has moved past its terminator. Does not touch argv/argc.
ConsoleTokenResult NextConsoleToken(ConsoleLineReader& reader, const char** token);

// Collects the next command into reader.argv/argc, reusing the token buffer from its start. True
// when more commands may follow on the line; false when the line is done (the command just
// collected, if any, is still to be run).
bool SplitConsoleCommand(ConsoleLineReader& reader);

}  // namespace qv
