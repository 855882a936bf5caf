/*
 * Decodes a package header into sorted tables and looks entries up in them. ReadSoundPackageHeader
 * fetches the header from a stream in two steps and passes it to ParseSoundPackageHeader, which
 * checks the sizes, cuts the header into four spans and gives each to its table parser. The
 * parsers enforce strict ordering, and the two Find functions depend on it for their binary
 * searches. A failed check stores its reason through Fail and ends the parse at once.
 */
#include <algorithm>
#include <cstring>

#include "engine/core/stream/Stream.h"
#include "engine/sound/fileio/SoundPackage.h"

namespace qv {

namespace {

// Assembling the value byte by byte makes it independent of alignment and host byte order. The
// caller must already know that offset + 4 lies within the span.
uint32_t U32At(std::span<const uint8_t> bytes, uint64_t offset) {
  return uint32_t{bytes[offset]} | uint32_t{bytes[offset + 1]} << 8 | uint32_t{bytes[offset + 2]} << 16 |
         uint32_t{bytes[offset + 3]} << 24;
}

uint64_t U64At(std::span<const uint8_t> bytes, uint64_t offset) {
  return uint64_t{U32At(bytes, offset)} | uint64_t{U32At(bytes, offset + 4)} << 32;
}

bool Fail(std::string& error, std::string text) {
  error = std::move(text);
  return false;
}

// The table's count, after checking that its entries fit the table.
bool TableCount(std::span<const uint8_t> table, uint64_t entrySize, const char* what, uint32_t& count,
                std::string& error) {
  // An absent table succeeds with a count of 0, so the parsers' loops simply do not run.
  count = 0;
  if (table.empty()) return true;
  if (table.size() < 4) return Fail(error, std::string(what) + " is too small to hold its count");
  count = U32At(table, 0);
  // The product is taken in 64 bits so a huge count cannot wrap and pass. Three 20-byte entries
  // need 4 + 60 = 64 bytes; a table longer than needed is accepted and its extra bytes are
  // ignored.
  if (4 + uint64_t{count} * entrySize > table.size()) {
    return Fail(error, std::string(what) + " count " + std::to_string(count) + " does not fit its " +
                           std::to_string(table.size()) + " bytes");
  }
  return true;
}

bool ParseLanguageMap(std::span<const uint8_t> map, std::vector<SoundPackageLanguage>& out, std::string& error) {
  uint32_t count = 0;
  if (!TableCount(map, kSoundPackageLanguageEntrySize, "the language map", count, error)) return false;
  // The count has been checked against the map's real size, so this allocation is bounded by the
  // header's length.
  out.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t entry = 4 + uint64_t{i} * kSoundPackageLanguageEntrySize;
    const uint64_t nameOffset = U32At(map, entry);
    out[i].id = U32At(map, entry + 4);
    bool terminated = false;
    // The length test uses <= so that a name of exactly 64 units still gets one more pass to find
    // its terminator. A 65th non-zero unit is stored, stops the loop and is refused below.
    for (uint64_t at = nameOffset; at + 2 <= map.size() && out[i].name.size() <= kMaxSoundLanguageNameLength;
         at += 2) {
      const char16_t unit = static_cast<char16_t>(map[at] | map[at + 1] << 8);
      if (unit == 0) {
        terminated = true;
        break;
      }
      out[i].name.push_back(unit);
    }
    // Testing the offset after the loop is harmless, because the loop's own bound keeps it from
    // reading outside the map.
    if (nameOffset >= map.size()) {
      return Fail(error, "language " + std::to_string(i) + " has its name outside the map");
    }
    if (out[i].name.size() > kMaxSoundLanguageNameLength) {
      return Fail(error, "language " + std::to_string(i) + " has a name longer than " +
                             std::to_string(kMaxSoundLanguageNameLength) + " characters");
    }
    if (!terminated) return Fail(error, "language " + std::to_string(i) + " has a name not terminated in the map");
    // Strictly rising order also rules out repeated names, which the binary search in
    // FindSoundPackageLanguage needs for a single answer.
    if (i > 0 && !(out[i - 1].name < out[i].name)) {
      return Fail(error, "the language map is not sorted by name at entry " + std::to_string(i));
    }
  }
  return true;
}

bool ParseFileTable(std::span<const uint8_t> table, bool external, uint64_t packageSize, const char* what,
                    std::vector<SoundPackageEntry>& out, std::string& error) {
  const uint64_t entrySize = external ? kSoundPackageExternalEntrySize : kSoundPackageEntrySize;
  uint32_t count = 0;
  if (!TableCount(table, entrySize, what, count, error)) return false;
  out.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t at = 4 + uint64_t{i} * entrySize;
    SoundPackageEntry& entry = out[i];
    // Only the width of the id differs between the two layouts; once it is skipped, the four
    // remaining fields sit at the same relative offsets. Entry 1 of a 20-byte table starts at 4 +
    // 20 = 24, with its block size at 28.
    entry.fileId = external ? U64At(table, at) : U32At(table, at);
    at += external ? 8 : 4;
    entry.blockSize = U32At(table, at);
    entry.fileSize = U32At(table, at + 4);
    entry.startBlock = U32At(table, at + 8);
    entry.languageId = U32At(table, at + 12);
    const std::string where = std::string(what) + " entry " + std::to_string(i);
    if (entry.blockSize == 0) return Fail(error, where + " has a block size of 0");
    // Both products fit 64 bits: u32 x u32 plus a u32.
    if (entry.Offset() + entry.fileSize > packageSize) {
      return Fail(error, where + " ends at " + std::to_string(entry.Offset() + entry.fileSize) +
                             ", past the package's " + std::to_string(packageSize) + " bytes");
    }
    if (i > 0) {
      const SoundPackageEntry& before = out[i - 1];
      // Pairs must rise strictly: (7, 0), (7, 2), (9, 0) passes, but a second (7, 2) is refused.
      if (before.fileId > entry.fileId || (before.fileId == entry.fileId && before.languageId >= entry.languageId)) {
        return Fail(error, where + " is out of order (tables are sorted by file id, then language id)");
      }
    }
  }
  return true;
}

// The magic and the header size, checked before the rest of the header is read.
bool CheckHeaderStart(std::span<const uint8_t> header, uint64_t packageSize, std::string& error) {
  if (header.size() < 8) return Fail(error, "shorter than the 8 bytes of magic and header size");
  if (std::memcmp(header.data(), kSoundPackageMagic, 4) != 0) return Fail(error, "not a sound package (bad magic)");
  // The end is counted from the magic, so a stored size of 20 gives 28. Widening before adding 8
  // keeps a size near the 32-bit limit from wrapping to a small number.
  const uint64_t headerEnd = uint64_t{U32At(header, 4)} + 8;
  if (headerEnd == 8) return Fail(error, "header size is 0");
  if (headerEnd > packageSize) {
    return Fail(error, "header of " + std::to_string(headerEnd) + " bytes is larger than the package's " +
                           std::to_string(packageSize));
  }
  if (headerEnd > kMaxSoundPackageHeaderSize) return Fail(error, "header is larger than the reader accepts");
  return true;
}

}  // namespace

bool ParseSoundPackageHeader(std::span<const uint8_t> header, uint64_t packageSize, SoundPackageHeader& out,
                             std::string& error) {
  // Results of an earlier parse are dropped first. After a failure out may be partly filled, so
  // use it only when the function returns true.
  out = SoundPackageHeader{};
  if (!CheckHeaderStart(header, packageSize, error)) return false;
  out.headerSize = U32At(header, 4);
  const uint64_t headerEnd = uint64_t{out.headerSize} + 8;
  // Together with the next check this guarantees 28 readable bytes, which the fixed fields below
  // rely on.
  if (header.size() < headerEnd) return Fail(error, "header is cut short");
  if (headerEnd < kSoundPackageFixedHeaderSize) return Fail(error, "header size is too small for the table sizes");
  out.version = U32At(header, 8);
  if (out.version < 1) return Fail(error, "version 0 (at least 1 is required)");
  uint64_t tableSizes[4];
  uint64_t sum = kSoundPackageFixedHeaderSize;
  for (int t = 0; t < 4; ++t) {
    // Reads the four sizes at offsets 12, 16, 20 and 24, in the order the tables follow each
    // other.
    tableSizes[t] = U32At(header, 12 + 4 * t);
    sum += tableSizes[t];
  }
  // Header bytes beyond the tables are allowed. Table sizes 4, 24, 0 and 0 sum to 56 with the
  // fixed part, so the stored header size must be at least 48.
  if (sum > headerEnd) {
    return Fail(error, "tables of " + std::to_string(sum - kSoundPackageFixedHeaderSize) +
                           " bytes do not fit a header of " + std::to_string(out.headerSize));
  }
  uint64_t at = kSoundPackageFixedHeaderSize;
  std::span<const uint8_t> tables[4];
  for (int t = 0; t < 4; ++t) {
    // The sum check above keeps each of these spans inside the header.
    tables[t] = header.subspan(at, tableSizes[t]);
    at += tableSizes[t];
  }
  return ParseLanguageMap(tables[0], out.languages, error) &&
         ParseFileTable(tables[1], false, packageSize, "the bank table", out.banks, error) &&
         ParseFileTable(tables[2], false, packageSize, "the streamed-file table", out.streamedFiles, error) &&
         ParseFileTable(tables[3], true, packageSize, "the external-file table", out.externalFiles, error);
}

bool ReadSoundPackageHeader(IStreamIn& stream, SoundPackageHeader& out, std::string& error) {
  const uint64_t packageSize = stream.Size();
  // The first 8 bytes are read alone so that the header size is checked before a buffer of that
  // size is allocated.
  std::vector<uint8_t> header(8);
  if (packageSize < 8 || stream.Read(header.data(), 8) != 0) {
    return Fail(error, "shorter than the 8 bytes of magic and header size");
  }
  if (!CheckHeaderStart(header, packageSize, error)) return false;
  const uint64_t headerEnd = uint64_t{U32At(header, 4)} + 8;
  // Resizing keeps the 8 bytes already read, so offsets in the buffer still count from the magic.
  header.resize(headerEnd);
  if (stream.Read(header.data() + 8, headerEnd - 8) != 0) return Fail(error, "cannot read the header");
  return ParseSoundPackageHeader(header, packageSize, out, error);
}

const SoundPackageEntry* FindSoundPackageEntry(std::span<const SoundPackageEntry> table, uint64_t fileId,
                                               uint32_t languageId) {
  const auto it = std::lower_bound(table.begin(), table.end(), std::pair{fileId, languageId},
                                   [](const SoundPackageEntry& entry, const std::pair<uint64_t, uint32_t>& key) {
                                     return std::pair{entry.fileId, entry.languageId} < key;
                                   });
  // The search stops at the first entry not below the key, which may be another one: looking for
  // (7, 1) among (7, 0) and (7, 2) lands on (7, 2) and yields null. Nothing here falls back to
  // language 0.
  if (it == table.end() || it->fileId != fileId || it->languageId != languageId) return nullptr;
  return &*it;
}

uint32_t FindSoundPackageLanguage(std::span<const SoundPackageLanguage> map, std::u16string_view name) {
  std::u16string lower(name);
  for (char16_t& unit : lower) {
    if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
  }
  const auto it = std::lower_bound(map.begin(), map.end(), lower, [](const SoundPackageLanguage& language,
                                                                     const std::u16string& key) {
    return language.name < key;
  });
  // An entry whose own id is 0 cannot be told apart from a missing language.
  return it != map.end() && it->name == lower ? it->id : 0;
}

}  // namespace qv
