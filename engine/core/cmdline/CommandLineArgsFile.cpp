// Arguments read from a file: the whole file is one command-line text.

#include <cstdint>
#include <memory>
#include <new>

#include "engine/core/cmdline/CommandLineArgs.h"
#include "engine/core/platform/ArchiveFile.h"

namespace qv {
namespace {

// The whole file, terminated; null when it cannot be opened, sized, held or read.
std::unique_ptr<char[]> ReadWholeFile(const char* path) {
  CArchiveFile file;
  if (!file.Open(path)) return nullptr;
  uint64_t size = 0;
  if (!file.GetSize(size) || size >= SIZE_MAX) return nullptr;
  std::unique_ptr<char[]> text(new (std::nothrow) char[static_cast<size_t>(size) + 1]);
  if (text == nullptr) return nullptr;
  if (size != 0 && !file.Read(text.get(), static_cast<size_t>(size))) return nullptr;
  text[static_cast<size_t>(size)] = '\0';
  return text;
}

}  // namespace

bool ICommandLineArgsCommonImp::ParseFile(const char* path) {
  Clear();
  if (path == nullptr || path[0] == '\0') return true;
  const std::unique_ptr<char[]> text = ReadWholeFile(path);
  if (text != nullptr) Parse(text.get());
  return true;
}

}  // namespace qv
