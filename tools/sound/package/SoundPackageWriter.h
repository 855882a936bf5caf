// The sound package writer: the only writer of sound file packages (the engine reads them, see
// engine/sound/fileio/SoundPackage.h for the byte layout). Tests, fuzz seeds, the sample content
// and qv-soundpack use it.
//
// What it writes: header version 1; the language map with names stored as given (UTF-8 in,
// UTF-16 out; callers give lower-case names) and sorted by name; the three file tables sorted by
// (file id, language id); then the files' bytes in table order (banks, streamed files, external
// files), each starting on a whole block. Every entry carries the writer's block size.
//
// Threads: one writer belongs to one thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qv::tools {

// Where the parts of a built package start (byte offsets).
struct SoundPackageLayout {
  uint64_t languageMap = 0;
  uint64_t bankTable = 0;
  uint64_t streamedTable = 0;
  uint64_t externalTable = 0;
  uint64_t headerEnd = 0;  // 8 + header size
};

class SoundPackageWriter {
 public:
  // A positive block size; 16 unless set.
  void SetBlockSize(uint32_t blockSize) { blockSize_ = blockSize; }
  void AddLanguage(std::string name, uint32_t id);
  void AddBank(uint32_t fileId, uint32_t languageId, std::span<const uint8_t> bytes);
  void AddStreamedFile(uint32_t fileId, uint32_t languageId, std::span<const uint8_t> bytes);
  void AddExternalFile(uint64_t fileId, uint32_t languageId, std::span<const uint8_t> bytes);

  // The whole package; false (and Error() says why) for a duplicate (id, language) in a table, a
  // block size of 0 or a file that does not fit the 32-bit fields.
  bool Build(std::vector<uint8_t>& out);
  // Written to "<path>.tmp", then renamed over the path.
  bool Write(const std::string& path);

  const SoundPackageLayout& Layout() const { return layout_; }
  const std::string& Error() const { return error_; }

 private:
  struct File {
    uint64_t id;
    uint32_t languageId;
    std::vector<uint8_t> bytes;
  };
  struct Language {
    std::u16string name;
    uint32_t id;
  };

  bool Fail(std::string text);

  uint32_t blockSize_ = 16;
  std::vector<Language> languages_;
  std::vector<File> tables_[3];  // banks, streamed files, external files
  SoundPackageLayout layout_;
  std::string error_;
};

}  // namespace qv::tools
