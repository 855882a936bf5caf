// Error texts of the engine: the key of a code, its template from the message file, the formatted
// text or "<Unknown error>".

#include <mutex>
#include <string>

#include "engine/app/errors/EngineErrors.h"
#include "engine/app/errors/ErrorTextUnits.h"
#include "engine/core/platform/Platform.h"

namespace qv {
namespace {

// The template is read like a wide profile string into kEngineErrorBufferSize units; in UTF-8
// those units take at most three bytes each (four-byte characters take two units).
constexpr uint32_t kTemplateBytes = kEngineErrorBufferSize * 3 + 4;

std::mutex& MessageFileLock() {
  static std::mutex lock;
  return lock;
}

std::string& MessageFilePath() {
  static std::string path = kEngineMessageFile;
  return path;
}

int Unknown(std::string& out, size_t bufferUnits) {
  out = error_detail::CleanUtf8(kUnknownEngineErrorText, bufferUnits == 0 ? 0 : bufferUnits - 1);
  return 1;
}

int FormatFromValue(const char* value, size_t length, ErrorInserts inserts, std::string& out,
                    size_t bufferUnits) {
  if (bufferUnits > kEngineErrorBufferSize) bufferUnits = kEngineErrorBufferSize;
  const std::string templateText =
      error_detail::CleanUtf8(std::string_view(value, length), kEngineErrorBufferSize - 1);
  if (templateText.empty() || !FormatErrorTemplate(templateText, inserts, out, bufferUnits) || out.empty()) {
    return Unknown(out, bufferUnits);
  }
  return 0;
}

}  // namespace

const char* FindEngineErrorKey(int code) {
  for (const EngineErrorRow& row : EngineErrorTable) {
    if (row.code == code) return row.key;
  }
  return nullptr;
}

int FormatEngineError(int code, ErrorInserts inserts, std::string& out, size_t bufferUnits) {
  const char* key = FindEngineErrorKey(code);
  if (key == nullptr) return Unknown(out, bufferUnits);
  std::string value(kTemplateBytes, '\0');
  // The working folder first, then the file shipped beside the executable, so the texts show
  // whichever folder the program was started from.
  const std::string path = LocateShippedDataFile(GetEngineMessageFilePath().c_str());
  const uint32_t length =
      PlatformGetProfileString(kEngineMessageSection, key, "", value.data(), kTemplateBytes, path.c_str());
  return FormatFromValue(value.data(), length, inserts, out, bufferUnits);
}

int FormatEngineErrorFromText(std::string_view fileText, int code, ErrorInserts inserts, std::string& out,
                              size_t bufferUnits) {
  const char* key = FindEngineErrorKey(code);
  if (key == nullptr) return Unknown(out, bufferUnits);
  std::string text(fileText);
  DecodeProfileText(text);
  std::string value(kTemplateBytes, '\0');
  const uint32_t length = GetProfileStringFromText(text.data(), text.size(), kEngineMessageSection, key, "",
                                                   value.data(), kTemplateBytes);
  return FormatFromValue(value.data(), length, inserts, out, bufferUnits);
}

void SetEngineMessageFilePath(const char* path) {
  std::lock_guard<std::mutex> hold(MessageFileLock());
  MessageFilePath() = (path == nullptr || path[0] == '\0') ? kEngineMessageFile : path;
}

std::string GetEngineMessageFilePath() {
  std::lock_guard<std::mutex> hold(MessageFileLock());
  return MessageFilePath();
}

ScopedEngineMessageFile::ScopedEngineMessageFile(const char* path) : previous_(GetEngineMessageFilePath()) {
  SetEngineMessageFilePath(path);
}

ScopedEngineMessageFile::~ScopedEngineMessageFile() { SetEngineMessageFilePath(previous_.c_str()); }

std::string MissingExportErrorText(const char* exportName) {
  std::string text = "Game module does not support the function '";
  text += error_detail::CleanUtf8(exportName != nullptr ? exportName : "", kPendingErrorSize);
  text += "'";
  return text;
}

}  // namespace qv
