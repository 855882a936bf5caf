// The writer's byte layout, read back field by field without the engine's reader.

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/resource/archive/ArchiveBytes.h"
#include "tools/archive/ArchiveWriter.h"

namespace qv::test {
namespace {

using tools::ArchiveWriter;
using tools::MemberPacking;

// Checks the bytes ArchiveWriter produces against the expected header, tables and chunk runs,
// using only the helpers that read little-endian fields. Most tests add members, call Build and
// then use the writer's Layout to find the records and data in the output; the first computes the
// table positions itself. Compressed members are also unpacked with libdeflate and compared with
// their source. The remaining checks cover packing choices, equal output for different thread
// counts, and refused paths.
TEST(ArchiveWriterLayout, DirectoriesSortedLinkedAndOwningSortedFileRuns) {
  ArchiveWriter writer;
  writer.SetStore(true);
  writer.SetFlag(1, 7);
  writer.SetValue(3, 0xABCDEF01u);
  ASSERT_TRUE(writer.AddMember("zeta.txt", "z"));
  ASSERT_TRUE(writer.AddMember("Alpha.txt", "a"));
  ASSERT_TRUE(writer.AddMember("maps\\Arena\\layout.dat", "l"));
  ASSERT_TRUE(writer.AddMember("maps/arena/Props.dat", "p"));  // '/' and another case: same folder
  ASSERT_TRUE(writer.AddMember("sound\\hit.wav", ""));
  ASSERT_TRUE(writer.AddDirectory("maps\\empty"));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(writer.Build(bytes)) << writer.Error();

  ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "KVAR");
  EXPECT_EQ(U32At(bytes, 4), 3u);
  EXPECT_EQ(U32At(bytes, 12), 5u);  // directories
  EXPECT_EQ(U32At(bytes, 16), 5u);  // files
  // These words fill the header from offset 20 to its end at 48. Flag 1 is word 1 and value 3 is
  // word 6, so three flag words come before the four values.
  const uint32_t headerWords[7] = {0, 7, 0, 0, 0, 0, 0xABCDEF01u};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(U32At(bytes, 20 + 4 * i), headerWords[i]) << i;

  const uint32_t nameSize = U32At(bytes, 8);
  const uint64_t files = 48 + nameSize;
  // File records are 32 bytes and directory records 16, and the directory table follows the file
  // table directly.
  const uint64_t dirs = files + 5 * 32;
  struct Dir {
    const char* name;
    uint32_t firstChild, nextSibling, fileCount;
  };
  const uint32_t none = 0xFFFFFFFFu;
  // Links are record indexes. The folder maps has its first child at 2 and its sibling at 4, past
  // its own children. File counts are runs in the file table: 2, 0, 2, 0 and 1, so the file of
  // sound is index 4. The spelling Arena stays because it was added first.
  const Dir expectedDirs[] = {
      {"", 1, none, 2},
      {"maps", 2, 4, 0},
      {"maps\\Arena", none, 3, 2},
      {"maps\\empty", none, none, 0},
      {"sound", none, none, 1},
  };
  for (uint32_t i = 0; i < 5; ++i) {
    const uint64_t record = dirs + 16 * i;
    EXPECT_EQ(NameAt(bytes, U32At(bytes, record)), expectedDirs[i].name) << i;
    EXPECT_EQ(U32At(bytes, record + 4), expectedDirs[i].firstChild) << i;
    EXPECT_EQ(U32At(bytes, record + 8), expectedDirs[i].nextSibling) << i;
    EXPECT_EQ(U32At(bytes, record + 12), expectedDirs[i].fileCount) << i;
  }

  // Within a folder the order ignores case: by byte value Props.dat would come before layout.dat.
  const char* expectedFiles[] = {"Alpha.txt", "zeta.txt", "layout.dat", "Props.dat", "hit.wav"};
  const char* expectedData[] = {"a", "z", "l", "p", ""};
  for (uint32_t i = 0; i < 5; ++i) {
    const uint64_t record = files + 32 * i;
    EXPECT_EQ(NameAt(bytes, U32At(bytes, record)), expectedFiles[i]) << i;
    const uint64_t offset = U64At(bytes, record + 4);
    const uint64_t stored = U64At(bytes, record + 12);
    // A plain member records the same stored and unpacked size, and its compressed word is 0.
    EXPECT_EQ(U64At(bytes, record + 20), stored) << i;
    EXPECT_EQ(U32At(bytes, record + 28), 0u);
    EXPECT_EQ(std::string(bytes.begin() + offset, bytes.begin() + offset + stored), expectedData[i]) << i;
  }
}

// Walks a compressed member's chunks and checks each against the source bytes.
void ExpectChunks(const std::vector<uint8_t>& bytes, uint64_t start, uint64_t storedSize,
                  const std::vector<uint8_t>& source, size_t expectedChunks, size_t expectedStored) {
  uint64_t at = start;
  size_t chunks = 0;
  size_t stored = 0;
  size_t produced = 0;
  std::vector<uint8_t> inflated(65536);
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  while (at < start + storedSize) {
    const uint32_t packed = U32At(bytes, at);
    const uint32_t unpacked = U32At(bytes, at + 4);
    ASSERT_LE(unpacked, 65536u);
    // Stops before the comparisons below could read past the end of the source.
    ASSERT_LE(produced + unpacked, source.size());
    const uint8_t* data = bytes.data() + at + 8;
    // Either equality marks a chunk kept as it is. A 5-byte tail that does not shrink has both
    // sizes equal to 5.
    if (packed == unpacked || packed == 65536) {
      ++stored;
      EXPECT_EQ(std::vector<uint8_t>(data, data + packed),
                std::vector<uint8_t>(source.begin() + produced, source.begin() + produced + unpacked));
    } else {
      EXPECT_LT(packed, unpacked);
      size_t actual = 0;
      ASSERT_EQ(
          libdeflate_zlib_decompress(decompressor, data, packed, inflated.data(), inflated.size(), &actual),
          LIBDEFLATE_SUCCESS);
      ASSERT_EQ(actual, unpacked);
      EXPECT_TRUE(std::equal(inflated.begin(), inflated.begin() + unpacked, source.begin() + produced));
    }
    produced += unpacked;
    // Padding is counted from the member's start. A stored chunk of 5 bytes takes 8 + 5 = 13, so
    // three zero bytes bring it to 16.
    at += 8 + packed;
    while ((at - start) % 4 != 0) EXPECT_EQ(bytes[at++], 0) << "padding";
    ++chunks;
    if (produced < source.size()) {
      EXPECT_EQ(unpacked, 65536u) << "only the last chunk may be short";
    }
  }
  libdeflate_free_decompressor(decompressor);
  EXPECT_EQ(at, start + storedSize) << "the stored size ends with the last chunk's padding";
  EXPECT_EQ(produced, source.size());
  EXPECT_EQ(chunks, expectedChunks);
  EXPECT_EQ(stored, expectedStored);
}

TEST(ArchiveWriterLayout, CompressedMembersAreChunkRunsPaddedFromTheirStart) {
  struct Case {
    const char* path;
    std::vector<uint8_t> bytes;
    size_t chunks;
    size_t storedChunks;
  };
  std::vector<uint8_t> mixed = TextBytes(65536 * 2, 3);
  const std::vector<uint8_t> noise = NoiseBytes(65536, 9);
  mixed.insert(mixed.begin() + 65536, noise.begin(), noise.end());  // chunk 1 does not shrink
  const Case cases[] = {
      {"one", TextBytes(1001, 1), 1, 0},
      {"three", mixed, 3, 1},
      {"four", TextBytes(65536 * 4, 2), 4, 0},
      {"nine", TextBytes(65536 * 8 + 5, 4), 9, 1},  // 5 bytes do not shrink
      {"noise", NoiseBytes(70001, 5), 2, 2},
  };
  // A plain member sorts first; its size puts the compressed members at offsets that are not
  // multiples of 4, so padding counted from the file's start would show.
  std::vector<uint8_t> bytes;
  // Both builds write into the same vector, so after the second call it holds the archive that is
  // checked.
  auto build = [&](ArchiveWriter& writer, size_t plainSize) {
    ASSERT_TRUE(writer.AddMember("a", std::string(plainSize, 'x'), MemberPacking::kPlain));
    for (const Case& c : cases) ASSERT_TRUE(writer.AddMember(c.path, c.bytes));
    ASSERT_TRUE(writer.Build(bytes)) << writer.Error();
  };
  ArchiveWriter probe;
  build(probe, 0);
  ArchiveWriter writer;
  // The probe has the same names and record counts, so its data begins at the same offset. If that
  // offset leaves 2 when divided by 4, the plain member gets 3 bytes and the next one starts at
  // remainder 1. Stored sizes are multiples of 4, so the later members keep that remainder.
  build(writer, 4 - probe.Layout().dataOffset % 4 + 1);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const tools::LaidOutMember* member = nullptr;
    for (const auto& laid : writer.Layout().members) {
      if (laid.path == c.path) member = &laid;
    }
    ASSERT_NE(member, nullptr);
    // Holds for the noise member too: the record says compressed although both of its chunks are
    // stored as they are.
    EXPECT_EQ(member->compressed, 1u);
    EXPECT_EQ(member->unpackedSize, c.bytes.size());
    EXPECT_EQ(U64At(bytes, member->recordOffset + 4), member->dataOffset);
    EXPECT_NE(member->dataOffset % 4, 0u);
    ExpectChunks(bytes, member->dataOffset, member->storedSize, c.bytes, c.chunks, c.storedChunks);
  }
}

TEST(ArchiveWriterLayout, StoreOptionAndEmptyMembersWritePlain) {
  const std::vector<uint8_t> text = TextBytes(5000, 1);
  ArchiveWriter writer;
  writer.SetStore(true);
  ASSERT_TRUE(writer.AddMember("stored", text));
  ASSERT_TRUE(writer.AddMember("forced", text, MemberPacking::kCompressed));
  ASSERT_TRUE(writer.AddMember("empty", std::string(), MemberPacking::kCompressed));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(writer.Build(bytes)) << writer.Error();
  // An explicit compressed packing wins over the store option, but an empty member is written
  // plain whatever was asked.
  for (const auto& member : writer.Layout().members) {
    SCOPED_TRACE(member.path);
    EXPECT_EQ(U32At(bytes, member.recordOffset + 28), member.path == "forced" ? 1u : 0u);
  }
}

TEST(ArchiveWriterLayout, BytesDoNotDependOnTheThreadCount) {
  std::vector<std::vector<uint8_t>> results;
  for (unsigned threads : {1u, 3u, 8u}) {
    ArchiveWriter writer;
    writer.SetThreadCount(threads);
    for (uint32_t i = 0; i < 6; ++i) {
      // Sizes run from exactly one chunk to six chunks and 5 bytes, 26 chunks in all, so several
      // threads have work that could finish out of order.
      ASSERT_TRUE(writer.AddMember("m" + std::to_string(i), TextBytes(65536 * (i + 1) + i, i)));
    }
    results.emplace_back();
    ASSERT_TRUE(writer.Build(results.back())) << writer.Error();
  }
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(results[0], results[2]);
}

TEST(ArchiveWriterLayout, RefusesPathsTheEngineCouldNotLookUp) {
  // The length passed with the embedded NUL keeps all 8 bytes; without it the string would end
  // after "nul". The two long paths are both 260 characters, the second as 200 + 1 + 59.
  const std::string paths[] = {
      "",
      "\\lead",
      "/lead",
      "trail\\",
      "a\\\\b",
      "a\\..\\b",
      ".\\a",
      std::string("nul\0byte", 8),
      std::string(260, 'x'),
      std::string(200, 'd') + "\\" + std::string(59, 'f'),
      "c:file",
      "dir\\stream:name",
  };
  for (const std::string& path : paths) {
    // A new writer for each path, so an error left by one path cannot satisfy the checks for the
    // next.
    ArchiveWriter writer;
    EXPECT_FALSE(writer.AddMember(path, "x")) << path;
    EXPECT_FALSE(writer.AddDirectory(path)) << path;
    EXPECT_FALSE(writer.Error().empty());
    // An empty text would be found in any message, and a path with a NUL is not looked for, so
    // both are left out here.
    if (!path.empty() && path.find('\0') == std::string::npos) {
      std::string shown = path;  // as the archive spells it
      std::replace(shown.begin(), shown.end(), '/', '\\');
      EXPECT_NE(writer.Error().find(shown), std::string::npos) << writer.Error();
    }
  }
  ArchiveWriter writer;
  // 200 + 1 + 58 makes 259, the longest path accepted, one less than the refused ones above.
  ASSERT_TRUE(writer.AddMember(std::string(200, 'd') + "\\" + std::string(58, 'f'), "x")) << "259 characters";
  ASSERT_TRUE(writer.AddMember("Dir\\File", "x"));
  EXPECT_FALSE(writer.AddMember("dir/file", "y")) << "the same member in another case";
}

}  // namespace
}  // namespace qv::test
