// Names of sound files: the 64-bit ids of external sources and the paths of loose sound files
// under the folder "sound". Pure functions; any thread.
//
// Loose-file paths (engine form, '\' separators; [lang] is the language folder, present only for
// a language-specific request and skipped while the folder is empty)
//   by id,   file package (codec kSoundPackageCodec)   sound\[lang\]<id>.pck
//   by id,   any other codec                           sound\[lang\]<id>.wem
//   by name, file package                              sound\[lang\]<name>.pck
//   by name, any other codec                           sound\[lang\]<name>.wem
// A request of a company other than 0, or of codec 0 (banks, which come from memory), has no loose
// path, and neither has a name of kMaxSoundNameLength characters or more. Names come from bank
// data: a name that could leave the sound folder (a ".." component, a leading separator, any ':'
// as in a drive prefix, a NUL byte) has no loose path either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// Codec ids with a meaning here.
inline constexpr uint32_t kSoundBankCodec = 0;
inline constexpr uint32_t kSoundPackageCodec = 11;
// Company ids: 0 our own files, 1 external sources.
inline constexpr uint32_t kSoundCompanyOwn = 0;
inline constexpr uint32_t kSoundCompanyExternal = 1;
// Names (and language folders) are shorter than this.
inline constexpr size_t kMaxSoundNameLength = 260;

// The 64-bit FNV-1 hash (offset basis 0xcbf29ce484222325, prime 0x100000001b3, multiply then XOR
// each byte) of the name with A to Z lower-cased.
uint64_t ExternalFileId(std::string_view name);

// False for a name that could reach outside the folder it is joined to.
bool IsContainedSoundName(std::string_view name);

struct SoundFileRequest {
  uint32_t companyId = kSoundCompanyOwn;
  uint32_t codecId = 0;
  bool languageSpecific = false;
};

// The loose-file path of a file id or a name, or nothing when the request has none.
std::optional<std::string> LooseSoundFilePath(uint32_t fileId, const SoundFileRequest& request,
                                              std::string_view languageFolder);
std::optional<std::string> LooseSoundFilePath(std::string_view name, const SoundFileRequest& request,
                                              std::string_view languageFolder);

}  // namespace qv
