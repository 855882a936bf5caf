#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/console/ConsoleLineRun.h"
#include "engine/core/console/ConsoleState.h"
#include "engine/core/platform/Platform.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {
namespace {

constexpr size_t kReadPiece = 4096;
// UTF-8 editors may start a file with a byte-order mark; it is not part of the first line.
constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";
constexpr size_t kUtf8MarkSize = sizeof(kUtf8Mark) - 1;

struct ConfigFileRun {
  CConsoleState& state;
  const char* path;
  uint32_t lineNumber = 0;

  // A line without its LF and without the CR of a CR LF.
  void RunLine(std::string& line) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (console_lines::RunConsoleLine(state, line.c_str())) {
      GetConsoleRepository().Print(
          kConsoleColourWarning, 0,
          "Warning: %s line %u is over the limits (%d tokens, %zu bytes of tokens per "
          "command); the rest of it was dropped.",
          path, lineNumber, kMaxConsoleArgs, kConsoleTokenBufferSize);
    }
    line.clear();
  }
};

}  // namespace

// Lines are read whole, whatever their length: a long line cut into pieces would run its tail as
// a command of its own.
bool ExecuteConfigFile(CConsoleState& state, const char* path) {
  if (StrIsEmpty(path)) return false;
  CArchiveFile file;
  if (!file.Open(path)) return false;
  uint64_t left = 0;
  if (!file.GetSize(left)) {
    GetConsoleRepository().Print(kConsoleColourWarning, 0, "Warning: %s could not be read.", path);
    return false;
  }

  ConfigFileRun run{state, path};
  std::string line;
  char piece[kReadPiece];
  bool firstPiece = true;
  while (left > 0) {
    const size_t count = static_cast<size_t>(std::min<uint64_t>(left, sizeof(piece)));
    if (!file.Read(piece, count)) {
      GetConsoleRepository().Print(kConsoleColourWarning, 0, "Warning: %s could not be read past line %u.",
                                   path, run.lineNumber);
      return false;
    }
    left -= count;
    const char* at = piece;
    const char* const end = piece + count;
    // The first piece holds the whole mark whenever the file is long enough to have one.
    if (firstPiece && count >= kUtf8MarkSize && std::memcmp(piece, kUtf8Mark, kUtf8MarkSize) == 0) {
      at += kUtf8MarkSize;
    }
    firstPiece = false;
    while (at < end) {
      const auto* newline = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
      if (newline == nullptr) {
        line.append(at, end);
        break;
      }
      line.append(at, newline);
      run.RunLine(line);
      at = newline + 1;
    }
  }
  if (!line.empty()) run.RunLine(line);
  return true;
}

}  // namespace qv
