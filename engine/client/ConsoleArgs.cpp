/*
 * Makes one pass over the program's arguments: a '+' argument opens a console line, plain ones
 * extend it, and the next '+' or the end of the input hands it over.
 */
#include "engine/client/ConsoleArgs.h"

#include <cctype>

namespace qv {

namespace {

bool IsSwitch(const char* arg) {
  // A lone dash or "-5" is no switch, so negative numbers still reach the command. The cast keeps
  // bytes above 127 valid for isalpha.
  return arg[0] == '-' && std::isalpha(static_cast<unsigned char>(arg[1])) != 0;
}

// Appends "(text) " while the line stays within kConsoleArgLineSize - 1 bytes; a cut never
// splits a UTF-8 sequence.
void AppendBounded(std::string& line, const char* text) {
  constexpr size_t kMax = kConsoleArgLineSize - 1;
  std::string piece = "(";
  piece += text;
  piece += ") ";
  // Cannot wrap, as each append leaves the line at 1023 bytes or fewer.
  size_t room = kMax - line.size();
  if (piece.size() <= room) {
    line += piece;
    return;
  }
  while (room > 0 && (static_cast<unsigned char>(piece[room]) & 0xC0) == 0x80) --room;
  line.append(piece, 0, room);
}

}  // namespace

std::vector<std::string> BuildConsoleArgLines(size_t count, const char* const* args) {
  std::vector<std::string> lines;
  std::string line;
  bool building = false;
  bool collecting = false;
  for (size_t i = 0; i < count; ++i) {
    const char* arg = args[i];
    if (arg == nullptr) continue;
    if (arg[0] == '+') {
      if (building) lines.push_back(line);
      line.clear();
      AppendBounded(line, arg + 1);
      building = true;
      collecting = true;
    } else if (IsSwitch(arg)) {
      // The line stays open but gets nothing more: "+map a -w 5" gives "(map) (a) ".
      collecting = false;
    } else if (collecting) {
      AppendBounded(line, arg);
    }
  }
  if (building) lines.push_back(line);
  return lines;
}

}  // namespace qv
