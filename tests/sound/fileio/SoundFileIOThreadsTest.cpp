// The kit's I/O thread opens and reads while the main thread loads and unloads packages and
// changes the language and the language folder: every read answers whole bytes of one of the
// files, and nothing races.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/resource/files/FileMgr.h"
#include "engine/sound/fileio/SoundFileIO.h"
#include "tests/core/platform/PlatformTestSupport.h"
#include "tools/sound/package/SoundPackageWriter.h"

namespace qv {
namespace {

// Races one reading thread against a main thread that loads, unloads and switches languages. Both
// packages and the loose files hold the same two texts for file 5, so a successful read must give
// one of them whatever is loaded at that moment. Name length serves as the package id, since
// "german" (6) and "italian" (7) differ.
uint32_t NameLength(std::string_view name) { return static_cast<uint32_t>(name.size()); }

std::vector<uint8_t> Tag(const std::string& text) { return {text.begin(), text.end()}; }

TEST(SoundFileIOThreadsTest, IoThreadReadsWhileTheMainThreadChangesPackagesAndLanguage) {
  test::TempTestFolder folder;
  for (const char* language : {"german", "italian"}) {
    tools::SoundPackageWriter writer;
    writer.AddLanguage("german", 1);
    writer.AddLanguage("italian", 2);
    writer.AddStreamedFile(5, 1, Tag("five-de"));
    writer.AddStreamedFile(5, 2, Tag("five-it"));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer.Build(bytes));
    folder.WriteFile(std::string("game/sound/") + language + ".pck", std::string(bytes.begin(), bytes.end()));
  }
  folder.WriteFile("game/sound/German/5.wem", "five-de");
  folder.WriteFile("game/sound/Italian/5.wem", "five-it");
  CFileMgr files;
  ASSERT_NE(files.Mount(folder.Engine("game").c_str()), nullptr);
  SoundFileIO io(files);
  ASSERT_TRUE(io.Init({&NameLength, true}));
  io.SetLanguageFolder("German");

  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::thread ioThread([&] {
    while (!stop.load()) {
      bool sync = true;
      SoundFileDesc desc;
      // Finding nothing at some moment of the switching is no error; only the bytes of a
      // successful open are judged.
      if (io.OpenById(5, SoundOpenMode::kRead, {kSoundCompanyOwn, 4, true}, sync, desc) != SoundIoResult::kSuccess) {
        continue;
      }
      // Seven bytes are read into eight zeroed ones, so the text stays terminated for the
      // comparison.
      char text[8] = {};
      uint32_t read = 0;
      if (io.Read(desc, 0, text, sizeof text, 7, read) != SoundIoResult::kSuccess || read != 7 ||
          (std::string(text) != "five-de" && std::string(text) != "five-it")) {
        ++bad;
      }
      io.Close(desc);
    }
  });
  // The remainders by 2, 3 and 4 mix the steps differently from round to round. Round 3 loads
  // "german", switches both language settings to Italian and then unloads everything.
  for (int round = 0; round < 200; ++round) {
    uint32_t id = 0;
    io.LoadFilePackage(round % 2 ? "german" : "italian", id);
    io.OnKitLanguageChanged(round % 3 ? "German" : "Italian");
    io.SetLanguageFolder(round % 3 ? "German" : "Italian");
    if (round % 4 == 3) io.UnloadAllFilePackages();
  }
  // The flag must be set before the join, or the reading loop would never end.
  stop = true;
  ioThread.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace qv
