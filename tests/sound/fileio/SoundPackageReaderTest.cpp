// The package reader against packages the writer built: a valid one reads back whole, and each
// damaged field is refused for its own reason.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/sound/fileio/SoundPackage.h"
#include "tools/sound/package/SoundPackageWriter.h"

namespace qv {
namespace {

// Builds one small package with the real writer, then parses it either untouched or with a single
// spot damaged. The fixture keeps the writer, whose layout tells the tests where each table
// starts, the built bytes, and the header that the parser fills. Damage is done on a copy through
// little-endian 32-bit writes, and the parser's error text is compared with the expected reason.
void PutU32(std::vector<uint8_t>& bytes, uint64_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetU32(const std::vector<uint8_t>& bytes, uint64_t at) {
  // The top byte is widened before the shift; as a promoted int, a value of 0x80 or more would be
  // shifted into the sign bit.
  return bytes.at(at) | bytes.at(at + 1) << 8 | bytes.at(at + 2) << 16 | uint32_t{bytes.at(at + 3)} << 24;
}

class SoundPackageReaderTest : public testing::Test {
 protected:
  // Entries are added out of order on purpose: language 2 before 1, file 20 before 7, the large
  // external id before 3. A sorted header therefore shows the ordering done between writer and
  // reader.
  SoundPackageReaderTest() {
    writer_.SetBlockSize(32);
    writer_.AddLanguage("german", 2);
    writer_.AddLanguage("english(us)", 1);
    writer_.AddBank(500, 0, Bytes("bank", 40));
    writer_.AddStreamedFile(20, 2, Bytes("de", 70));
    writer_.AddStreamedFile(20, 1, Bytes("en", 70));
    writer_.AddStreamedFile(7, 0, Bytes("seven", 5));
    writer_.AddExternalFile(0x1122334455667788ull, 0, Bytes("ext", 9));
    writer_.AddExternalFile(3, 0, Bytes("three", 3));
    EXPECT_TRUE(writer_.Build(bytes_)) << writer_.Error();
  }

  // Repeats the tag until the size is reached, so the first byte at an entry's offset tells which
  // file it belongs to.
  static std::vector<uint8_t> Bytes(const std::string& tag, size_t size) {
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(tag[i % tag.size()]);
    return out;
  }

  bool Parse(const std::vector<uint8_t>& bytes, std::string& error) {
    // The same buffer serves as header data and gives the package size, so shortening it makes
    // both the header and the file ranges fall outside.
    return ParseSoundPackageHeader(bytes, bytes.size(), header_, error);
  }

  // Offsets of the fields of entry i of a file table.
  uint64_t Entry(uint64_t table, uint32_t i, bool external = false) const {
    // A table is a 4-byte count followed by its entries. Within an entry, the id is at 0, block
    // size at 4, file size at 8, start block at 12 and language at 16. External entries have a
    // 64-bit id, which moves the later fields by 4. Entry 2 of a normal table starts at table +
    // 44.
    return table + 4 + uint64_t{i} * (external ? 24 : 20);
  }

  tools::SoundPackageWriter writer_;
  std::vector<uint8_t> bytes_;
  SoundPackageHeader header_;
};

TEST_F(SoundPackageReaderTest, ValidPackageReadsBackSorted) {
  std::string error;
  ASSERT_TRUE(Parse(bytes_, error)) << error;
  EXPECT_EQ(header_.version, 1u);
  ASSERT_EQ(header_.languages.size(), 2u);
  EXPECT_EQ(header_.languages[0].name, u"english(us)");
  EXPECT_EQ(header_.languages[1].id, 2u);
  ASSERT_EQ(header_.streamedFiles.size(), 3u);
  // Entries are sorted by file id and then by language: 7, then 20 in language 1, then 20 in
  // language 2.
  EXPECT_EQ(header_.streamedFiles[0].fileId, 7u);
  EXPECT_EQ(header_.streamedFiles[1].languageId, 1u);
  ASSERT_EQ(header_.externalFiles.size(), 2u);
  EXPECT_EQ(header_.externalFiles[1].fileId, 0x1122334455667788ull);
  for (const auto* table : {&header_.banks, &header_.streamedFiles, &header_.externalFiles}) {
    for (const SoundPackageEntry& entry : *table) {
      EXPECT_EQ(entry.blockSize, 32u);
      EXPECT_EQ(entry.Offset() % 32, 0u);
    }
  }
  const SoundPackageEntry* german = FindSoundPackageEntry(header_.streamedFiles, 20, 2);
  ASSERT_NE(german, nullptr);
  EXPECT_EQ(german->fileSize, 70u);
  // The first byte of the German file is the start of its "de" filling, which ties the computed
  // offset to the real contents.
  EXPECT_EQ(bytes_[german->Offset()], 'd');
  EXPECT_EQ(FindSoundPackageEntry(header_.streamedFiles, 20, 0), nullptr) << "the language must match exactly";
  EXPECT_EQ(FindSoundPackageEntry(header_.streamedFiles, 8, 0), nullptr);
  EXPECT_NE(FindSoundPackageEntry(header_.externalFiles, 3, 0), nullptr);
}

TEST_F(SoundPackageReaderTest, LanguageLookupLowerCasesTheKitName) {
  std::string error;
  ASSERT_TRUE(Parse(bytes_, error)) << error;
  EXPECT_EQ(FindSoundPackageLanguage(header_.languages, u"English(US)"), 1u);
  EXPECT_EQ(FindSoundPackageLanguage(header_.languages, u"GERMAN"), 2u);
  // An id of 0 stands for no match, the same answer an empty map gives.
  EXPECT_EQ(FindSoundPackageLanguage(header_.languages, u"Italian"), 0u);
  EXPECT_EQ(FindSoundPackageLanguage({}, u"German"), 0u);
}

TEST_F(SoundPackageReaderTest, EachDamagedFieldIsRefusedForItsReason) {
  const tools::SoundPackageLayout layout = writer_.Layout();
  const uint64_t map = layout.languageMap;
  const uint64_t banks = layout.bankTable;
  const uint64_t streamed = layout.streamedTable;
  const uint64_t external = layout.externalTable;
  // The bank table follows the language map directly, so their distance is the map's size.
  const uint32_t mapSize = static_cast<uint32_t>(banks - map);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* reason;
  };
  // Each case breaks one rule, and the reason is a part of the error text that only has to be
  // contained in it.
  const std::vector<Case> cases = {
      {"magic", [](auto& b) { b[3] = 'X'; }, "bad magic"},
      {"header size 0", [](auto& b) { PutU32(b, 4, 0); }, "header size is 0"},
      {"header size past the package", [](auto& b) { PutU32(b, 4, 0xFFFFFFF8u); }, "larger than the package"},
      {"header size below the fixed fields", [](auto& b) { PutU32(b, 4, 12); }, "too small for the table sizes"},
      {"version 0", [](auto& b) { PutU32(b, 8, 0); }, "version 0"},
      {"table sizes whose 32-bit sum wraps",
       [](auto& b) {
         // The two sizes add up to 0x10 in 32 bits, which would look small enough; the sum has to
         // be taken in a wider type.
         PutU32(b, 12, 0xFFFFFFF0u);
         PutU32(b, 16, 0x20);
       },
       "do not fit a header"},
      {"table sizes past the header", [&](auto& b) { PutU32(b, 24, GetU32(b, 24) + 4); }, "do not fit a header"},
      {"language count past the map", [&](auto& b) { PutU32(b, map, mapSize / 8 + 1); }, "language map count"},
      {"bank count past its table", [&](auto& b) { PutU32(b, banks, 2); }, "bank table count"},
      {"streamed count past its table", [&](auto& b) { PutU32(b, streamed, 0x40000000u); },
       "streamed-file table count"},
      {"external count past its table", [&](auto& b) { PutU32(b, external, 3); }, "external-file table count"},
      {"name offset outside the map", [&](auto& b) { PutU32(b, map + 4, mapSize); }, "outside the map"},
      {"name not terminated",
       [&](auto& b) {
         // The name now starts at the last two bytes of the map, a single UTF-16 'x' with no room
         // for a terminator.
         PutU32(b, map + 4, mapSize - 2);
         b[map + mapSize - 2] = 'x';
         b[map + mapSize - 1] = 0;
       },
       "not terminated"},
      {"names out of order",
       [&](auto& b) {
         // Swapping the name offsets of the two 8-byte map entries puts "german" before
         // "english(us)".
         const uint32_t first = GetU32(b, map + 4);
         PutU32(b, map + 4, GetU32(b, map + 12));
         PutU32(b, map + 12, first);
       },
       "not sorted"},
      {"block size 0", [&](auto& b) { PutU32(b, Entry(streamed, 1) + 4, 0); }, "block size of 0"},
      {"start block x block size past 32 bits",
       [&](auto& b) {
         // 0x10 times 0x10000000 is 0x100000000, which 32 bits would cut to offset 0, well inside
         // the package.
         PutU32(b, Entry(banks, 0) + 4, 0x10);
         PutU32(b, Entry(banks, 0) + 12, 0x10000000u);
       },
       "past the package"},
      {"file size past the package", [&](auto& b) { PutU32(b, Entry(streamed, 2) + 8, 0xFFFFFFFFu); },
       "past the package"},
      {"external start past the package", [&](auto& b) { PutU32(b, Entry(external, 0, true) + 16, 0x7FFFFFFF); },
       "past the package"},
      {"file ids out of order", [&](auto& b) { PutU32(b, Entry(streamed, 0), 21); }, "out of order"},
      {"languages out of order", [&](auto& b) { PutU32(b, Entry(streamed, 2) + 16, 0); }, "out of order"},
      {"entry repeated", [&](auto& b) { PutU32(b, Entry(streamed, 2) + 16, 1); }, "out of order"},
      // The low words stay in order: only a 64-bit comparison sees the high word.
      {"external ids out of order", [&](auto& b) { PutU32(b, Entry(external, 0, true) + 4, 0x20000000u); },
       "out of order"},
      {"cut inside the header", [&](auto& b) { b.resize(layout.headerEnd - 1); }, "larger than the package"},
      {"cut inside a file", [&](auto& b) { b.resize(b.size() - 1); }, "past the package"},
  };
  for (const Case& c : cases) {
    // A fresh copy for every case keeps one damage from hiding the next.
    std::vector<uint8_t> damaged = bytes_;
    c.damage(damaged);
    std::string error;
    EXPECT_FALSE(Parse(damaged, error)) << c.what;
    // Checking the reason as well shows that the intended rule refused the package and not an
    // earlier one.
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
}

// A count of zero in every table is a valid package, so the parser must accept it and not take it
// for damage.
TEST_F(SoundPackageReaderTest, EmptyTablesAndAnEmptyMapAreValid) {
  tools::SoundPackageWriter empty;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(empty.Build(bytes));
  std::string error;
  ASSERT_TRUE(Parse(bytes, error)) << error;
  EXPECT_TRUE(header_.languages.empty());
  EXPECT_TRUE(header_.banks.empty() && header_.streamedFiles.empty() && header_.externalFiles.empty());
}

}  // namespace
}  // namespace qv
