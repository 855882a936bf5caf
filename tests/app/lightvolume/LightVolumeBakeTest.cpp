// The sample game's "+BakeLightVolume" switch through the real engine and game module: the rooms'
// static light volume is baked once the world has loaded, the run log names the written file, and
// the file reads back through qv-slvd with light in it; a name that would leave the user folder is
// refused without a bake.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/HeadlessProcess.h"

namespace {

namespace fs = std::filesystem;

int RunGame(const fs::path& folder, const std::vector<std::string>& switches, std::string& output) {
  std::vector<std::string> args = {QV_QUORVANE, "-RunningUnderToolControl",       "1 0", "+Engine.Dev.MaxFPS",
                                   "200",       "+Game.Headless.QuitAfterFrames", "40"};
  const std::vector<std::string> cheap = qv::test::CheapPictureValues();
  args.insert(args.end(), cheap.begin(), cheap.end());
  args.insert(args.end(), switches.begin(), switches.end());
  return qv::test::RunHeadlessToEnd(folder, args, output);
}

bool Has(const std::string& text, const std::string& line) { return text.find(line) != std::string::npos; }

TEST(LightVolumeBakeSwitch, TheRoomsAreBakedIntoTheNamedUserFile) {
  const fs::path folder = fs::temp_directory_path() / ("qv-lightvolume-" + std::to_string(getpid()));
  fs::create_directories(folder / "Documents");
  const fs::path written = folder / "Documents" / "ZTGames" / "Quorvane" / "rooms.sldv";

  std::string log;
  ASSERT_EQ(RunGame(folder, {"+BakeLightVolume", "rooms.lv"}, log), 0) << log;
  EXPECT_TRUE(Has(log, "[render] static light volume baked: 3 x 2 x 3 points")) << log;
  EXPECT_TRUE(
      Has(log, "Game: static light volume of the rooms baked to rooms.sldv (1316 bytes, 3 x 2 x 3 points)"))
      << log;
  ASSERT_TRUE(fs::exists(written)) << log;
  EXPECT_EQ(fs::file_size(written), 1316u);

  std::string dump;
  ASSERT_EQ(qv::test::RunHeadlessToEnd(folder, {QV_SLVD_TOOL, written.string()}, dump), 0) << dump;
  EXPECT_TRUE(Has(dump, "SLVD version 1, grid 3 x 2 x 3, 18 records")) << dump;
  // The rooms are lit: some light reaches the grid from some direction.
  float brightest = 0.0f;
  for (size_t at = dump.find('('); at != std::string::npos; at = dump.find('(', at + 1)) {
    const size_t end = dump.find('\n', at);
    std::string line = dump.substr(at, end - at);
    for (const char* d : {"-X", "-Y", "-Z", "+X", "+Y", "+Z"}) {
      const size_t p = line.find(d);
      float r = 0, g = 0, b = 0;
      if (p != std::string::npos && std::sscanf(line.c_str() + p + 2, "%f %f %f", &r, &g, &b) == 3) {
        brightest = std::max({brightest, r, g, b});
      }
    }
  }
  EXPECT_GT(brightest, 0.0f) << dump;

  ASSERT_EQ(RunGame(folder, {"+BakeLightVolume", "../rooms"}, log), 0) << log;
  EXPECT_TRUE(Has(log, "Game: light volume file name \"../rooms\" refused")) << log;
  EXPECT_FALSE(Has(log, "static light volume baked")) << log;
  fs::remove_all(folder);
}

}  // namespace
