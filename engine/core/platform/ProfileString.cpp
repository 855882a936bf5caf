// Our own reader of INI-style profile files, in place of the system's profile-string service.
// Profile files are outside input: every step stays inside the given text.

#include <cstring>
#include <string>
#include <string_view>

#include "engine/core/platform/Platform.h"
#include "engine/core/platform/PlatformInternal.h"
#include "engine/core/string/TextConvert.h"

namespace qv {
namespace {

// CR counts as blank because lines are cut at LF alone; trimming then removes the CR of a CR LF
// ending.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The length test keeps a lone quote from serving as both ends of a pair.
std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace

namespace platform_detail {

// Walks the text once, line by line, remembering only whether the current section matches. A
// section that appears twice is searched in both places, and value is written only when the answer
// is true.
bool FindProfileValue(const char* text, size_t length, const char* section, const char* key,
                      std::string_view& value) {
  if (text == nullptr || section == nullptr || key == nullptr) return false;
  if (const void* zero = std::memchr(text, '\0', length)) length = static_cast<const char*>(zero) - text;
  std::string_view rest(text, length);
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);

  bool inSection = false;
  while (!rest.empty()) {
    const size_t lineEnd = rest.find('\n');
    std::string_view line = Trim(rest.substr(0, lineEnd));
    // The last line may have no LF; npos + 1 would wrap to 0, remove nothing and loop forever.
    rest.remove_prefix(lineEnd == std::string_view::npos ? rest.size() : lineEnd + 1);

    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      std::string_view name = line.substr(1);
      // Without a ']' the rest of the line is the name, so "[video" still opens section "video".
      name = Trim(name.substr(0, name.find(']')));
      inSection = EqualsIgnoringCase(name, section);
      continue;
    }
    if (!inSection) continue;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    if (!EqualsIgnoringCase(Trim(line.substr(0, equals)), key)) continue;
    // Only the first '=' splits the line: "a=b=c" gives "b=c". Trimming comes before unquoting, so
    // blanks inside the quotes survive.
    value = Unquote(Trim(line.substr(equals + 1)));
    return true;
  }
  return false;
}

// The size limit is checked before the buffer grows to the file's size. A failed read can leave
// text resized, so callers must not use it after false.
bool ReadProfileFile(const char* path, std::string& text) {
  CArchiveFile file;
  uint64_t size = 0;
  if (!file.Open(path) || !file.GetSize(size) || size > kMaxProfileFileSize) return false;
  text.resize(static_cast<size_t>(size));
  if (size != 0 && !file.Read(text.data(), text.size())) return false;
  DecodeProfileText(text);
  return true;
}

}  // namespace platform_detail

void DecodeProfileText(std::string& text) {
  if (text.size() < 2 || static_cast<unsigned char>(text[0]) != 0xFF ||
      static_cast<unsigned char>(text[1]) != 0xFE) {
    return;
  }
  // Little-endian units after the byte-order mark; an odd last byte is not a unit.
  const size_t unitCount = (text.size() - 2) / 2;
  std::u16string units(unitCount, u'\0');
  for (size_t i = 0; i < unitCount; ++i) {
    const auto low = static_cast<unsigned char>(text[2 + 2 * i]);
    const auto high = static_cast<unsigned char>(text[3 + 2 * i]);
    // The low byte comes first: 0xAC 0x20 becomes 0x20AC.
    units[i] = static_cast<char16_t>(low | (high << 8));
  }
  std::string narrow(Utf16ToUtf8Length(units.data(), units.size()), '\0');
  // The capacity passed is one above narrow.size(), counting the string's own terminator position.
  const size_t written = Utf16ToUtf8(units.data(), units.size(), narrow.data(), narrow.size() + 1);
  narrow.resize(written);
  text.swap(narrow);
}

uint32_t GetProfileStringFromText(const char* text, size_t length, const char* section, const char* key,
                                  const char* defaultText, char* out, uint32_t size) {
  // Needed before size - 1 below, which would wrap for a size of 0.
  if (out == nullptr || size == 0) return 0;
  std::string_view result = defaultText != nullptr ? defaultText : "";
  std::string_view found;
  if (platform_detail::FindProfileValue(text, length, section, key, found)) result = found;
  // One place is kept for the terminator: "hello" with size 4 copies "hel" and answers 3.
  const size_t count = result.size() < size ? result.size() : size - 1;
  std::memcpy(out, result.data(), count);
  out[count] = '\0';
  return static_cast<uint32_t>(count);
}

uint32_t PlatformGetProfileString(const char* section, const char* key, const char* defaultText, char* out,
                                  uint32_t size, const char* iniPath) {
  std::string text;
  // An unreadable file becomes empty text, in which no key is found, so the default text is copied
  // through the same path.
  if (iniPath == nullptr || !platform_detail::ReadProfileFile(iniPath, text)) text.clear();
  return GetProfileStringFromText(text.data(), text.size(), section, key, defaultText, out, size);
}

}  // namespace qv
