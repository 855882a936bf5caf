// The sample game's "+" switches for world saves, through the real engine and game module: one
// run saves its server world after some frames to a user file, the next restores that file into
// its fresh server at start, and a save name that would leave the user folder is refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/HeadlessProcess.h"

namespace {

namespace fs = std::filesystem;

int RunProgram(const fs::path& folder, std::vector<std::string> args, std::string& output) {
  return qv::test::RunHeadlessToEnd(folder, std::move(args), output);
}

int RunGame(const fs::path& folder, const std::vector<std::string>& switches, std::string& output) {
  std::vector<std::string> args = {QV_QUORVANE, "-RunningUnderToolControl", "1 0", "+Engine.Dev.MaxFPS", "200",
                                   "+Game.Headless.QuitAfterFrames", "120"};
  const std::vector<std::string> cheap = qv::test::CheapPictureValues();
  args.insert(args.end(), cheap.begin(), cheap.end());
  args.insert(args.end(), switches.begin(), switches.end());
  return RunProgram(folder, args, output);
}

bool Has(const std::string& text, const std::string& line) { return text.find(line) != std::string::npos; }

TEST(WorldSaveSwitches, OneRunSavesItsWorldAndTheNextRestoresIt) {
  const fs::path folder = fs::temp_directory_path() / ("qv-worldsave-" + std::to_string(getpid()));
  fs::create_directories(folder / "Documents");
  const fs::path saved = folder / "Documents" / "ZTGames" / "Quorvane" / "arena.qvsave";

  std::string log;
  ASSERT_EQ(RunGame(folder, {"+Game.Server.SaveWorldAfterFrames", "60", "+Game.Server.WorldSaveFile", "arena.qvsave"},
                    log),
            0)
      << log;
  unsigned bytes = 0, savedObjects = 0;
  const size_t savedLine = log.find("Game: world saved to arena.qvsave (");
  ASSERT_NE(savedLine, std::string::npos) << log;
  ASSERT_EQ(std::sscanf(log.c_str() + savedLine, "Game: world saved to arena.qvsave (%u bytes, %u objects)",
                        &bytes, &savedObjects),
            2)
      << log;
  // 16 orbiters, 16 drifters, 3 riders, 30 tumblers and 4 rovers; the arena's pillars and world
  // models come back with its object list, so they are not saved.
  EXPECT_EQ(savedObjects, 69u) << log;
  ASSERT_TRUE(fs::exists(saved)) << log;
  EXPECT_FALSE(fs::exists(saved.string() + ".tmp"));
  // The file is a whole save: the engine's reader takes it.
  std::string dump;
  EXPECT_EQ(RunProgram(folder, {QV_DUMP_TOOL, saved.string()}, dump), 0) << dump;
  EXPECT_TRUE(Has(dump, "\"format\": \"world save\"")) << dump;

  ASSERT_EQ(RunGame(folder,
                    {"+Game.Server.RestoreWorld", "1", "+Game.Server.WorldSaveFile", "arena.qvsave",
                     "+Game.Server.ResaveWorldFile", "again.qvsave"},
                    log),
            0)
      << log;
  EXPECT_TRUE(Has(log, "Game: world restored from arena.qvsave (result 0)")) << log;
  EXPECT_LT(log.find("Game: server runs"), log.find("Game: world restored")) << "restored after the world loaded";
  EXPECT_TRUE(Has(log, "Game: " + std::to_string(savedObjects) + " objects restored\n")) << log;
  // Saved again the frame it was restored, the world is the same to the byte.
  const auto bytesOf = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  ASSERT_TRUE(fs::exists(saved.parent_path() / "again.qvsave")) << log;
  EXPECT_TRUE(bytesOf(saved) == bytesOf(saved.parent_path() / "again.qvsave")) << "the second save differs";
  // The game took the restored objects instead of making its own, and the run ends as usual.
  EXPECT_TRUE(Has(log, "Game: 30 tumblers restored onto the arena's world models")) << log;
  EXPECT_FALSE(Has(log, "tumblers dropped")) << log;
  EXPECT_TRUE(Has(log, "Game: 30 bodies, ")) << log;
  EXPECT_TRUE(Has(log, "Game: rovers landed 4/4, wall turns ")) << log;

  // Names from the console line stay in the user folder; a missing file is said so.
  const struct {
    const char* name;
    const char* line;
  } cases[] = {
      {"../arena.qvsave", "Game: world save file name \"../arena.qvsave\" refused"},
      {"sub/arena.qvsave", "Game: world save file name \"sub/arena.qvsave\" refused"},
      {"..", "Game: world save file name \"..\" refused"},
      {"absent.qvsave", "Game: world save absent.qvsave could not be opened"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(RunGame(folder, {"+Game.Server.RestoreWorld", "1", "+Game.Server.WorldSaveFile", c.name}, log), 0)
        << c.name << "\n" << log;
    EXPECT_TRUE(Has(log, c.line)) << c.name << "\n" << log;
  }
  fs::remove_all(folder);
}

}  // namespace
