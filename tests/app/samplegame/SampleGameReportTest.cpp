// The sample game's headless run, through the real engine and game module: the server's physics
// contraptions keep their hinged chain together and break their breakable joint exactly once, the
// walker crosses the test track's bump and stands on the track where its script ends, the vehicle
// drives over the bump, shifts up and brakes to a stop still on the track, and the tumblers and
// rovers report as they always have, and the demonstration's keys, clicks, wheel and pad, replayed
// through the window's event queue and a virtual pad, move the player where the script says; its
// sounds play, their markers and ends come back, and the mix reaches the loopback output without
// saturating it; its menu comes up and the headless click on "start" runs the menu's command; the
// render world holds the arena's rooms, and the report puts each player in the room it stands in;
// the menu, the intro movie and the characters' poses reach the renderer, the scene render of
// each frame walks and gathers the player's view, and the last frame is saved as a screenshot.
#include <gtest/gtest.h>
#include <png.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/string/NameHash.h"
#include "tests/common/HeadlessProcess.h"

namespace {

namespace fs = std::filesystem;

bool Has(const std::string& text, const std::string& line) { return text.find(line) != std::string::npos; }

class SampleGameReport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new fs::path(fs::temp_directory_path() / ("qv-samplegame-" + std::to_string(getpid())));
    fs::create_directories(*folder_);
    // A user folder of the run's own, with the sample content package in its content location.
    const fs::path user = *folder_ / "user";
    fs::create_directories(user / "Custom" / "AdditionalContent");
    fs::copy_file(fs::path(QV_QUORVANE).parent_path() / "sample_dlc.Arch04",
                  user / "Custom" / "AdditionalContent" / "sample_dlc.Arch04");
    log_ = new std::string;
    // The server's game time goes in fixed steps of a 60 Hz frame: with the real clock, a loaded
    // machine's long frames stretch each physics step and each frame of the walker's and the car's
    // scripted input until the chain shakes apart, the walker oversteps its mark and the car
    // weaves off the track. On fixed steps the run simulates the same on any machine.
    std::vector<std::string> args = {QV_QUORVANE, "-RunningUnderToolControl", "1 0",
                                     "-userdirectory", user.string(),
                                     "+Game.Headless.QuitAfterFrames", "300",
                                     "+Game.Input.ReplayFile", "input\\demo.script",
                                     "+Game.UI.Click", "start", "+Game.Server.FrameMs", "17"};
    const std::vector<std::string> cheap = qv::test::CheapPictureValues();
    args.insert(args.end(), cheap.begin(), cheap.end());
    exitCode_ = qv::test::RunHeadlessToEnd(*folder_, args, *log_);
  }
  static void TearDownTestSuite() {
    fs::remove_all(*folder_);
    delete folder_;
    delete log_;
  }

  static fs::path* folder_;
  static std::string* log_;
  static int exitCode_;
};

fs::path* SampleGameReport::folder_ = nullptr;
std::string* SampleGameReport::log_ = nullptr;
int SampleGameReport::exitCode_ = -1;

TEST_F(SampleGameReport, TheRunEndsCleanlyWithTheTumblersAndRoversAsBefore) {
  const std::string& log = *log_;
  ASSERT_EQ(exitCode_, 0) << log;
  EXPECT_TRUE(Has(log, "Game: 30 tumblers dropped onto the arena's world models")) << log;
  EXPECT_TRUE(Has(log, "Game: 30 bodies, ")) << log;
  // The rovers still find the arena's ground and walls with the test track beside them.
  EXPECT_TRUE(Has(log, "Game: rovers landed 4/4, wall turns ")) << log;
}

TEST_F(SampleGameReport, TheChainHoldsAndTheBreakableJointBreaksOnce) {
  const std::string& log = *log_;
  ASSERT_EQ(exitCode_, 0) << log;
  const size_t chain = log.find("Game: chain links holding ");
  ASSERT_NE(chain, std::string::npos) << log;
  unsigned holding = 0, links = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + chain, "Game: chain links holding %u/%u", &holding, &links), 2) << log;
  EXPECT_EQ(links, 6u) << log;
  EXPECT_EQ(holding, links) << log;
  // The dropped weight breaks the joint; the callback comes once, however long it stays broken.
  EXPECT_TRUE(Has(log, "Game: breakable joint broken, break callbacks 1\n")) << log;
}

TEST_F(SampleGameReport, TheWalkerCrossesTheBumpAndStandsOnTheTrack) {
  const std::string& log = *log_;
  ASSERT_EQ(exitCode_, 0) << log;
  const size_t line = log.find("Game: character walked from ");
  ASSERT_NE(line, std::string::npos) << log;
  float x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
  char standing[16] = {};
  ASSERT_EQ(std::sscanf(log.c_str() + line, "Game: character walked from (%f, %f, %f) to (%f, %f, %f), %15s", &x0,
                        &y0, &z0, &x1, &y1, &z1, standing),
            7)
      << log;
  // The script walks it 6 m along the lane, beyond the bump at 3 to 5 m, and half a metre aside.
  EXPECT_GT(x1 - x0, 550.0f) << log;
  EXPECT_NEAR(z1 - z0, 50.0f, 10.0f) << log;
  // It neither sank into the track nor stayed up on the bump: its centre is where it started,
  // within the bump's height and the proxy's keep distance.
  EXPECT_NEAR(y1, y0, 6.0f) << log;
  EXPECT_STREQ(standing, "standing") << log;
}

TEST_F(SampleGameReport, TheVehicleDrivesDownTheTrackShiftingUpAndStopsOnIt) {
  const std::string& log = *log_;
  ASSERT_EQ(exitCode_, 0) << log;
  const size_t line = log.find("Game: vehicle drove from ");
  ASSERT_NE(line, std::string::npos) << log;
  float x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0, topSpeed = 0;
  unsigned topGear = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + line,
                        "Game: vehicle drove from (%f, %f, %f) to (%f, %f, %f), top gear %u, top speed %f", &x0, &y0,
                        &z0, &x1, &y1, &z1, &topGear, &topSpeed),
            8)
      << log;
  // Past the bump (x 3 to 5 m) and short of the track's end (x 34 m), inside its lane (z 13 to
  // 17 m) and on its surface, not fallen off or sunk into it.
  EXPECT_GT(x1, 500.0f) << log;
  EXPECT_LT(x1, 3400.0f) << log;
  EXPECT_GT(z1, 1300.0f) << log;
  EXPECT_LT(z1, 1700.0f) << log;
  EXPECT_NEAR(y1, y0, 20.0f) << log;
  // Full throttle takes it out of first gear.
  EXPECT_GE(topGear, 2u) << log;
  EXPECT_GT(topSpeed, 500.0f) << log;
}

// The demonstration script (game/content/input/demo.script): forward 200 and right 100 by keys,
// a dash of 50 to the right by the mouse, left 200 at the wheel's doubled speed, then 40 frames of
// the pad's stick up and right (266.67 diagonally) and a dash of 50 from the pad's A button. Each
// press lasts a whole number of frames, so the end point is exact up to float rounding.
TEST_F(SampleGameReport, TheReplayedInputMovesThePlayerWhereTheScriptSays) {
  const std::string& log = *log_;
  ASSERT_EQ(exitCode_, 0) << log;
  const size_t line = log.find("Game: player moved from ");
  ASSERT_NE(line, std::string::npos) << log;
  float x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0, speed = 0;
  unsigned dashes = 0, level = 0, connected = 0, disconnected = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + line,
                        "Game: player moved from (%f, %f, %f) to (%f, %f, %f), dashes %u, speed level %u (%f "
                        "units/s), pads connected %u, disconnected %u",
                        &x0, &y0, &z0, &x1, &y1, &z1, &dashes, &level, &speed, &connected, &disconnected),
            11)
      << log;
  const float diagonal = (40.0f * 400.0f / 60.0f + 50.0f) / std::sqrt(2.0f);
  EXPECT_NEAR(x1 - x0, 100.0f + 50.0f - 200.0f + diagonal, 0.1f) << log;
  EXPECT_NEAR(z1 - z0, 200.0f + diagonal, 0.1f) << log;
  EXPECT_EQ(y1, y0) << log;
  EXPECT_EQ(dashes, 2u) << log;
  EXPECT_EQ(level, 1u) << log;
  EXPECT_EQ(connected, 1u) << log;
  EXPECT_EQ(disconnected, 1u) << log;
  EXPECT_TRUE(Has(log, "Game: input replay played 19/19 steps, pad vibrations 1\n")) << log;
}

// The game's sound: the bank loads early in the run, so the ambience plays, the world's objects
// blip as they come and go, both of the script's dashes whoosh and the pulse sounds every two
// seconds, each with its "beat" marker coming back. The engine's peak level is that of the mix it
// rendered: a silent run reads next to nothing, and full scale would mean the mix clipped.
TEST_F(SampleGameReport, TheGamesSoundsPlayAndReachTheLoopbackOutput) {
  const std::string& log = *log_;
  ASSERT_EQ(exitCode_, 0) << log;
  const size_t line = log.find("Game: sound events played ");
  ASSERT_NE(line, std::string::npos) << log;
  unsigned played = 0, ambience = 0, spawn = 0, remove = 0, dash = 0, pulse = 0, beats = 0, ends = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + line,
                        "Game: sound events played %u (ambience %u, spawn %u, remove %u, dash %u, pulse %u), beat "
                        "markers %u, ends %u",
                        &played, &ambience, &spawn, &remove, &dash, &pulse, &beats, &ends),
            8)
      << log;
  EXPECT_EQ(played, ambience + spawn + remove + dash + pulse) << log;
  EXPECT_EQ(ambience, 1u) << log;
  EXPECT_GT(spawn, 0u) << log;
  EXPECT_GT(remove, 0u) << log;
  EXPECT_EQ(dash, 2u) << log;
  EXPECT_GE(pulse, 2u) << log;
  EXPECT_GT(beats, 0u) << log;
  EXPECT_LE(beats, pulse) << log;
  EXPECT_GT(ends, 0u) << log;

  const size_t peakLine = log.find("[sound] peak level ");
  ASSERT_NE(peakLine, std::string::npos) << log;
  int peak = -1;
  ASSERT_EQ(std::sscanf(log.c_str() + peakLine, "[sound] peak level %d of 32767 on the loopback device", &peak), 1)
      << log;
  EXPECT_GT(peak, 1000) << log;
  EXPECT_LT(peak, 32767) << log;
}

// The renderer ran its own thread for the whole run: every frame the game presented was a command
// on it, and the ring it read from never filled up.
TEST_F(SampleGameReport, TheRenderThreadRanEveryPresentedFrame) {
  const std::string& log = *log_;
  ASSERT_EQ(exitCode_, 0) << log;
  const size_t line = log.find("[render] render thread ran ");
  ASSERT_NE(line, std::string::npos) << log;
  unsigned long long commands = 0, frames = 0, peak = 0, ringSize = 0;
  double perFrame = 0.0, idle = -1.0;
  ASSERT_EQ(std::sscanf(log.c_str() + line,
                        "[render] render thread ran %llu commands in %llu frames (%lf per frame), ring peak fill "
                        "%llu of %llu bytes, idle %lf%%",
                        &commands, &frames, &perFrame, &peak, &ringSize, &idle),
            6)
      << log;
  EXPECT_GE(frames, 300u) << log;
  EXPECT_GE(commands, frames) << log;
  EXPECT_GT(peak, 0u) << log;
  EXPECT_EQ(ringSize, 1048576u) << log;
  EXPECT_LT(peak, ringSize) << log;
  EXPECT_GE(idle, 0.0) << log;
  EXPECT_LE(idle, 100.0) << log;
}

// The menu movie loads from the archive, the click at the "start" button's centre reaches the
// movie as mouse events and runs its command, and the score field over the menu has a size.
TEST_F(SampleGameReport, TheMenuClickRunsStartGameAndTheScoreFieldHasAnExtent) {
  const std::string& log = *log_;
  ASSERT_EQ(exitCode_, 0) << log;
  const size_t line = log.find("Game: UI command ran: ");
  ASSERT_NE(line, std::string::npos) << log;
  char command[64] = {};
  float width = 0, height = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + line, "Game: UI command ran: %63s (arena), score field %f x %f", command,
                        &width, &height),
            3)
      << log;
  EXPECT_STREQ(command, "StartGame") << log;
  EXPECT_GT(width, 0.0f) << log;
  EXPECT_GT(height, 0.0f) << log;
}

// The renderer's front end at work: every frame of the run went through the renderer, the menu
// was drawn through the user-interface path (the UI renderer over the kit's renderer drew batches
// on the device) until the click started the game, the intro movie opened from the archive,
// showed its frames on the HUD and finished within the run (the clip lasts two seconds, the run
// at least five) with its sound track played through the audio kit, and the characters' model
// instances had their pose buffers filled at frame starts.
TEST_F(SampleGameReport, TheFramesTheMenuTheIntroMovieAndThePosesReachTheRenderer) {
  const std::string& log = *log_;
  ASSERT_EQ(exitCode_, 0) << log;
  const size_t frames = log.find("Game: frames drawn ");
  ASSERT_NE(frames, std::string::npos) << log;
  unsigned drawn = 0, refused = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + frames, "Game: frames drawn %u (%u refused", &drawn, &refused), 2)
      << log;
  EXPECT_EQ(drawn, 300u) << log;
  EXPECT_EQ(refused, 0u) << log;

  const size_t intro = log.find("Game: intro movie movies\\intro.vid: ");
  ASSERT_NE(intro, std::string::npos) << log;
  unsigned shown = 0, total = 0;
  char finished[8] = {};
  ASSERT_EQ(std::sscanf(log.c_str() + intro,
                        "Game: intro movie movies\\intro.vid: frames shown %u of %u, finished %7[a-z]",
                        &shown, &total, finished),
            3)
      << log;
  EXPECT_EQ(total, 30u) << log;
  EXPECT_GT(shown, 0u) << log;
  EXPECT_LE(shown, total) << log;
  EXPECT_STREQ(finished, "yes") << log;
  // Its sound track went to the audio kit's output (a stream opened for it), not silent.
  const size_t tracks = log.find("[sound] movie sound tracks: ");
  ASSERT_NE(tracks, std::string::npos) << log;
  unsigned long long played = 0, silent = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + tracks,
                        "[sound] movie sound tracks: %llu played through the audio kit, %llu silent", &played,
                        &silent),
            2)
      << log;
  EXPECT_EQ(played, 1u) << log;
  EXPECT_EQ(silent, 0u) << log;

  const size_t batches = log.find("[render] UI batches drawn: ");
  ASSERT_NE(batches, std::string::npos) << log;
  unsigned long long uiBatches = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + batches, "[render] UI batches drawn: %llu", &uiBatches), 1) << log;
  EXPECT_GT(uiBatches, 0u) << log;

  const size_t poses = log.find("[render] pose buffers submitted: ");
  ASSERT_NE(poses, std::string::npos) << log;
  unsigned long long submitted = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + poses, "[render] pose buffers submitted: %llu", &submitted), 1) << log;
  EXPECT_GT(submitted, 0u) << log;
}

// The client counts its objects in the arena's volumes on its last frame and keeps them in a
// bubble around the player: objects near the player's path come in, and the player walks away
// from some of them, which go out again.
TEST_F(SampleGameReport, TheVolumeCountsAndTheBubbleReportTheLastFrame) {
  const std::string& log = *log_;
  ASSERT_EQ(exitCode_, 0) << log;
  const size_t volumes = log.find("Game: volumes: ");
  ASSERT_NE(volumes, std::string::npos) << log;
  unsigned pads = 0, zone = 0, follower = 0, frame = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + volumes,
                        "Game: volumes: Pad %u inside, Zone %u inside, follower %u inside (frame %u)", &pads, &zone,
                        &follower, &frame),
            4)
      << log;
  EXPECT_EQ(frame, 300u) << log;
  // The three pillars on the axes stand on their pads; the centre's zone and the set riding on the
  // first orbiter (the orbiter at least) hold objects whenever the database was published.
  EXPECT_GE(pads, 3u) << log;
  EXPECT_GT(zone, 0u) << log;
  EXPECT_GE(follower, 1u) << log;

  const size_t bubble = log.find("Game: bubble: ");
  ASSERT_NE(bubble, std::string::npos) << log;
  unsigned entered = 0, left = 0, inside = 0, refreshed = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + bubble, "Game: bubble: %u entered, %u left, %u inside, %u refreshed", &entered,
                        &left, &inside, &refreshed),
            4)
      << log;
  EXPECT_GT(entered, 0u) << log;
  EXPECT_GT(left, 0u) << log;
  // Objects removed while inside count neither as left nor as inside.
  EXPECT_LE(inside + left, entered) << log;
  EXPECT_GT(inside, 0u) << log;
}

// The arena's render data came with its bundle and the client's binding referenced it, so the
// render world holds the two rooms joined by the door, with the pillar's occluder, the crate stacks
// and the rooms' meshes loaded, and the pillar (the one world model that may move) and the three
// characters' model instances as scene objects linked into their rooms. The game named where its
// player and the characters stood on its last frame: each is in the room its position lies in (the
// rooms meet at z 350), the player's walk ending in the north room and the walkers going round
// their square in the south room.
TEST_F(SampleGameReport, TheRenderWorldHoldsTheRoomsAndPlacesEachPlayerInItsRoom) {
  const std::string& log = *log_;
  ASSERT_EQ(exitCode_, 0) << log;
  char world[16];
  std::snprintf(world, sizeof world, "0x%08x", qv::ComputeNameHash("worlds\\arena.wldclnt", 0));
  const size_t held = log.find("[render] render world at frame ");
  ASSERT_NE(held, std::string::npos) << log;
  const std::string heldLine = log.substr(held, log.find('\n', held) + 1 - held);
  // (How many nodes the section tree has is the world builder's choice.)
  EXPECT_TRUE(
      Has(heldLine, std::string(": 1 world active (world ") + world + ": 2 sections, 1 portal, 1 occluder, "))
      << heldLine;
  // The four players' characters and the scene the game places (its lights and glass pane) are
  // scene objects, every one linked; a character near the door may be linked into both rooms.
  const std::string objects = ", 2 prefab instances (2 loaded), 2 section meshes (2 loaded)), 0 aggregates; ";
  const size_t linked = heldLine.find(objects);
  ASSERT_NE(linked, std::string::npos) << heldLine;
  unsigned sceneObjects = 0;
  unsigned linkedObjects = 0;
  unsigned links = 0;
  ASSERT_EQ(std::sscanf(heldLine.c_str() + linked + objects.size(),
                        "%u scene objects, %u linked into sections by %u link", &sceneObjects, &linkedObjects,
                        &links),
            3)
      << heldLine;
  EXPECT_GE(sceneObjects, 4u) << heldLine;
  EXPECT_EQ(linkedObjects, sceneObjects) << heldLine;
  EXPECT_GE(links, linkedObjects) << heldLine;

  const size_t at = log.find("[render] sections at frame ");
  ASSERT_NE(at, std::string::npos) << log;
  const std::string line = log.substr(at, log.find('\n', at) - at);
  std::string entries = line.substr(line.find(": ") + 2) + "; ";
  unsigned south = 0;
  bool player = false;
  for (size_t end = entries.find("; "); end != std::string::npos; end = entries.find("; ")) {
    const std::string entry = entries.substr(0, end);
    entries.erase(0, end + 2);
    char name[40] = {};
    float x = 0, y = 0, z = 0;
    unsigned section = 99;
    const int read = std::sscanf(entry.c_str(), "%39s (%f, %f, %f) in section %u of world", name, &x, &y, &z, &section);
    ASSERT_GE(read, 4) << entry;
    ASSERT_EQ(read, 5) << "every player stands in a room: " << entry;
    EXPECT_NE(entry.find(world), std::string::npos) << entry;
    EXPECT_EQ(section, z < 350.0f ? 0u : 1u) << entry;
    if (std::string(name) == "player") {
      player = true;
      EXPECT_EQ(section, 1u) << entry;
    }
    if (section == 0) ++south;
  }
  EXPECT_TRUE(player) << line;
  EXPECT_GE(south, 2u) << "the two walkers: " << line;
}

// Each client frame's scene render walks and gathers the player's view of the two rooms: the
// sampled views list at most both rooms, and one of them (the player looking through the door or
// standing in it) lists both; once the arena's materials are in, the rooms' parts become batches,
// and a view of batches costs at least one technique and one material and at most two changes per
// batch; the views gathered cover every sample. (Which frames the report samples depends on when
// the player's view crosses the door and when the materials arrive, so no frame number is
// expected.)
TEST_F(SampleGameReport, TheScenesViewsAlongTheWalkListTheRoomsTheyCanSee) {
  const std::string& log = *log_;
  ASSERT_EQ(exitCode_, 0) << log;
  const std::string head = "[render] visibility along the walk:";
  const size_t at = log.find(head);
  ASSERT_NE(at, std::string::npos) << log;
  const std::string line = log.substr(at, log.find('\n', at) - at);
  std::string entries = line.substr(head.size());
  unsigned samples = 0;
  unsigned mostSections = 0;
  unsigned mostBatches = 0;
  unsigned long long lastFrame = 0;
  for (size_t start = entries.find(" frame "); start != std::string::npos; start = entries.find(" frame ", start + 1)) {
    unsigned long long frame = 0;
    unsigned sections = 0, objects = 0, batches = 0, changes = 0;
    ASSERT_EQ(std::sscanf(entries.c_str() + start, " frame %llu: %u sections, %u objects, %u batches, %u state changes",
                          &frame, &sections, &objects, &batches, &changes),
              5)
        << line;
    EXPECT_GT(frame, lastFrame) << "frames in order: " << line;
    lastFrame = frame;
    EXPECT_LE(sections, 2u) << line;
    EXPECT_LE(changes, 2 * batches) << line;
    if (batches > 0) EXPECT_GE(changes, 2u) << line;
    mostBatches = std::max(mostBatches, batches);
    mostSections = std::max(mostSections, sections);
    ++samples;
  }
  EXPECT_GE(samples, 2u) << "the first and the last view at least: " << line;
  EXPECT_EQ(mostSections, 2u) << "some view sees through the door: " << line;
  EXPECT_GT(mostBatches, 0u) << "the rooms' parts are batched: " << line;
  unsigned long long views = 0;
  const size_t gathered = line.rfind(" (");
  ASSERT_NE(gathered, std::string::npos) << line;
  ASSERT_EQ(std::sscanf(line.c_str() + gathered, " (%llu views gathered)", &views), 1) << line;
  EXPECT_GE(views, samples) << line;
}

// The profile lives in the user folder under the runs' HOME:
// a run there finds the count the run before it wrote at its exit.
TEST_F(SampleGameReport, ASecondRunReadsTheProfileTheFirstStored) {
  ASSERT_EQ(exitCode_, 0) << *log_;
  const fs::path home = *folder_ / "profile-runs";
  fs::create_directories(home / "Documents");
  const struct {
    const char* line;
  } runs[] = {
      {"Game: profile: run 1 (no profile stored yet), 0 files listed\n"},
      {"Game: profile: run 2 (stored by the previous run), 1 file listed\n"},
  };
  for (const auto& run : runs) {
    std::string log;
    const int code = qv::test::RunHeadlessToEnd(
        home, {QV_QUORVANE, "-RunningUnderToolControl", "1 0", "+Game.Headless.QuitAfterFrames", "20"}, log);
    ASSERT_EQ(code, 0) << log;
    EXPECT_TRUE(Has(log, run.line)) << log;
  }
}

// The report run's last frame is saved as a PNG in the user folder; the report's screenshot line
// gives its size and its colours at the HUD's probe points, which the file, decoded by libpng,
// holds there.
TEST_F(SampleGameReport, TheLastFrameIsSavedAsAPngWithTheProbeColoursTheReportPrints) {
  const std::string& log = *log_;
  ASSERT_EQ(exitCode_, 0) << log;
  const std::string prefix = "[render] screenshot screenshots\\run.png saved, ";
  const size_t at = log.find(prefix);
  ASSERT_NE(at, std::string::npos) << log;
  const size_t end = log.find('\n', at);
  const std::string line = log.substr(at + prefix.size(), end - at - prefix.size());
  unsigned width = 0, height = 0;
  ASSERT_EQ(std::sscanf(line.c_str(), "%u x %u", &width, &height), 2) << line;

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  const fs::path file = *folder_ / "user" / "screenshots" / "run.png";
  ASSERT_TRUE(png_image_begin_read_from_file(&image, file.c_str())) << image.message;
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
  EXPECT_EQ(image.width, width);
  EXPECT_EQ(image.height, height);

  // "name (x, y) R r G g B b A a" entries after the colon, separated by semicolons.
  size_t probes = 0;
  for (size_t from = line.find(':'); from != std::string::npos; from = line.find(';', from + 1)) {
    char name[32] = {};
    unsigned x = 0, y = 0, r = 0, g = 0, b = 0, a = 0;
    const char* entry = line.c_str() + from + 1;
    if (std::sscanf(entry, " %31s (%u, %u) R %u G %u B %u A %u", name, &x, &y, &r, &g, &b, &a) != 7) continue;
    ++probes;
    ASSERT_LT(x, image.width) << name;
    ASSERT_LT(y, image.height) << name;
    const uint8_t* p = pixels.data() + (size_t{y} * image.width + x) * 4;
    EXPECT_EQ((std::vector<unsigned>{p[0], p[1], p[2], p[3]}), (std::vector<unsigned>{r, g, b, a})) << name;
  }
  EXPECT_GT(probes, 0u) << line;
}

TEST_F(SampleGameReport, TheContentPackageInTheUserFoldersContentLocationIsMounted) {
  const std::string& log = *log_;
  EXPECT_TRUE(Has(log, "Game: content packages mounted: 1 (sample_dlc.Arch04)\n")) << log;
}

// The game started the online service through the engine's registered one, over the process's
// own platform: the in-process local service signed this process's user in under the login name
// as the universe's first user, and the name, identity and friends requests went through the
// service's worker (the friends list is empty: nobody is befriended). The engine's request
// object, reached through slot 13, holds no request.
TEST_F(SampleGameReport, TheOnlineServiceSignsTheLocalUserInToTheProcesssPlatform) {
  const std::string& log = *log_;
  ASSERT_EQ(exitCode_, 0) << log;
  const passwd* entry = getpwuid(getuid());
  const std::string login =
      entry != nullptr && entry->pw_name != nullptr && entry->pw_name[0] != '\0' ? entry->pw_name : "Player";
  EXPECT_TRUE(Has(log, "Game: online service started (running yes, sign-in state 2), player name \"" + login +
                           "\", player id 0x0110000100000001, friends request queued (0 listed); requests "
                           "queued 2, events delivered 3; request object state 0\n"))
      << log;
}

}  // namespace
