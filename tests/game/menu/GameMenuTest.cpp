#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/render/renderer/Renderer.h"
#include "engine/resource/core/ResourceCore.h"
#include "engine/ui/UIMgr.h"
#include "engine/ui/UIMovie.h"
#include "engine/ui/UIText.h"
#include "game/GameInputHandler.h"
#include "game/GameMenu.h"
#include "kits/ui/UIKit.h"
#include "tests/ui/UITestResources.h"
#include "tools/ui/MovieDescription.h"

namespace game {
namespace {

struct FakeMenuFile final : IGameMenuFile {
  bool requestable = true;
  bool loaded = false;
  int requests = 0;
  int releases = 0;
  bool Request() override {
    ++requests;
    return requestable;
  }
  bool IsLoaded() override { return loaded; }
  void Release() override { ++releases; }
};

// The window the test's mouse is in.
GameWindowSize g_window;
GameWindowSize TestWindowSize() { return g_window; }

// Counts the movies the menu hands the renderer to draw.
struct CountingRenderer final : qv::IRenderer {
  const char* GetClassName() const override { return "CountingRenderer"; }
  void DrawUIMovie(uikit::IMovie* movie, qv::CUIMovie* wrapper) override {
    if (movie != nullptr && wrapper != nullptr) ++draws;
  }
  int draws = 0;
};

std::vector<uint8_t> MenuMovieBytes() {
  std::ifstream in(QV_GAME_MENU_DESCRIPTION);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<uint8_t> bytes;
  std::string error;
  const auto noFiles = [](const std::string&, std::vector<uint8_t>&, std::string& why) {
    why = "the menu embeds no files";
    return false;
  };
  EXPECT_TRUE(qv::tools::BuildMovie(text.str(), noFiles, bytes, error)) << error;
  return bytes;
}

// The real manager over the real kit, with the game's menu movie as a loaded "gfx" resource once
// the manager has registered the type (the menu's Start initialises it).
class GameMenuTest : public ::testing::Test {
 protected:
  void StartMenu(std::string click, uint32_t width = 1600, uint32_t height = 1200,
                 uint32_t clickAfterFrames = 0) {
    menu.Start(&manager, &file, width, height, std::move(click), clickAfterFrames);
    qv::ResourceTypeRef type;
    ASSERT_TRUE(qv::GetResourceTypeRegistry().FindForName(CGameMenu::kMovieName, type));
    static const std::vector<uint8_t> bytes = MenuMovieBytes();
    qv::IStreamIn* stream = qv::CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size()));
    void* data = type->Load(*stream);
    stream->Release();
    resource = std::make_unique<qv::test::LoadedResource>(CGameMenu::kMovieName, type.Get(), data);
    file.loaded = true;
  }
  void TearDown() override {
    menu.Stop();
    resource.reset();
    manager.Term();
  }

  CountingRenderer renderer;
  qv::CUIMgr manager{uikit::GetKit(), &renderer};
  FakeMenuFile file;
  CGameMenu menu;
  std::unique_ptr<qv::test::LoadedResource> resource;
};

TEST_F(GameMenuTest, AClickRunsTheButtonsCommandWithItsArgument) {
  struct Case {
    const char* click;
    const char* ran;  // "" for none
  };
  const Case cases[] = {
      {"start", "StartGame (arena)"},
      {"OPTIONS", "ShowOptions (audio)"},
      {"quit", ""},  // the menu has no such button
      {"", ""},
  };
  for (const Case& c : cases) {
    StartMenu(c.click);
    menu.Frame(0);
    ASSERT_TRUE(menu.IsUp()) << c.click;
    EXPECT_EQ(menu.GetCommandRan(), c.ran) << c.click;
    menu.Frame(1);
    EXPECT_EQ(menu.GetCommandRan(), c.ran) << "clicked once: " << c.click;
    menu.Stop();
    resource.reset();
  }
}

// 0 x 0: no screen size known, the movie shows at its stage size; so does a size no viewport can
// take (past the signed 32-bit range), rather than a click computed off the end of it.
TEST_F(GameMenuTest, TheClickLandsOnTheButtonWhateverTheScreenSize) {
  for (auto [width, height] :
       {std::pair{800u, 600u}, std::pair{1920u, 1080u}, std::pair{400u, 300u}, std::pair{0u, 0u},
        std::pair{0xFFFFFFFFu, 0xFFFFFFFFu}, std::pair{3000000000u, 600u}}) {
    StartMenu("options", width, height);
    menu.Frame(0);
    EXPECT_EQ(menu.GetCommandRan(), "ShowOptions (audio)") << width << " x " << height;
    menu.Stop();
    resource.reset();
  }
}

// The menu is drawn (through the renderer) while it is shown; a headless click waits until the
// menu has been up for the frames asked; once the game starts the menu gives way: it is no longer
// drawn and the window's input no longer reaches it.
TEST_F(GameMenuTest, TheClickWaitsItsFramesAndStartingTheGameTakesTheMenuAway) {
  StartMenu("start", 1280, 720, 3);
  menu.Draw();  // not up yet: nothing
  EXPECT_EQ(renderer.draws, 0);
  for (int frame = 0; frame < 3; ++frame) {
    menu.Frame(0);
    menu.Draw();
    EXPECT_EQ(menu.GetCommandRan(), "") << "frame " << frame;
  }
  EXPECT_EQ(renderer.draws, 3);
  EXPECT_TRUE(menu.IsShown());
  menu.Frame(0);
  EXPECT_EQ(menu.GetCommandRan(), "StartGame (arena)");
  EXPECT_FALSE(menu.IsShown());
  EXPECT_TRUE(menu.IsUp());
  menu.Draw();
  EXPECT_EQ(renderer.draws, 3);
  // A click on "options" (screen 480..800, 420..492) no longer runs its command.
  g_window = {1280, 720};
  CGameInputHandler input(menu, &TestWindowSize);
  input.OnMouseMove({640, 456});
  input.OnMouseButtonDown(1, {640, 456});
  input.OnMouseButtonUp(1, {640, 456});
  EXPECT_EQ(menu.GetCommandRan(), "StartGame (arena)");

  // "options" keeps the menu.
  menu.Stop();
  resource.reset();
  StartMenu("options", 1280, 720);
  menu.Frame(0);
  menu.Draw();
  EXPECT_EQ(menu.GetCommandRan(), "ShowOptions (audio)");
  EXPECT_TRUE(menu.IsShown());
  EXPECT_EQ(renderer.draws, 4);
}

// Any key but the title shows as it was written, whatever its characters.
TEST_F(GameMenuTest, KeysOtherThanTheTitleTranslateToThemselves) {
  StartMenu("");
  const struct {
    const char* key;
    std::u16string shown;
  } cases[] = {
      {"TITLE", u"Quorvane Arena"},
      {"OPTIONS", u"OPTIONS"},
      {"Gr\u00F6\u00DFe", u"Gr\u00F6\u00DFe"},  // UTF-8 in, UTF-16 out
      {"\u20AC \U0001F3AE", u"\u20AC \U0001F3AE"},
  };
  for (const auto& c : cases) {
    std::u16string shown;
    ASSERT_TRUE(manager.TranslateKey(c.key, shown)) << c.key;
    EXPECT_EQ(shown, c.shown) << c.key;
  }
}

TEST_F(GameMenuTest, TheTitleIsTranslatedAndTheScoreFieldShowsTheScore) {
  StartMenu("");
  menu.Frame(42);
  ASSERT_TRUE(menu.IsUp());
  uikit::CValue title;
  ASSERT_TRUE(menu.GetMovie()->GetVariable(&title, "title.text"));
  EXPECT_EQ(title.GetWideString(), u"Quorvane Arena");

  qv::CUIText* score = menu.GetScoreField();
  ASSERT_NE(score, nullptr);
  const uikit::SRectF small = score->GetRect();
  EXPECT_GT(small.Width(), 0.0f);
  EXPECT_GT(small.Height(), 0.0f);
  menu.Frame(1234567);
  EXPECT_GT(score->GetRect().Width(), small.Width());  // more digits, a wider field
  EXPECT_EQ(score->GetRect().Height(), small.Height());

  char expected[128];
  std::snprintf(expected, sizeof expected, "Game: UI command ran: none, score field %.1f x %.1f",
                static_cast<double>(score->GetRect().Width()),
                static_cast<double>(score->GetRect().Height()));
  EXPECT_EQ(menu.ReportLine(), expected);
}

TEST_F(GameMenuTest, TheMovieWaitsForItsFileAndStopGivesEverythingBack) {
  menu.Start(&manager, &file, 800, 600, "start");
  EXPECT_EQ(file.requests, 1);
  EXPECT_EQ(manager.GetCommands().Count(), 2u);
  menu.Frame(0);
  EXPECT_FALSE(menu.IsUp());  // not loaded yet
  menu.Stop();

  StartMenu("start");
  menu.Frame(0);
  ASSERT_TRUE(menu.IsUp());
  menu.Stop();
  EXPECT_FALSE(menu.IsUp());
  EXPECT_EQ(menu.GetScoreField(), nullptr);
  EXPECT_EQ(file.releases, 2);
  EXPECT_EQ(manager.GetCommands().Count(), 0u);
  // The report outlives the movie: it is printed after the game let go of the manager.
  EXPECT_EQ(menu.ReportLine().rfind("Game: UI command ran: StartGame (arena), score field ", 0), 0u);
}


// What the player clicks in the window reaches the movie through the game's input handler: the
// movie fills the screen, which the window shows stretched over its client area.
TEST_F(GameMenuTest, WindowClicksReachTheMovieThroughTheInputHandler) {
  constexpr uint32_t kLeft = 1;
  constexpr uint32_t kRight = 2;
  struct Case {
    const char* what;
    GameWindowSize window;
    uint32_t button;
    qv::InputPoint down, up;
    const char* ran;  // "" for none
  };
  // Screen 1280 x 720 over the 800 x 600 stage: "start" (300..500, 250..310) covers screen pixels
  // (480..800, 300..372), "options" (300..500, 350..410) covers (480..800, 420..492).
  const Case cases[] = {
      {"start in a 320 x 200 window", {320, 200}, kLeft, {160, 93}, {160, 93}, "StartGame (arena)"},
      {"options in a 320 x 200 window", {320, 200}, kLeft, {160, 126}, {160, 126}, "ShowOptions (audio)"},
      {"start in a window the screen's size", {1280, 720}, kLeft, {640, 336}, {640, 336}, "StartGame (arena)"},
      {"start with the window unknown", {0, 0}, kLeft, {640, 336}, {640, 336}, "StartGame (arena)"},
      {"beside the buttons", {320, 200}, kLeft, {20, 20}, {20, 20}, ""},
      {"pressed on start, released on options", {320, 200}, kLeft, {160, 93}, {160, 126}, ""},
      {"the right button on start", {320, 200}, kRight, {160, 93}, {160, 93}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_window = c.window;
    CGameInputHandler input(menu, &TestWindowSize);
    input.OnMouseButtonDown(c.button, c.down);  // before the movie is up: nothing
    input.OnMouseButtonUp(c.button, c.down);
    StartMenu("", 1280, 720);
    menu.Frame(0);
    ASSERT_TRUE(menu.IsUp());
    EXPECT_EQ(menu.GetCommandRan(), "");
    input.OnMouseMove(c.down);
    input.OnMouseButtonDown(c.button, c.down);
    input.OnMouseMove(c.up);
    input.OnMouseButtonUp(c.button, c.up);
    EXPECT_EQ(menu.GetCommandRan(), c.ran);
    menu.Stop();
    resource.reset();
  }
}

// A button pressed when the window loses the focus is not clicked when the mouse comes up.
TEST_F(GameMenuTest, APressLostWithTheFocusClicksNothing) {
  g_window = {1280, 720};
  CGameInputHandler input(menu, &TestWindowSize);
  StartMenu("", 1280, 720);
  menu.Frame(0);
  input.OnMouseButtonDown(1, {640, 336});
  input.OnDeactivate();
  input.OnActivate();
  input.OnMouseButtonUp(1, {640, 336});
  EXPECT_EQ(menu.GetCommandRan(), "");
}

TEST(GameMenuWithoutInterface, NothingHappensAndTheReportSaysSo) {
  FakeMenuFile file;
  CGameMenu menu;
  menu.Start(nullptr, &file, 800, 600, "start");
  menu.Frame(3);
  EXPECT_FALSE(menu.IsUp());
  EXPECT_EQ(file.requests, 0);
  EXPECT_EQ(menu.ReportLine(), "Game: UI command ran: none, score field 0.0 x 0.0");

  // A movie that is not a loaded resource: the manager cannot load it, and the game runs on.
  qv::CUIMgr manager{uikit::GetKit()};
  file.loaded = true;
  menu.Start(&manager, &file, 800, 600, "start");
  menu.Frame(0);
  menu.Frame(1);
  EXPECT_FALSE(menu.IsUp());
  menu.Stop();
  manager.Term();
}

}  // namespace
}  // namespace game
