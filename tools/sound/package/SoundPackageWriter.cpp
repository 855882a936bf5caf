/*
 * Collects languages and files in memory and lays them out as one package. The Add methods only
 * store copies; Build sorts them, works out the sizes and offsets, and only then emits bytes,
 * because the header comes first and holds the position of each file. Write runs Build and puts
 * the result on disk. Build keeps what was added, so it can run again after further Add calls.
 */
#include "tools/sound/package/SoundPackageWriter.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "engine/core/string/TextConvert.h"

namespace qv::tools {

namespace {

// Least significant byte first on any host: 0x01020304 goes out as 04 03 02 01.
void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutU64(std::vector<uint8_t>& out, uint64_t value) {
  PutU32(out, static_cast<uint32_t>(value));
  PutU32(out, static_cast<uint32_t>(value >> 32));
}

}  // namespace

void SoundPackageWriter::AddLanguage(std::string name, uint32_t id) {
  std::u16string wide(Utf8ToUtf16Length(name.data(), name.size()), u'\0');
  // The capacity passed includes the terminator slot that std::u16string keeps after its last
  // unit, hence one more than size().
  Utf8ToUtf16(name.data(), name.size(), wide.data(), wide.size() + 1);
  languages_.push_back({std::move(wide), id});
}

void SoundPackageWriter::AddBank(uint32_t fileId, uint32_t languageId, std::span<const uint8_t> bytes) {
  tables_[0].push_back({fileId, languageId, {bytes.begin(), bytes.end()}});
}

void SoundPackageWriter::AddStreamedFile(uint32_t fileId, uint32_t languageId, std::span<const uint8_t> bytes) {
  tables_[1].push_back({fileId, languageId, {bytes.begin(), bytes.end()}});
}

void SoundPackageWriter::AddExternalFile(uint64_t fileId, uint32_t languageId, std::span<const uint8_t> bytes) {
  tables_[2].push_back({fileId, languageId, {bytes.begin(), bytes.end()}});
}

bool SoundPackageWriter::Fail(std::string text) {
  error_ = std::move(text);
  return false;
}

bool SoundPackageWriter::Build(std::vector<uint8_t>& out) {
  out.clear();
  if (blockSize_ == 0) return Fail("block size 0");
  std::stable_sort(languages_.begin(), languages_.end(),
                   [](const Language& a, const Language& b) { return a.name < b.name; });
  for (auto& table : tables_) {
    std::stable_sort(table.begin(), table.end(), [](const File& a, const File& b) {
      return std::pair{a.id, a.languageId} < std::pair{b.id, b.languageId};
    });
    // Sorting has put equal keys side by side, so comparing neighbours finds the duplicates. The
    // same id may still appear under two languages or in two tables.
    for (size_t i = 1; i < table.size(); ++i) {
      if (table[i].id == table[i - 1].id && table[i].languageId == table[i - 1].languageId) {
        return Fail("file " + std::to_string(table[i].id) + " of language " + std::to_string(table[i].languageId) +
                    " is added twice");
      }
    }
  }

  // Language map: count, entries, then the names.
  std::vector<uint8_t> map;
  if (!languages_.empty()) {
    PutU32(map, static_cast<uint32_t>(languages_.size()));
    // Name offsets count from the start of the map: 4 bytes of count, 8 per entry, then the names,
    // each with a two-byte terminator. With "en" and "fr" the names start at 20 and 26 and the map
    // ends at 32.
    uint32_t nameOffset = 4 + 8 * static_cast<uint32_t>(languages_.size());
    for (const Language& language : languages_) {
      PutU32(map, nameOffset);
      PutU32(map, language.id);
      nameOffset += 2 * static_cast<uint32_t>(language.name.size() + 1);
    }
    for (const Language& language : languages_) {
      for (char16_t unit : language.name) {
        map.push_back(static_cast<uint8_t>(unit));
        map.push_back(static_cast<uint8_t>(unit >> 8));
      }
      map.insert(map.end(), {0, 0});
    }
    while (map.size() % 4 != 0) map.push_back(0);
  }
  uint64_t tableSizes[3];
  for (int t = 0; t < 3; ++t) {
    // An entry is five 32-bit fields, 20 bytes; an external file's id takes 64 bits, which makes
    // 24. An empty table has no bytes, not even a count, and the writing loop below skips it to
    // match.
    const uint64_t entry = t == 2 ? 24 : 20;
    tableSizes[t] = tables_[t].empty() ? 0 : 4 + entry * tables_[t].size();
  }
  // The fixed part is seven 4-byte fields: magic, header size, version, map size and three table
  // sizes.
  layout_.languageMap = 28;
  layout_.bankTable = layout_.languageMap + map.size();
  layout_.streamedTable = layout_.bankTable + tableSizes[0];
  layout_.externalTable = layout_.streamedTable + tableSizes[1];
  layout_.headerEnd = layout_.externalTable + tableSizes[2];
  if (layout_.headerEnd > UINT32_MAX) return Fail("the header does not fit 32 bits");

  // Files start on whole blocks after the header, in table order.
  std::vector<uint64_t> offsets[3];
  uint64_t next = layout_.headerEnd;
  for (int t = 0; t < 3; ++t) {
    for (const File& file : tables_[t]) {
      // Rounds up to a whole block. With 16-byte blocks and a header ending at 52, the first file
      // starts at 64; if it has 5 bytes, the next starts at 80.
      next = (next + blockSize_ - 1) / blockSize_ * blockSize_;
      // The start is stored as a block number, so a package with larger blocks can pass 4 GiB
      // although a single file cannot.
      if (file.bytes.size() > UINT32_MAX || next / blockSize_ > UINT32_MAX) return Fail("a file does not fit 32 bits");
      offsets[t].push_back(next);
      next += file.bytes.size();
    }
  }

  out.insert(out.end(), {'A', 'K', 'P', 'K'});
  // The stored size leaves out the magic and this field itself, 8 bytes together.
  PutU32(out, static_cast<uint32_t>(layout_.headerEnd - 8));
  PutU32(out, 1);
  PutU32(out, static_cast<uint32_t>(map.size()));
  for (uint64_t size : tableSizes) PutU32(out, static_cast<uint32_t>(size));
  out.insert(out.end(), map.begin(), map.end());
  for (int t = 0; t < 3; ++t) {
    if (tables_[t].empty()) continue;
    PutU32(out, static_cast<uint32_t>(tables_[t].size()));
    for (size_t i = 0; i < tables_[t].size(); ++i) {
      const File& file = tables_[t][i];
      if (t == 2) {
        PutU64(out, file.id);
      } else {
        PutU32(out, static_cast<uint32_t>(file.id));
      }
      PutU32(out, blockSize_);
      PutU32(out, static_cast<uint32_t>(file.bytes.size()));
      PutU32(out, static_cast<uint32_t>(offsets[t][i] / blockSize_));
      PutU32(out, file.languageId);
    }
  }
  for (int t = 0; t < 3; ++t) {
    for (size_t i = 0; i < tables_[t].size(); ++i) {
      // Fills the gap before the file with zeros. Offsets never fall below the bytes already
      // written, so this cannot cut the buffer.
      out.resize(offsets[t][i], 0);
      out.insert(out.end(), tables_[t][i].bytes.begin(), tables_[t][i].bytes.end());
    }
  }
  return true;
}

bool SoundPackageWriter::Write(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!Build(bytes)) return false;
  const std::string temporary = path + ".tmp";
  {
    // The inner scope closes the file before the rename. A failed open is caught at the flush too,
    // since the stream stays in its failed state.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      std::remove(temporary.c_str());
      return Fail("cannot write " + temporary);
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return Fail("cannot rename " + temporary + " to " + path);
  }
  return true;
}

}  // namespace qv::tools
