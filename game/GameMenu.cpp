/*
 * Runs a movie-based front end from the request for its file to its teardown. Start registers two
 * commands and a translation callback; Frame polls until the file is loaded, builds the movie, and
 * from then on makes the scripted click, refreshes the score text and advances the movie. The
 * input methods scale window points to the movie's viewport and forward them until the start
 * command sets started_. The static callbacks carry no object, so they find theirs through
 * g_activeMenu, which Start sets and Stop clears.
 */
#include "game/GameMenu.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/core/string/TextConvert.h"
#include "engine/ui/UIMovie.h"
#include "engine/ui/UIMovieDef.h"
#include "engine/ui/UIText.h"
#include "modules/console/ConsoleRepository.h"

namespace game {

namespace {

constexpr uint32_t kGameColour = 0xffffffffu;
constexpr uint32_t kLeftButton = 0;
constexpr int32_t kScoreMargin = 16;
// The largest side that survives the cast to int32_t in ShowMovie: 2147483647 passes, 2147483648
// counts as unknown.
constexpr uint32_t kMaxViewportSide = static_cast<uint32_t>(INT32_MAX);

// Commands and translation reach the menu through the manager's plain callbacks.
CGameMenu* g_activeMenu = nullptr;

// Shared by the field's creation and every later SetText, so the score keeps one look from its
// first text on.
qv::UITextStyle ScoreStyle() {
  qv::UITextStyle style;
  style.fontName = "Sans";
  style.fontSize = 24;
  style.color = 0xFFFFFF40u;
  return style;
}

// Different lengths fail before any character is compared. The casts to unsigned char are needed
// because tolower is undefined for the negative values a plain char can hold.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

CGameMenu::~CGameMenu() { Stop(); }

void CGameMenu::Say(const char* text) const {
  qv::GetConsoleRepository().Print(kGameColour, 0, "Game: %s\n", text);
}

void CGameMenu::Start(qv::IUIMgr* ui, IGameMenuFile* file, uint32_t width, uint32_t height, std::string click,
                      uint32_t clickAfterFrames) {
  // A second Start gives up the earlier movie and its commands first, so nothing is registered
  // twice. On a menu that never started, each step of Stop finds a null pointer and does nothing.
  Stop();
  // A side past the signed 32-bit range is no viewport the movie can take: such a size counts as
  // unknown, so the movie, its viewport and the click all keep to the stage size.
  const bool fits = width <= kMaxViewportSide && height <= kMaxViewportSide;
  // Both sides are dropped together: 3000000000 x 1080 becomes 0 x 0, not 0 x 1080.
  width_ = fits ? width : 0;
  height_ = fits ? height : 0;
  click_ = std::move(click);
  clicked_ = false;
  clickAfterFrames_ = clickAfterFrames;
  framesUp_ = 0;
  started_ = false;
  failed_ = false;
  commandRan_.clear();
  if (ui == nullptr || file == nullptr) {
    Say("no user-interface manager; the game runs without its menu");
    return;
  }
  if (!ui->Init()) {
    Say("the user-interface manager did not start; the game runs without its menu");
    return;
  }
  // Set only after Init succeeded: a null ui_ makes Frame return at once and tells Stop that there
  // are no callbacks to remove.
  ui_ = ui;
  file_ = file;
  // Must be in place before the callbacks are registered, since they do their work on this object.
  g_activeMenu = this;
  ui_->SetTranslateCallback(&CGameMenu::Translate, 0);
  // OnCommand tells the two commands apart by the last argument, 0 for start and 1 for options.
  ui_->AddCommand(kStartCommand, &CGameMenu::OnCommand, 0);
  ui_->AddCommand(kOptionsCommand, &CGameMenu::OnCommand, 1);
  if (!file_->Request()) {
    Say("the menu movie ui\\menu.gfx could not be asked for");
    // Keeps Frame from polling a file that was never requested. ui_ stays set, so Stop still
    // removes the commands.
    failed_ = true;
  }
}

void CGameMenu::Frame(uint64_t score) {
  if (ui_ == nullptr || failed_) return;
  if (movie_ == nullptr) {
    if (!file_->IsLoaded()) return;
    ShowMovie();
    if (movie_ == nullptr) return;
  }
  // The count is tested before it is raised: with clickAfterFrames_ 0 the click comes in the frame
  // that built the movie, with 2 in the third frame.
  if (!clicked_ && !click_.empty() && framesUp_ >= clickAfterFrames_) {
    Click();
    if (movie_ == nullptr) return;  // a command stopped the menu
  }
  ++framesUp_;
  if (score_ != nullptr) {
    const std::string text = "Score: " + std::to_string(score);
    score_->SetText(text.c_str(), ScoreStyle());
    const uikit::SRectF rect = score_->GetRect();
    // Kept as plain numbers because ReportLine may be called after Stop, which clears score_ but
    // not these.
    scoreWidth_ = rect.Width();
    scoreHeight_ = rect.Height();
  }
  // The step is fixed, whatever time really passed: 120 calls move the movie on by two seconds. It
  // goes on advancing after the start command, since Frame does not test started_.
  movie_->Advance(kFrameSeconds, 0);
}

void CGameMenu::Draw() {
  if (IsShown()) movie_->Draw();
}

// Loads the definition and makes the instance from it. If either fails, movie_ stays null and
// failed_ ends further attempts; a definition without an instance stays in def_ for Stop to
// release.
void CGameMenu::ShowMovie() {
  def_ = ui_->LoadMovie(kMovieName, nullptr);
  if (def_ != nullptr) movie_ = def_->CreateInstance();
  if (movie_ == nullptr) {
    Say("the menu movie ui\\menu.gfx could not be loaded");
    failed_ = true;
    return;
  }
  // One unknown side replaces both, so 1920 x 0 also takes the stage width.
  if (width_ == 0 || height_ == 0) {
    // No screen size known: the movie shows at its own stage size.
    const uikit::IMovie* kit = movie_->GetKitMovie();
    const uikit::SMovieInfo info = kit != nullptr ? kit->Info() : uikit::SMovieInfo{};
    width_ = info.stageWidth;
    height_ = info.stageHeight;
  }
  const int32_t w = static_cast<int32_t>(width_);
  const int32_t h = static_cast<int32_t>(height_);
  // The viewport starts at (0, 0) and has the same size that ToScreen and Click scale to, so their
  // points land on what is drawn.
  movie_->SetViewport(qv::UISize{w, h}, qv::UIRect{0, 0, w, h}, qv::UIRect{0, 0, w, h});
  qv::GetConsoleRepository().Print(kGameColour, 0, "Game: menu up, %d x %d pixels\n", w, h);
  movie_->CreateText(&score_, u"Score: 0", ScoreStyle());
  if (score_ != nullptr) score_->SetPosition(qv::UIPoint{kScoreMargin, kScoreMargin});
}

void CGameMenu::Click() {
  // Set before the lookup, so that a name matching no button is reported once and not in every
  // frame.
  clicked_ = true;
  const GameMenuButton* button = FindButton(click_);
  const uikit::IMovie* kit = movie_->GetKitMovie();
  const uikit::SMovieInfo info = kit != nullptr ? kit->Info() : uikit::SMovieInfo{};
  // The stage size test also guards the two divisions below against zero.
  if (button == nullptr || info.stageWidth == 0 || info.stageHeight == 0) {
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: the menu has no button \"%s\" to click\n",
                                     click_.c_str());
    return;
  }
  const float scaleX = static_cast<float>(width_) / static_cast<float>(info.stageWidth);
  const float scaleY = static_cast<float>(height_) / static_cast<float>(info.stageHeight);
  // With an 800 x 600 stage on a 1600 x 1200 screen, "start" has its centre at (400, 280) in stage
  // units and is clicked at (800, 560).
  const auto x = static_cast<int32_t>((button->left + button->right) * 0.5f * scaleX);
  const auto y = static_cast<int32_t>((button->top + button->bottom) * 0.5f * scaleY);
  qv::GetConsoleRepository().Print(kGameColour, 0, "Game: clicking the menu button \"%s\" at (%d, %d)\n",
                                   button->name, x, y);
  movie_->MouseDown(kLeftButton, x, y);
  movie_->MouseUp(kLeftButton, x, y);
}

qv::InputPoint CGameMenu::ToScreen(qv::InputPoint point, GameWindowSize window) const {
  if (window.width <= 0 || window.height <= 0) return point;
  const auto scale = [](int32_t value, uint32_t screen, int32_t client) {
    // The 64-bit operands keep the product from overflowing and the sign of points left of or
    // above the client area. With a 1920 screen and a 960 client width, 100 becomes 200 and -10
    // becomes -20. The clamp covers a very small client area, where the quotient can leave the
    // 32-bit range.
    const int64_t scaled = int64_t{value} * int64_t{screen} / int64_t{client};
    return static_cast<int32_t>(std::clamp<int64_t>(scaled, INT32_MIN, INT32_MAX));
  };
  return qv::InputPoint{scale(point.x, width_, window.width), scale(point.y, height_, window.height)};
}

void CGameMenu::MouseDown(uint32_t button, qv::InputPoint point, GameWindowSize window) {
  if (!IsShown()) return;
  const qv::InputPoint at = ToScreen(point, window);
  movie_->MouseDown(button, at.x, at.y);
}

void CGameMenu::MouseUp(uint32_t button, qv::InputPoint point, GameWindowSize window) {
  if (!IsShown()) return;
  const qv::InputPoint at = ToScreen(point, window);
  movie_->MouseUp(button, at.x, at.y);
}

void CGameMenu::MouseMove(qv::InputPoint point, GameWindowSize window) {
  if (!IsShown()) return;
  const qv::InputPoint at = ToScreen(point, window);
  movie_->MouseMove(at.x, at.y);
}

void CGameMenu::MouseWheel(int32_t notches, qv::InputPoint point, GameWindowSize window) {
  if (!IsShown()) return;
  const qv::InputPoint at = ToScreen(point, window);
  // The movie takes the position before the notches, the reverse of this method's order. All are
  // integers, so a swap would still compile.
  movie_->MouseWheel(at.x, at.y, notches);
}

// Keys carry no character here: typed text comes separately, and the menu takes none.
void CGameMenu::KeyDown(uint32_t engineKey, uint32_t modifiers) {
  // Only the low eight bits of the modifier word get through: 0x0101 arrives as 0x01.
  if (IsShown()) movie_->KeyDown(engineKey, 0, 0, static_cast<uint8_t>(modifiers));
}

void CGameMenu::KeyUp(uint32_t engineKey, uint32_t modifiers) {
  if (IsShown()) movie_->KeyUp(engineKey, 0, 0, static_cast<uint8_t>(modifiers));
}

void CGameMenu::FocusLost() {
  // Tests movie_ and not IsShown, so focus changes still reach the movie after the start command.
  if (movie_ != nullptr) movie_->KillFocus();
}

void CGameMenu::FocusGained() {
  if (movie_ != nullptr) movie_->SetFocus();
}

// Works from the inside out: the field, the instance, its definition, and then the file they were
// loaded from. Every pointer is cleared, so a second call does nothing. The last command and the
// score size are kept for ReportLine.
void CGameMenu::Stop() {
  if (score_ != nullptr) score_->Release();
  score_ = nullptr;
  if (def_ != nullptr) {
    def_->DestroyInstance(movie_);
    def_->Release();
  }
  def_ = nullptr;
  movie_ = nullptr;
  if (file_ != nullptr) file_->Release();
  file_ = nullptr;
  if (ui_ != nullptr) {
    ui_->RemoveCommand(kStartCommand);
    ui_->RemoveCommand(kOptionsCommand);
    ui_->SetTranslateCallback(nullptr, 0);
  }
  ui_ = nullptr;
  // The comparison lets a menu that never started be destroyed without cutting off the one that is
  // running.
  if (g_activeMenu == this) g_activeMenu = nullptr;
}

// The result points into the constant table, so it stays valid for the whole run and is not to be
// freed.
const GameMenuButton* CGameMenu::FindButton(std::string_view name) {
  for (const GameMenuButton& button : kGameMenuButtons) {
    if (SameName(button.name, name)) return &button;
  }
  return nullptr;
}

// Only the first argument is turned into text; the others are ignored.
std::string CGameMenu::ArgumentText(const uikit::CValue* args, uint32_t count) {
  if (args == nullptr || count == 0) return std::string();
  const uikit::CValue& first = args[0];
  char number[32] = {};
  switch (first.Type()) {
    case uikit::EValueType::String:
    case uikit::EValueType::Object:
      return first.GetString();
    case uikit::EValueType::Number:
      // %g keeps six significant digits, so 1234567 reads 1.23457e+06 and always fits the buffer.
      std::snprintf(number, sizeof(number), "%g", first.GetNumber());
      return number;
    case uikit::EValueType::Bool:
      return first.GetBool() ? "true" : "false";
    case uikit::EValueType::WideString: {
      std::string text;
      // Each UTF-16 unit from 0x80 up becomes one '?', so a character stored as a surrogate pair
      // gives two.
      for (char16_t c : first.GetWideString()) text += c < 0x80 ? static_cast<char>(c) : '?';
      return text;
    }
    default:
      return std::string();
  }
}

void CGameMenu::OnCommand(qv::CUIMovie*, const uikit::CValue* args, uint32_t count, uint32_t userValue) {
  CGameMenu* menu = g_activeMenu;
  if (menu == nullptr) return;
  const char* name = userValue == 0 ? kStartCommand : kOptionsCommand;
  // Replaces the text of the previous command. Options called with the number 1 gives "ShowOptions
  // (1)"; without an argument the brackets stay empty.
  menu->commandRan_ = std::string(name) + " (" + ArgumentText(args, count) + ")";
  // The game is on: the front end gives way from the next frame.
  if (userValue == 0) menu->started_ = true;
  qv::GetConsoleRepository().Print(kGameColour, 0, "Game: menu command %s\n", menu->commandRan_.c_str());
}

// Except for the title, the returned pointer leads into translated_ and holds only until the next
// call. The title needs no running menu; other keys return null without one.
const char16_t* CGameMenu::Translate(const char* key, uint32_t) {
  if (key == nullptr) return nullptr;
  if (std::string_view(key) == "TITLE") return kTitle;
  CGameMenu* menu = g_activeMenu;
  if (menu == nullptr) return nullptr;
  // Keys come as UTF-8; any other key shows as it was written.
  const size_t length = std::strlen(key);
  // Sized to the measured length, without the terminator. The + 1 below counts the slot a string
  // keeps after its last character: a key of 4 units offers room for 5.
  menu->translated_.assign(qv::Utf8ToUtf16Length(key, length), u'\0');
  qv::Utf8ToUtf16(key, length, menu->translated_.data(), menu->translated_.size() + 1);
  return menu->translated_.c_str();
}

std::string CGameMenu::ReportLine() const {
  char line[256] = {};
  // A long command text is cut so that the line holds at most 255 characters and its terminator.
  std::snprintf(line, sizeof(line), "Game: UI command ran: %s, score field %.1f x %.1f",
                commandRan_.empty() ? "none" : commandRan_.c_str(), static_cast<double>(scoreWidth_),
                static_cast<double>(scoreHeight_));
  return line;
}

}  // namespace game
