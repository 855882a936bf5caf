// Text files of lines (archive lists, configuration files): outside input, split within bounds.

#include <cstdint>

#include "engine/core/memory/EngineMemory.h"
#include "engine/core/platform/Platform.h"

namespace qv {

// Collects bytes in a fixed buffer and reports a line at "\n", at "\r\n", or at a "\r" that is the
// last byte; a "\r" elsewhere stays in the line. Null text counts as empty and succeeds.
bool ForEachConfigLine(const char* text, size_t length, ConfigLineCallback callback, void* user,
                       bool stopOnFailure) {
  if (text == nullptr) return true;
  char line[kMaxConfigLineLength];
  size_t used = 0;

  // Hands the collected line on; false when the call must stop.
  auto endLine = [&]() {
    line[used] = '\0';
    // Empty lines and lines starting with ';' are consumed without reaching the callback.
    const bool reported = used > 0 && line[0] != ';';
    used = 0;
    if (reported && callback != nullptr && !callback(line, user) && stopOnFailure) return false;
    return true;
  };

  for (size_t i = 0; i < length && text[i] != '\0'; ++i) {
    const char c = text[i];
    if (c == '\n') {
      if (!endLine()) return false;
      continue;
    }
    if (c == '\r') {
      const bool lastByte = i + 1 >= length || text[i + 1] == '\0';
      if (lastByte || text[i + 1] == '\n') {
        if (!lastByte) ++i;
        if (!endLine()) return false;
        continue;
      }
    }
    // One byte is kept for the terminator, so the longest line accepted has kMaxConfigLineLength -
    // 1 characters. Lines before a longer one have already been reported.
    if (used + 1 >= kMaxConfigLineLength) return false;  // the line would reach the limit
    line[used++] = c;
  }
  // The last line may lack a line end and is reported here.
  return used == 0 || endLine();
}

bool ReadConfigLines(const char* path, ConfigLineCallback callback, void* user, bool stopOnFailure) {
  CArchiveFile file;
  uint64_t size = 0;
  if (!file.Open(path) || !file.GetSize(size)) return false;
  // An empty file is a success with no lines, settled before any allocation.
  if (size == 0) return true;
  if (size > SIZE_MAX) return false;
  char* text = static_cast<char*>(MemAlloc(static_cast<size_t>(size)));
  if (text == nullptr) return false;
  bool ok = file.Read(text, static_cast<size_t>(size));
  if (ok) ok = ForEachConfigLine(text, static_cast<size_t>(size), callback, user, stopOnFailure);
  MemFree(text);
  return ok;
}

}  // namespace qv
