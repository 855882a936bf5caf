// The sound file package: one file holding many sound files (banks, streamed media, external
// sources) behind a header of lookup tables. The reader here checks a header completely before
// anything uses it; SoundFileIO.h serves files from the packages it loaded.
//
// Byte layout (little-endian, read field by field)
//   0  u32 magic, the four bytes "AKPK"
//   4  u32 header size: the bytes after this field that belong to the header (not 0)
//   8  u32 version (at least 1)
//  12  u32 language map size, 16 u32 bank table size, 20 u32 streamed-file table size,
//  24  u32 external-file table size (all in bytes)
//  28  the language map, the bank table, the streamed-file table, the external-file table, back to
//      back, each of its size; header size + 8 is at least 28 + the four sizes.
// Language map: u32 count, then count {u32 name offset from the start of the map, u32 language
// id}; each name is a terminated UTF-16 text inside the map, lower case; entries sorted by name.
// Bank and streamed-file tables: u32 count, then count 20-byte entries {u32 file id, u32 block
// size, u32 file size, u32 start block, u32 language id}. External-file table: u32 count, then
// count 24-byte entries {u64 file id, u32 block size, u32 file size, u32 start block, u32 language
// id}. Every table is sorted by (file id, language id); language id 0 marks a file that is the
// same in every language. A file's bytes are [start block x block size, + file size) of the
// package. A table of size 0 is empty; any other table starts with its count.
//
// Checks (each refusal names its cause): the magic; header size 0; a header larger than the
// package or than kMaxSoundPackageHeaderSize; version 0; table sizes that do not fit the header
// (summed in 64 bits); a count whose entries do not fit its table; a name offset outside the map,
// a name not terminated inside it or longer than kMaxSoundLanguageNameLength, names out of order
// or repeated; a block size of 0; file bytes past the end
// of the package; entries out of order or repeated. All arithmetic on sizes is 64-bit.
//
// Pure functions and plain data; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qv {

class IStreamIn;

inline constexpr uint8_t kSoundPackageMagic[4] = {'A', 'K', 'P', 'K'};
inline constexpr uint32_t kSoundPackageFixedHeaderSize = 28;
inline constexpr uint32_t kSoundPackageEntrySize = 20;
inline constexpr uint32_t kSoundPackageExternalEntrySize = 24;
inline constexpr uint32_t kSoundPackageLanguageEntrySize = 8;
// Headers are read whole into memory: a larger one is refused rather than allocated.
inline constexpr uint64_t kMaxSoundPackageHeaderSize = 16u << 20;
// Language names are short folder-like words; a longer one is refused, which also bounds the work
// of checking many entries that share one long name.
inline constexpr size_t kMaxSoundLanguageNameLength = 64;

struct SoundPackageLanguage {
  std::u16string name;
  uint32_t id = 0;
};

// One file in a package; external ids are 64-bit, the others fit 32 bits.
struct SoundPackageEntry {
  uint64_t fileId = 0;
  uint32_t blockSize = 0;
  uint32_t fileSize = 0;
  uint32_t startBlock = 0;
  uint32_t languageId = 0;

  uint64_t Offset() const { return uint64_t{startBlock} * blockSize; }
};

struct SoundPackageHeader {
  uint32_t headerSize = 0;  // as stored: the bytes after the size field
  uint32_t version = 0;
  std::vector<SoundPackageLanguage> languages;
  std::vector<SoundPackageEntry> banks;
  std::vector<SoundPackageEntry> streamedFiles;
  std::vector<SoundPackageEntry> externalFiles;
};

// Checks and decodes a whole header (from the magic to the end of the external-file table or
// beyond, as header size says) of a package of packageSize bytes. False with the reason in error.
bool ParseSoundPackageHeader(std::span<const uint8_t> header, uint64_t packageSize, SoundPackageHeader& out,
                             std::string& error);

// Reads the header from a stream standing at the package's first byte, whose size is the package
// size, and parses it. False with the reason in error.
bool ReadSoundPackageHeader(IStreamIn& stream, SoundPackageHeader& out, std::string& error);

// The entry of exactly (fileId, languageId) in a sorted table, or null.
const SoundPackageEntry* FindSoundPackageEntry(std::span<const SoundPackageEntry> table, uint64_t fileId,
                                               uint32_t languageId);

// The id of a language in the map (names compared after lower-casing A to Z of the name given);
// 0 when the map does not hold it.
uint32_t FindSoundPackageLanguage(std::span<const SoundPackageLanguage> map, std::u16string_view name);

}  // namespace qv
