/*
 * Cuts a console line into commands and tokens in one forward pass. SplitConsoleCommand calls
 * NextConsoleToken until a separator, the end of the line or a limit stops it; the reader's
 * position and used carry the state from call to call. Each split starts the token buffer again,
 * so argv has to be consumed before the next split.
 */
#include "engine/core/console/ConsoleTokenizer.h"

#include <cstring>

namespace qv {
namespace {

// Takes an unsigned char so that bytes from 128 up cannot turn negative and count as below 32.
bool IsControl(unsigned char c) { return c < 32 || c == 127; }

// Skips the rest of the line; notes whether anything there would have made a token.
void DropRest(ConsoleLineReader& reader) {
  for (const char* p = reader.position; *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c != ' ' && c != ';' && !IsControl(c)) {
      reader.dropped = true;
      break;
    }
  }
  reader.position += std::strlen(reader.position);
}

}  // namespace

void ConsoleLineReader::Begin(const char* line) {
  argc = 0;
  position = line != nullptr ? line : "";
  used = 0;
  dropped = false;
}

ConsoleTokenResult NextConsoleToken(ConsoleLineReader& reader, const char** token) {
  const char* p = reader.position;
  while (*p == ' ') ++p;
  reader.position = p;
  if (*p == '\0') return ConsoleTokenResult::kEndOfLine;
  // Holds once a cut token has taken the last byte, which leaves no room even for a terminator.
  if (reader.used >= kConsoleTokenBufferSize) {
    reader.dropped = true;
    reader.position += std::strlen(reader.position);
    return ConsoleTokenResult::kEndOfLine;
  }

  char* const start = reader.tokens + reader.used;
  char* const last = reader.tokens + kConsoleTokenBufferSize - 1;  // kept for the terminator
  char* out = start;
  auto put = [&](char c) {
    if (out < last) {
      *out++ = c;
    } else {
      reader.dropped = true;
    }
  };

  int depth = 0;
  for (;;) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '\0') break;
    if (c == '%') {
      ++p;
      if (*p == '\0') break;
      put(*p++);
      continue;
    }
    // For "a;b" one call returns "a" and stops on the ";", and the next call, with nothing copied
    // yet, consumes it and ends the command.
    if ((c == ';' && depth == 0) || IsControl(c)) {
      if (out == start) {
        reader.position = p + 1;
        return ConsoleTokenResult::kEndOfCommand;
      }
      break;  // the separator stays for the next call
    }
    if (c == '(') {
      // "(a (b) c)" gives the token "a (b) c": only parentheses at depth 2 or deeper are copied.
      if (++depth > 1) put('(');
      ++p;
      continue;
    }
    if (c == ')') {
      ++p;
      if (depth == 0) {
        put(')');
        continue;
      }
      if (--depth > 0) {
        put(')');
        continue;
      }
      break;
    }
    if (c == '"') {
      ++p;
      if (depth == 0) {
        depth = 1;
        continue;
      }
      break;
    }
    if (c == ' ' && depth == 0) break;
    put(static_cast<char>(c));
    ++p;
  }

  *out = '\0';
  if (out == start) {
    // An empty token ("" or ()) ends the line.
    reader.position = p + std::strlen(p);
    return ConsoleTokenResult::kEndOfLine;
  }
  reader.position = p;
  reader.used += static_cast<size_t>(out - start) + 1;
  *token = start;
  return ConsoleTokenResult::kToken;
}

bool SplitConsoleCommand(ConsoleLineReader& reader) {
  reader.argc = 0;
  reader.used = 0;
  for (;;) {
    // Tested before the next separator is read, so a command of exactly 64 tokens ends the line
    // even when ";" follows. Stopping at used 6142 leaves each token room for at least two
    // characters and its terminator.
    if (reader.argc == kMaxConsoleArgs || reader.used + 2 >= kConsoleTokenBufferSize) {
      DropRest(reader);
      return false;
    }
    const char* token = nullptr;
    switch (NextConsoleToken(reader, &token)) {
      case ConsoleTokenResult::kToken:
        reader.argv[reader.argc++] = token;
        break;
      case ConsoleTokenResult::kEndOfCommand:
        return true;
      case ConsoleTokenResult::kEndOfLine:
        return false;
    }
  }
}

}  // namespace qv
