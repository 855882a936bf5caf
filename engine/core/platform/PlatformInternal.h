// Helpers shared by the files of the platform layer; not for use outside this folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace qv::platform_detail {

inline char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A native path written in engine form: every '/' becomes '\'.
inline std::string ToEngineForm(std::string_view nativePath) {
  std::string out(nativePath);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

// Writes text into out only when it fits with its terminator.
inline bool CopyIfFits(char* out, size_t size, std::string_view text) {
  if (out == nullptr || text.size() >= size) return false;
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return true;
}

// Forgets the cached listing of the folder that holds nativePath (after a write into it).
void InvalidateParentListing(const std::string& nativePath);

// The value of key in section of INI text (see PlatformGetProfileString); value points into text.
bool FindProfileValue(const char* text, size_t length, const char* section, const char* key,
                      std::string_view& value);
// Reads a whole profile file of at most kMaxProfileFileSize bytes.
bool ReadProfileFile(const char* path, std::string& text);

// The blob registered under id (RegisterEmbeddedResource); false when there is none.
bool FindEmbeddedResource(uint32_t id, const uint8_t*& data, uint64_t& size);

// An environment variable that is set to an absolute path; empty otherwise.
std::string AbsolutePathFromEnv(const char* name);
// $HOME when it is an absolute path, else the home folder of the password database; may be empty.
std::string HomeFolder();

}  // namespace qv::platform_detail
