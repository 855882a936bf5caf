// SoundFileIO over a real file manager: packages written by the package writer and loose files in
// a mounted folder or archive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/resource/files/FileMgr.h"
#include "engine/sound/fileio/SoundFileIO.h"
#include "tests/core/platform/PlatformTestSupport.h"
#include "tools/archive/ArchiveWriter.h"
#include "tools/sound/package/SoundPackageWriter.h"

namespace qv {
namespace {

// A stand-in for the kit's name-to-id function (FNV-1a of the lower-cased name, 32 bits).
uint32_t TestNameToId(std::string_view name) {
  // The loop XORs before it multiplies, which is the 1a order. An empty name runs no round and
  // returns the starting value 2166136261.
  uint32_t hash = 2166136261u;
  for (char c : name) {
    // The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended, which would
    // flip the upper 24 bits of the hash as well.
    hash ^= static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    hash *= 16777619u;
  }
  return hash;
}

// Multiplying by 7 alone would repeat every 256 bytes, so i >> 8 shifts each 256-byte page by one.
// With seed 3, byte 0 is 3 and byte 256 is 3 + 1792 + 1, which truncates to 4. Data read from the
// wrong page therefore fails the comparison; the whole pattern repeats only after 65536 bytes.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
  return bytes;
}

// The bytes carry no terminator, so a packaged file is exactly as long as its text and can be
// compared with what the read helpers return.
std::vector<uint8_t> Tag(const std::string& text) { return {text.begin(), text.end()}; }

// The fields are company, codec and whether the file is language-specific. Codec 4 is the one that
// maps to the .wem extension for loose files.
constexpr SoundFileRequest kMedia{kSoundCompanyOwn, 4, false};
constexpr SoundFileRequest kLanguageMedia{kSoundCompanyOwn, 4, true};
constexpr SoundFileRequest kBank{kSoundCompanyOwn, kSoundBankCodec, false};

// Each test gets its own temporary folder, mounted at "game", with packages and loose files both
// under game/sound. Tests write their files after the mount, so they rely on the mounted folder
// finding files that were added later.
class SoundFileIOTest : public testing::Test {
 protected:
  SoundFileIOTest() {
    // The folder has to exist before the next statement mounts its parent.
    folder_.MakeFolder("game/sound");
    EXPECT_NE(files_.Mount(folder_.Engine("game").c_str()), nullptr);
    EXPECT_TRUE(io_.Init({&TestNameToId, true}));
  }

  // ASSERT_TRUE returns only from this helper. After a failed Build no file is written, but the
  // calling test carries on until its own check of Load.
  void WritePackage(const std::string& name, tools::SoundPackageWriter& writer) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer.Build(bytes)) << writer.Error();
    folder_.WriteFile("game/sound/" + name + ".pck", std::string(bytes.begin(), bytes.end()));
  }

  // Loads a package by its bare name, without folder or extension. The id is checked for every
  // result but kFail, because a package whose language is missing is still registered and needs
  // its id for unloading.
  SoundIoResult Load(const std::string& name) {
    uint32_t id = 0;
    std::string error;
    const SoundIoResult result = io_.LoadFilePackage(name, id, &error);
    if (result != SoundIoResult::kFail) {
      EXPECT_EQ(id, TestNameToId(name));
    }
    return result;
  }

  // The whole file opened by id (synchronously), or "<none>".
  std::string ReadById(uint32_t id, const SoundFileRequest& request) {
    // The flag goes in and comes out: true demands a file that is open on return, which the read
    // below depends on.
    bool sync = true;
    SoundFileDesc desc;
    if (io_.OpenById(id, SoundOpenMode::kRead, request, sync, desc) != SoundIoResult::kSuccess) return "<none>";
    return ReadAllAndClose(desc);
  }

  // Differs from ReadById only in the lookup key. Tests use both to show that a name and its id
  // reach the same file.
  std::string ReadByName(const std::string& name, const SoundFileRequest& request) {
    bool sync = true;
    SoundFileDesc desc;
    if (io_.OpenByName(name, SoundOpenMode::kRead, request, sync, desc) != SoundIoResult::kSuccess) return "<none>";
    return ReadAllAndClose(desc);
  }

  std::string ReadAllAndClose(SoundFileDesc& desc) {
    std::string text(desc.fileSize, '\0');
    uint32_t read = 0;
    const bool ok = io_.Read(desc, 0, text.data(), static_cast<uint32_t>(text.size()),
                             static_cast<uint32_t>(text.size()), read) == SoundIoResult::kSuccess;
    io_.Close(desc);
    return ok && read == text.size() ? text : "<read failed>";
  }

  // Declaration order matters: members are destroyed in reverse, so io_ goes before the file
  // manager it refers to, and the file manager before the folder it has mounted.
  test::TempTestFolder folder_;
  CFileMgr files_;
  SoundFileIO io_{files_};
};

// Id 10 is in both packages and id 11 only in the first one loaded, so the reads show that the
// later package hides single files and not the whole older package.
TEST_F(SoundFileIOTest, NewestPackageWinsUntilItIsUnloaded) {
  tools::SoundPackageWriter older;
  older.AddStreamedFile(10, 0, Tag("older ten"));
  older.AddStreamedFile(11, 0, Tag("older eleven"));
  WritePackage("Streaming", older);
  tools::SoundPackageWriter newer;
  newer.AddStreamedFile(10, 0, Tag("newer ten"));
  WritePackage("EnglishUS", newer);
  ASSERT_EQ(Load("Streaming"), SoundIoResult::kSuccess);
  ASSERT_EQ(Load("EnglishUS"), SoundIoResult::kSuccess);
  EXPECT_EQ(ReadById(10, kMedia), "newer ten");
  EXPECT_EQ(ReadById(11, kMedia), "older eleven");
  EXPECT_EQ(io_.UnloadFilePackage(TestNameToId("EnglishUS")), SoundIoResult::kSuccess);
  EXPECT_EQ(ReadById(10, kMedia), "older ten");
  // The same id fails the second time because the package is no longer registered.
  EXPECT_EQ(io_.UnloadFilePackage(TestNameToId("EnglishUS")), SoundIoResult::kFail);
  io_.UnloadAllFilePackages();
  EXPECT_EQ(io_.PackageCount(), 0u);
  EXPECT_EQ(ReadById(10, kMedia), "<none>");
}

TEST_F(SoundFileIOTest, LookupsByIdAndLanguage) {
  tools::SoundPackageWriter writer;
  writer.AddLanguage("english(us)", 1);
  writer.AddLanguage("german", 2);
  writer.AddStreamedFile(20, 1, Tag("en twenty"));
  writer.AddStreamedFile(20, 2, Tag("de twenty"));
  writer.AddStreamedFile(21, 0, Tag("any twenty-one"));
  writer.AddBank(TestNameToId("Init"), 0, Tag("init bank"));
  writer.AddExternalFile(ExternalFileId("123.wem"), 0, Tag("external 123"));
  writer.AddExternalFile(ExternalFileId("voice\\hello.wem"), 0, Tag("hello"));
  WritePackage("Streaming", writer);
  // The language is set before the package is loaded, so the load itself has to resolve it:
  // "German" matches the map's "german" and gives id 2.
  io_.OnKitLanguageChanged("German");
  ASSERT_EQ(Load("Streaming"), SoundIoResult::kSuccess);
  EXPECT_EQ(io_.PackageLanguageId(TestNameToId("Streaming")), 2u);

  EXPECT_EQ(ReadById(20, kLanguageMedia), "de twenty");
  EXPECT_EQ(ReadById(20, kMedia), "<none>") << "not language-specific: only language 0 matches";
  EXPECT_EQ(ReadById(21, kMedia), "any twenty-one");
  EXPECT_EQ(ReadById(21, kLanguageMedia), "<none>");
  // No reload follows: changing the language has to resolve it again for packages that are already
  // loaded.
  io_.OnKitLanguageChanged("English(US)");
  EXPECT_EQ(ReadById(20, kLanguageMedia), "en twenty");

  EXPECT_EQ(ReadByName("Init.bnk", kBank), "init bank") << "banks by the id of the name before its first '.'";
  EXPECT_EQ(ReadById(TestNameToId("Init"), kBank), "init bank");
  // An external file opened by number is looked up by the hash of its decimal name with extension,
  // so 123 finds the entry stored under ExternalFileId("123.wem").
  EXPECT_EQ(ReadById(123, {kSoundCompanyExternal, 4, false}), "external 123");
  // The mixed-case name finds the entry because the external hash folds A to Z before hashing.
  EXPECT_EQ(ReadByName("Voice\\Hello.WEM", {kSoundCompanyExternal, 4, false}), "hello");
}

TEST_F(SoundFileIOTest, BanksComeFromTheStreamedTableWhenThePackageHasNoBankTable) {
  tools::SoundPackageWriter writer;
  // The entry sits in the streamed table under the id of "Music", the part of the requested name
  // before the dot. A bank request must find it there.
  writer.AddStreamedFile(TestNameToId("Music"), 0, Tag("music bank"));
  WritePackage("Streaming", writer);
  ASSERT_EQ(Load("Streaming"), SoundIoResult::kSuccess);
  EXPECT_EQ(ReadByName("Music.bnk", kBank), "music bank");
}

TEST_F(SoundFileIOTest, CurrentLanguageByTheSizeOfTheMap) {
  struct Case {
    std::vector<std::string> languages;
    SoundIoResult result;
    uint32_t languageId;
  };
  // With no language or just one in the map, a mismatch is accepted and the id stays 0. From two
  // languages on, a mismatch gives kLanguageMissing. A match gives the language's own id in either
  // case.
  const Case cases[] = {
      {{}, SoundIoResult::kSuccess, 0},
      {{"italian"}, SoundIoResult::kSuccess, 0},
      {{"german"}, SoundIoResult::kSuccess, 1},
      {{"italian", "spanish(spain)"}, SoundIoResult::kLanguageMissing, 0},
      {{"italian", "german", "french(france)"}, SoundIoResult::kSuccess, 2},
  };
  io_.OnKitLanguageChanged("German");
  for (const Case& c : cases) {
    tools::SoundPackageWriter writer;
    // Ids follow the order in the case, starting at 1, so german in the last row has id 2 whatever
    // place its name takes in the sorted map.
    for (size_t i = 0; i < c.languages.size(); ++i) writer.AddLanguage(c.languages[i], static_cast<uint32_t>(i + 1));
    WritePackage("Lang", writer);
    EXPECT_EQ(Load("Lang"), c.result) << c.languages.size();
    EXPECT_EQ(io_.PackageLanguageId(TestNameToId("Lang")), c.languageId) << c.languages.size();
    EXPECT_EQ(io_.PackageCount(), 1u) << "kept even without the language";
    // Every round reuses the name "Lang", so the package must go before the next one is written
    // and counted.
    io_.UnloadAllFilePackages();
  }
}

TEST_F(SoundFileIOTest, DamagedOrMissingPackagesAreNotLoadedAndFilesFallThroughToLooseOnes) {
  // The explicit length 8 keeps the four zero bytes of the header size; without it the string
  // would end after "AKPK".
  folder_.WriteFile("game/sound/Broken.pck", std::string("AKPK\0\0\0\0", 8));
  folder_.WriteFile("game/sound/10.wem", "loose ten");
  uint32_t id = 1;
  std::string error;
  EXPECT_EQ(io_.LoadFilePackage("Broken", id, &error), SoundIoResult::kFail);
  EXPECT_NE(error.find("header size is 0"), std::string::npos) << error;
  EXPECT_EQ(io_.LoadFilePackage("Missing", id, &error), SoundIoResult::kFail);
  EXPECT_EQ(io_.LoadFilePackage("..\\game\\sound\\Broken", id, &error), SoundIoResult::kFail);
  EXPECT_EQ(io_.PackageCount(), 0u);
  // With no package registered, the lookup goes on to the loose file named after the decimal id,
  // sound/10.wem.
  EXPECT_EQ(ReadById(10, kMedia), "loose ten");
}

TEST_F(SoundFileIOTest, LooseFilesByIdAndNameWithTheLanguageFolder) {
  folder_.WriteFile("game/sound/German/30.wem", "german thirty");
  folder_.WriteFile("game/sound/30.wem", "thirty");
  folder_.WriteFile("game/sound/German/Intro.wem", "german intro");
  EXPECT_TRUE(io_.SetLanguageFolder("German"));
  EXPECT_EQ(ReadById(30, kLanguageMedia), "german thirty");
  EXPECT_EQ(ReadById(30, kMedia), "thirty");
  // The name is given without an extension; the codec of the request supplies .wem.
  EXPECT_EQ(ReadByName("Intro", kLanguageMedia), "german intro");
  EXPECT_EQ(ReadById(31, kMedia), "<none>");
  EXPECT_EQ(ReadById(30, {kSoundCompanyOwn, kSoundBankCodec, false}), "<none>") << "no loose banks";
  // Refused folders, here one that is too long and one that climbs out, must leave the earlier
  // setting as it was, which the last check confirms.
  EXPECT_FALSE(io_.SetLanguageFolder(std::string(260, 'g')));
  EXPECT_FALSE(io_.SetLanguageFolder(".."));
  EXPECT_EQ(io_.LanguageFolder(), "German");
}

TEST_F(SoundFileIOTest, NamesFromBankDataStayInsideTheSoundFolder) {
  folder_.WriteFile("game/secret.wem", "outside");
  folder_.WriteFile("game/sound/secret.wem", "inside");
  EXPECT_TRUE(io_.SetLanguageFolder("German"));
  for (const char* name : {"..\\secret", "../secret", "German\\..\\..\\secret", "\\secret", "C:secret"}) {
    for (const SoundFileRequest& request : {kMedia, kLanguageMedia}) {
      EXPECT_EQ(ReadByName(name, request), "<none>") << name;
    }
  }
  // The same base name without any path parts opens, which shows that the refusals come from the
  // form of the names.
  EXPECT_EQ(ReadByName("secret", kMedia), "inside");
}

TEST_F(SoundFileIOTest, DeferredOpenWriteAndBlockSizes) {
  folder_.WriteFile("game/sound/40.wem", "forty");
  tools::SoundPackageWriter writer;
  writer.SetBlockSize(64);
  writer.AddStreamedFile(41, 0, Tag("forty-one"));
  WritePackage("Streaming", writer);
  ASSERT_EQ(Load("Streaming"), SoundIoResult::kSuccess);

  // With sync false, opening a loose file succeeds without opening anything: the flag stays false
  // and the file pointer null. Only the second call, with sync true, delivers a file and its size.
  bool sync = false;
  SoundFileDesc desc;
  ASSERT_EQ(io_.OpenById(40, SoundOpenMode::kRead, kMedia, sync, desc), SoundIoResult::kSuccess);
  EXPECT_FALSE(sync);
  EXPECT_EQ(desc.file, nullptr) << "the kit opens it again synchronously";
  sync = true;
  ASSERT_EQ(io_.OpenById(40, SoundOpenMode::kRead, kMedia, sync, desc), SoundIoResult::kSuccess);
  EXPECT_EQ(desc.fileSize, 5u);
  // A loose file can be read from any byte, so its block size is 1; the packaged one below reports
  // the 64 set in the writer.
  EXPECT_EQ(io_.BlockSize(desc), 1u);
  EXPECT_EQ(io_.Write(desc, 0, "x", 1), SoundIoResult::kFail);
  io_.Close(desc);

  sync = false;
  ASSERT_EQ(io_.OpenById(41, SoundOpenMode::kRead, kMedia, sync, desc), SoundIoResult::kSuccess);
  EXPECT_TRUE(sync) << "packaged files open at once";
  EXPECT_EQ(io_.BlockSize(desc), 64u);
  io_.Close(desc);
  EXPECT_EQ(io_.OpenById(41, SoundOpenMode::kWrite, kMedia, sync, desc), SoundIoResult::kFail);
}

TEST_F(SoundFileIOTest, BlockingReadsOfLooseAndPackagedFiles) {
  const std::vector<uint8_t> loose = Pattern(1000, 3);
  folder_.WriteFile("game/sound/50.wem", std::string(loose.begin(), loose.end()));
  const std::vector<uint8_t> packed = Pattern(300, 9);
  tools::SoundPackageWriter writer;
  writer.SetBlockSize(16);
  writer.AddStreamedFile(51, 0, packed);
  // A second file follows the 300 bytes of the first. A read that ran past the entry would return
  // these bytes instead of stopping, so the short count has to come from the entry's size.
  writer.AddStreamedFile(52, 0, Tag("the next file"));
  WritePackage("Streaming", writer);
  ASSERT_EQ(Load("Streaming"), SoundIoResult::kSuccess);

  for (const auto& [id, bytes] : {std::pair{50u, &loose}, std::pair{51u, &packed}}) {
    bool sync = true;
    SoundFileDesc desc;
    ASSERT_EQ(io_.OpenById(id, SoundOpenMode::kRead, kMedia, sync, desc), SoundIoResult::kSuccess);
    ASSERT_EQ(desc.fileSize, bytes->size());
    const uint64_t size = bytes->size();
    struct Step {
      uint64_t position;
      uint32_t requested;
      SoundIoResult result;
      uint32_t read;
    };
    // For the packaged file of 300 bytes, the third step starts at 270 and gets 30 of the 64 bytes
    // asked for. Starting exactly at the end succeeds with 0 bytes; one byte further fails.
    const Step steps[] = {
        {100, 50, SoundIoResult::kSuccess, 50},
        {10, 20, SoundIoResult::kSuccess, 20},          // backwards
        {size - 30, 64, SoundIoResult::kSuccess, 30},   // short count at the file's end
        {size, 64, SoundIoResult::kSuccess, 0},
        {size + 1, 64, SoundIoResult::kFail, 0},        // past the end
        {0, 65, SoundIoResult::kFail, 0},               // more than the buffer
        {5, 64, SoundIoResult::kSuccess, 64},
    };
    for (const Step& step : steps) {
      std::vector<uint8_t> buffer(64, 0xEE);
      // Starting from 7 shows that a failed read sets the count to 0 itself.
      uint32_t read = 7;
      EXPECT_EQ(io_.Read(desc, step.position, buffer.data(), 64, step.requested, read), step.result)
          << id << " at " << step.position;
      EXPECT_EQ(read, step.read) << id << " at " << step.position;
      // The comparison must be skipped after a failure, because at size + 1 the iterator into the
      // expected bytes would lie beyond their end.
      if (step.result != SoundIoResult::kSuccess) continue;
      EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + read, bytes->begin() + step.position))
          << id << " at " << step.position;
    }
    io_.Close(desc);
  }
}

TEST_F(SoundFileIOTest, StreamsThatCannotSeekReadForwardAndReopenToGoBack) {
  const std::vector<uint8_t> media = Pattern(200000, 1);  // several compressed chunks
  tools::SoundPackageWriter writer;
  writer.AddStreamedFile(60, 0, media);
  // The package is built in memory so that it can itself become a compressed member. File 60 is
  // then read through the package and file 61 straight from the archive.
  std::vector<uint8_t> package;
  ASSERT_TRUE(writer.Build(package)) << writer.Error();
  tools::ArchiveWriter archive;
  archive.SetThreadCount(1);
  ASSERT_TRUE(archive.AddMember("sound\\61.wem", media, tools::MemberPacking::kCompressed));
  ASSERT_TRUE(archive.AddMember("sound\\Packed.pck", package, tools::MemberPacking::kCompressed));
  ASSERT_TRUE(archive.Write(folder_.Native("sound.arch04"))) << archive.Error();
  ASSERT_NE(files_.Mount(folder_.Engine("sound.arch04").c_str()), nullptr);
  ASSERT_EQ(Load("Packed"), SoundIoResult::kSuccess);

  for (uint32_t id : {60u, 61u}) {
    bool sync = true;
    SoundFileDesc desc;
    ASSERT_EQ(io_.OpenById(id, SoundOpenMode::kRead, kMedia, sync, desc), SoundIoResult::kSuccess);
    // The second position continues where the first read of 100 bytes ended, the next two go
    // backwards, and the last jumps ahead to leave only 10 of the 200000 bytes.
    for (uint64_t position : {150000u, 150100u, 70000u, 0u, 199990u}) {
      std::vector<uint8_t> buffer(4096);
      uint32_t read = 0;
      ASSERT_EQ(io_.Read(desc, position, buffer.data(), 4096, 100, read), SoundIoResult::kSuccess)
          << id << " at " << position;
      ASSERT_EQ(read, std::min<uint64_t>(100, media.size() - position));
      EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + read, media.begin() + position))
          << id << " at " << position;
    }
    io_.Close(desc);
  }
}

TEST_F(SoundFileIOTest, AnOpenPackagedFileOutlivesItsUnloadedPackage) {
  tools::SoundPackageWriter writer;
  writer.AddStreamedFile(70, 0, Tag("seventy"));
  WritePackage("Streaming", writer);
  ASSERT_EQ(Load("Streaming"), SoundIoResult::kSuccess);
  bool sync = true;
  SoundFileDesc desc;
  ASSERT_EQ(io_.OpenById(70, SoundOpenMode::kRead, kMedia, sync, desc), SoundIoResult::kSuccess);
  // The descriptor is still open here. The read that follows must work without the package's
  // registration.
  io_.UnloadAllFilePackages();
  EXPECT_EQ(ReadAllAndClose(desc), "seventy");
}

}  // namespace
}  // namespace qv
