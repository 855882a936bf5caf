// The sample game's menu: CGameMenu, owned by the client shell, initialises the engine's
// user-interface manager, translates the menu's "#KEY" texts ("TITLE" is the game's name, any
// other key shows as itself), registers the menu's button commands, asks for the movie
// "ui\menu.gfx" as a resource and, once it is loaded, makes the movie, sizes it to the screen and
// lays a score field over it. Each frame it sets the score text and advances the movie; the frame
// draws it (Draw, inside the frame's screen view) through the renderer's user-interface path. The
// menu is the game's front end: once its "start" command ran, the game is on and the menu gives
// way (it is neither drawn nor given input any more).
//
// The window's mouse and keys reach the movie through the menu's input calls (the client shell's
// input handler makes them, GameInputHandler.h). The movie fills the screen (the renderer's back
// buffer), which the window shows stretched over its client area: a position in window pixels is
// scaled to screen pixels by the client area's size (unknown: taken as screen pixels). A click on
// a button runs its command. Before the movie is up they do nothing.
//
// Headless runs click a button by name (the console value "Game.UI.Click"): once the movie has
// been up for the frames the caller asked (so that it is seen first) the menu presses and releases
// the mouse at the button's centre, in viewport pixels, as the window's input would. The report
// line names the command that ran and the score field's size.
//
// A manager that is missing or fails, or a movie that cannot be loaded, leaves the game without a
// menu: every call then does nothing, and the game runs on.
//
// Threads: main thread only; the commands run inside the movie's input calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/app/gamemodule/ShellTypes.h"
#include "engine/ui/UIMgrInterface.h"
#include "game/GameResourceFile.h"

namespace qv {
class CUIMovie;
class CUIText;
class UIMovieDef;
}  // namespace qv

namespace game {

// The menu movie's file as the game asks for it.
using IGameMenuFile = IGameResourceFile;

// The size of the window's client area in pixels; 0 x 0 when unknown.
struct GameWindowSize {
  int32_t width = 0;
  int32_t height = 0;
};

// A button of the menu movie, in the movie's stage units (as game/ui/menu.movdesc places it).
struct GameMenuButton {
  const char* name;
  float left, top, right, bottom;
};
inline constexpr GameMenuButton kGameMenuButtons[] = {
    {"start", 300.0f, 250.0f, 500.0f, 310.0f},
    {"options", 300.0f, 350.0f, 500.0f, 410.0f},
};

class CGameMenu {
 public:
  static constexpr char kMovieName[] = "ui\\menu.gfx";
  static constexpr char kStartCommand[] = "StartGame";
  static constexpr char kOptionsCommand[] = "ShowOptions";
  static constexpr char16_t kTitle[] = u"Quorvane Arena";
  static constexpr float kFrameSeconds = 1.0f / 60.0f;

  CGameMenu() = default;
  ~CGameMenu();
  CGameMenu(const CGameMenu&) = delete;
  CGameMenu& operator=(const CGameMenu&) = delete;

  // Initialises the manager, sets the translation, registers the commands and asks for the movie.
  // `width` x `height`: the screen the movie fills (0, or a side past the signed 32-bit range: the
  // movie's own stage size). `click`: a button to click once the movie is up (empty: none). `file`
  // must outlive Stop. One menu runs at a time. `clickAfterFrames`: frames the movie is up before
  // the click (0: in the frame it comes up).
  void Start(qv::IUIMgr* ui, IGameMenuFile* file, uint32_t width, uint32_t height, std::string click,
             uint32_t clickAfterFrames = 0);
  // One client frame: the movie once the file is loaded, the click, the score and Advance.
  void Frame(uint64_t score);
  // Inside the frame's screen view: the movie through the renderer's user-interface path, while
  // it is shown.
  void Draw();
  // Releases the field, the movie, its definition, the file and the commands. Before the engine
  // destroys the manager.
  void Stop();

  // The window's input (see above). `point`: in the window's pixels, `window`: its client area;
  // `button`: the engine's 1 to 5; `modifiers`: the engine's modifier word.
  void MouseDown(uint32_t button, qv::InputPoint point, GameWindowSize window);
  void MouseUp(uint32_t button, qv::InputPoint point, GameWindowSize window);
  void MouseMove(qv::InputPoint point, GameWindowSize window);
  void MouseWheel(int32_t notches, qv::InputPoint point, GameWindowSize window);
  void KeyDown(uint32_t engineKey, uint32_t modifiers);
  void KeyUp(uint32_t engineKey, uint32_t modifiers);
  // The window lost or regained the focus: a button pressed meanwhile is not clicked.
  void FocusLost();
  void FocusGained();

  bool IsUp() const { return movie_ != nullptr; }
  // Up and not yet given way to the game.
  bool IsShown() const { return movie_ != nullptr && !started_; }
  qv::CUIMovie* GetMovie() const { return movie_; }
  qv::CUIText* GetScoreField() const { return score_; }
  // "" until a command ran; else "<command> (<argument>)" of the last one.
  const std::string& GetCommandRan() const { return commandRan_; }
  // "Game: UI command ran: <command> (<argument>), score field <w> x <h>", or "... ran: none, ...".
  std::string ReportLine() const;

  // The menu's button by name (letter case ignored), or null.
  static const GameMenuButton* FindButton(std::string_view name);
  // Text for an argument as the report shows it.
  static std::string ArgumentText(const uikit::CValue* args, uint32_t count);

 private:
  static void OnCommand(qv::CUIMovie* movie, const uikit::CValue* args, uint32_t count, uint32_t userValue);
  static const char16_t* Translate(const char* key, uint32_t userValue);
  void ShowMovie();
  // A window point in the movie's screen pixels.
  qv::InputPoint ToScreen(qv::InputPoint point, GameWindowSize window) const;
  void Click();
  void Say(const char* text) const;

  qv::IUIMgr* ui_ = nullptr;  // null while the game has no menu
  IGameMenuFile* file_ = nullptr;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  std::string click_;
  bool failed_ = false;
  bool clicked_ = false;
  uint32_t clickAfterFrames_ = 0;
  uint32_t framesUp_ = 0;
  bool started_ = false;  // the start command ran
  qv::UIMovieDef* def_ = nullptr;
  qv::CUIMovie* movie_ = nullptr;
  qv::CUIText* score_ = nullptr;
  float scoreWidth_ = 0.0f;
  float scoreHeight_ = 0.0f;
  std::string commandRan_;
  std::u16string translated_;  // the text Translate last handed out
};

}  // namespace game
