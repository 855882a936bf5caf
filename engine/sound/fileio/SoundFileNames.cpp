/*
 * Builds relative paths under the sound folder from a numeric id or a name, and hashes names into
 * 64-bit ids. Both path overloads end in JoinLoosePath, which decides from company and codec
 * whether the request has a loose path. The name overload first rejects names by length and
 * containment, checks that an id spelled in digits does not need.
 */
#include "engine/sound/fileio/SoundFileNames.h"

namespace qv {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::optional<std::string> JoinLoosePath(std::string_view stem, const SoundFileRequest& request,
                                         std::string_view languageFolder) {
  if (request.companyId != kSoundCompanyOwn || request.codecId == kSoundBankCodec) return std::nullopt;
  std::string path = "sound\\";
  if (request.languageSpecific && !languageFolder.empty()) {
    path.append(languageFolder);
    path.push_back('\\');
  }
  path.append(stem);
  path.append(request.codecId == kSoundPackageCodec ? ".pck" : ".wem");
  return path;
}

}  // namespace

uint64_t ExternalFileId(std::string_view name) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (char c : name) {
    // The cast to unsigned char keeps a byte above 0x7F from being sign-extended into the upper
    // bits of the hash.
    const unsigned char byte = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    hash *= 0x100000001b3ull;
    hash ^= byte;
  }
  return hash;
}

bool IsContainedSoundName(std::string_view name) {
  if (!name.empty() && IsSeparator(name.front())) return false;
  if (name.find(':') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
  size_t start = 0;
  // Splits at either separator and compares whole components: "a\..\b" is refused at its second
  // one, while "a..b" is a single component and passes.
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

std::optional<std::string> LooseSoundFilePath(uint32_t fileId, const SoundFileRequest& request,
                                              std::string_view languageFolder) {
  return JoinLoosePath(std::to_string(fileId), request, languageFolder);
}

std::optional<std::string> LooseSoundFilePath(std::string_view name, const SoundFileRequest& request,
                                              std::string_view languageFolder) {
  if (name.size() >= kMaxSoundNameLength || !IsContainedSoundName(name)) return std::nullopt;
  return JoinLoosePath(name, request, languageFolder);
}

}  // namespace qv
