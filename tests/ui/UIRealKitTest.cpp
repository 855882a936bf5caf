// The manager over the real kit: a movie loaded from a resource, whose button's command tears
// down what called it, and movies that outlive the manager's Term.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "tests/render/renderer/TestRenderer.h"
#include "engine/resource/core/ResourceCore.h"
#include "engine/ui/UIMgr.h"
#include "engine/ui/UIMovie.h"
#include "engine/ui/UIText.h"
#include "kits/ui/UIKit.h"
#include "tests/ui/RecordingUIRenderer.h"
#include "tests/ui/UITestResources.h"
#include "tools/ui/MovieWriter.h"

namespace qv {
namespace {

// Collects what RecordLine receives. The log callback is a plain function with no context
// argument, so the lines live at namespace scope and have to be cleared before each stretch that
// is compared.
std::vector<std::string> g_lines;
void RecordLine(const char* line) { g_lines.emplace_back(line); }

// A 200 x 100 stage with one button over its left half that calls "Go" with one argument.
std::vector<uint8_t> ButtonMovieBytes() {
  // The stage is 200 x 100 and the button covers x 0 to 100. The click at (50, 50) used by the
  // tests therefore lands inside it when the viewport has the stage's size.
  uikit::movie::SMovieDesc m;
  m.header = {200, 100, 10.0f, 4};
  m.rectangles.push_back({0xFF000000u, {0, 0, 200, 100}, 0, 3});
  m.textFields.push_back({"label", {0, 0, 100, 100}, "Go", "DejaVu Sans", 20.0f, 0xFFFFFFFFu, 0, 0});
  uikit::movie::SMovieValue arg;
  arg.number = 7.0;
  // The number 7.0 travels with the button's command, and the first test expects to receive
  // exactly that one argument.
  m.buttons.push_back({"go", {0, 0, 100, 100}, "label", "Go", {arg}});
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(tools::WriteMovie(m, bytes, error)) << error;
  return bytes;
}

// The movie file made loaded through the registered "gfx" handler.
std::unique_ptr<test::LoadedResource> LoadMovieResource(const char* name) {
  // Needs an initialised manager: the type lookup for .gfx names succeeds after Init and fails
  // after Term, as the path callback test checks.
  ResourceTypeRef type;
  EXPECT_TRUE(GetResourceTypeRegistry().FindForName(name, type));
  if (!type) return nullptr;
  const std::vector<uint8_t> bytes = ButtonMovieBytes();
  IStreamIn* stream = CreateMemoryStreamIn(bytes.data(), bytes.size());
  void* data = type->Load(*stream);
  stream->Release();
  // The holder keeps the handle locked with the data attached, so a later LoadMovie of the same
  // name finds a finished load. It has to stay alive while the tests load by that name.
  return std::make_unique<test::LoadedResource>(name, type.Get(), data);
}

class UIRealKitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_lines.clear();
    // Init comes before the resource is made, because the "gfx" handler must be registered by
    // then.
    ASSERT_TRUE(manager.Init());
    resource = LoadMovieResource("ui/button.gfx");
    def = manager.LoadMovie("ui/button.gfx", nullptr);
    ASSERT_NE(def, nullptr);
  }
  void TearDown() override {
    // Also runs when an assertion in SetUp stopped early, so the definition may still be null
    // here.
    if (def != nullptr) def->Release();
  }

  // The viewport matches the stage size, which makes mouse coordinates equal to stage coordinates.
  // The caller gives the movie back through the definition's DestroyInstance.
  CUIMovie* MakeMovie() {
    CUIMovie* movie = def->CreateInstance();
    EXPECT_NE(movie, nullptr);
    if (movie != nullptr) movie->SetViewport({200, 100}, {0, 0, 200, 100}, {0, 0, 200, 100});
    return movie;
  }
  static void Click(CUIMovie* movie) {
    movie->MouseDown(1, 50, 50);
    movie->MouseUp(1, 50, 50);
  }

  // Members go in reverse order: the resource first, then the manager, then the renderer the
  // manager points to. The definition has already been released in TearDown.
  test::TestRenderer renderer;
  CUIMgr manager{uikit::GetKit(), &renderer, RecordLine};
  std::unique_ptr<test::LoadedResource> resource;
  UIMovieDef* def = nullptr;
};

// What the "Go" command does when a movie calls it.
struct GoCommand {
  UIMovieDef* def = nullptr;
  CUIMovie* movie = nullptr;  // destroyed by the command
  std::vector<double> args;
  int calls = 0;
};
GoCommand g_go;

void GoRemovesItselfAndDestroysItsMovie(CUIMovie* movie, const uikit::CValue* args, uint32_t count, uint32_t) {
  // Everything handed in is used before the last line. Once DestroyInstance has run, the movie
  // argument no longer points to a living movie, although its call is still on the stack.
  ++g_go.calls;
  EXPECT_EQ(movie, g_go.movie);
  for (uint32_t i = 0; i < count; ++i) g_go.args.push_back(args[i].GetNumber());
  GetUIMgrInstance()->RemoveCommand("Go");
  g_go.def->DestroyInstance(g_go.movie);
}

TEST_F(UIRealKitTest, ACommandMayRemoveItselfAndDestroyTheMovieThatCalledIt) {
  // The record is global, so it is reset before its movie and definition are filled in.
  g_go = GoCommand{};
  g_go.def = def;
  g_go.movie = MakeMovie();
  ASSERT_NE(g_go.movie, nullptr);
  CUIText* field = nullptr;
  // The test holds its own reference to the field, which lets the field outlive the movie and be
  // checked after the command has run.
  g_go.movie->CreateText(&field, u"kept by the game", UITextStyle{});
  ASSERT_NE(field, nullptr);
  test::RecordingUIRenderer ui;
  g_go.movie->Advance(0.1f, 0);
  g_go.movie->Draw();
  ASSERT_TRUE(manager.AddCommand("Go", GoRemovesItselfAndDestroysItsMovie, 0));

  // The command runs inside this call, so control returns through a movie that is already
  // destroyed. DestroyInstance also nulls the pointer it is given, which is what the check on
  // g_go.movie relies on.
  Click(g_go.movie);
  EXPECT_EQ(g_go.calls, 1);
  EXPECT_EQ(g_go.args, std::vector<double>{7.0});
  EXPECT_EQ(g_go.movie, nullptr);
  EXPECT_EQ(manager.GetCommands().Find("Go"), nullptr);

  // The frames the renderer took (the first text layer's, the movie's, the second text layer's
  // with the game's field) stay whole after their movie went; the game's field is inert.
  ASSERT_EQ(ui.script.frames.size(), 3u);
  // Frame 0 belongs to the first text layer, where the game put no field, so it counts towards the
  // three but its content is not checked.
  for (const size_t drawn : {1u, 2u}) {
    ASSERT_TRUE(ui.script.frames[drawn]) << drawn;
    EXPECT_FALSE(ui.script.frames[drawn]->List().Items().empty()) << drawn;
  }
  EXPECT_TRUE(field->IsDetached());
  field->SetTextW(u"after", UITextStyle{});
  field->Release();

  // Another movie's click now finds no command.
  CUIMovie* other = MakeMovie();
  g_lines.clear();
  Click(other);
  EXPECT_EQ(g_lines, std::vector<std::string>{"[UI - Event]: No callback registered for command 'Go'"});
  def->DestroyInstance(other);
}

const char16_t* TranslateToLongTitle(const char*, uint32_t) { return u"A much longer translated title"; }

// Measuring the six characters of "#TITLE" instead of its translation would give a narrower field.
// The callback answers the same text for any key, so the plain field is a fair reference for the
// size.
TEST_F(UIRealKitTest, ATranslatedFieldIsSizedForTheTextItShows) {
  manager.SetTranslateCallback(TranslateToLongTitle, 0);
  CUIMovie* movie = MakeMovie();
  ASSERT_NE(movie, nullptr);
  UITextStyle style;
  style.fontName = "DejaVu Sans";
  style.fontSize = 20;
  CUIText* keyed = nullptr;
  CUIText* plain = nullptr;
  movie->CreateText(&keyed, u"#TITLE", style);
  movie->CreateText(&plain, u"A much longer translated title", style);
  ASSERT_NE(keyed, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(keyed->GetKitText()->GetText(), u"A much longer translated title");
  EXPECT_FLOAT_EQ(keyed->GetRect().Width(), plain->GetRect().Width());
  EXPECT_FLOAT_EQ(keyed->GetRect().Height(), plain->GetRect().Height());
  keyed->Release();
  plain->Release();
  def->DestroyInstance(movie);
}

// Term stops new loads but the manager object still exists. A click therefore still reaches it and
// logs the missing command, unlike in the test below where the manager itself is destroyed.
TEST_F(UIRealKitTest, MoviesAliveAtTermKeepWorking) {
  CUIMovie* movie = MakeMovie();
  ASSERT_NE(movie, nullptr);
  manager.Term();
  EXPECT_EQ(manager.LoadMovie("ui/button.gfx", nullptr), nullptr);
  // The movie's header carries 10.0, and 0.25 times 10 is 2.5, which agrees with the whole frame 2
  // expected next.
  movie->Advance(0.25f, 4);
  EXPECT_EQ(movie->GetCurrentFrame(), 2u);
  CUIText* field = nullptr;
  movie->CreateText(&field, u"late", UITextStyle{});
  ASSERT_NE(field, nullptr);
  g_lines.clear();
  Click(movie);
  EXPECT_EQ(g_lines, std::vector<std::string>{"[UI - Event]: No callback registered for command 'Go'"});
  def->DestroyInstance(movie);
  EXPECT_TRUE(field->IsDetached());
  field->Release();
}

// What the path callback does to the manager while it is loading a movie.
enum class EPathAction { Term, TermThenInit };
EPathAction g_pathAction = EPathAction::Term;
bool TermFromThePathCallback(const char*, char*, uint32_t, uint32_t) {
  GetUIMgrInstance()->Term();
  // The manager comes back up while the outer LoadMovie is still running, so that load has to end
  // with a usable definition.
  if (g_pathAction == EPathAction::TermThenInit) { EXPECT_TRUE(GetUIMgrInstance()->Init()); }
  return false;  // the name stays as asked
}

TEST_F(UIRealKitTest, AHookThatTermsTheManagerMidLoadTakesEffectOnceTheLoadIsOver) {
  struct Case {
    EPathAction action;
    bool upAfter;  // the load answers a definition and the manager still loads
  };
  for (const Case& c : {Case{EPathAction::Term, false}, Case{EPathAction::TermThenInit, true}}) {
    // On the first pass the manager is already up from SetUp, so Init must also succeed then. On
    // the second pass it restarts what the first pass shut down.
    ASSERT_TRUE(manager.Init());
    g_pathAction = c.action;
    manager.SetPathCallback(TermFromThePathCallback, 0);
    UIMovieDef* loaded = manager.LoadMovie("ui/button.gfx", nullptr);
    EXPECT_EQ(loaded != nullptr, c.upAfter);
    // The callback is removed so that the second load below shows the state the manager was left
    // in, without another Term in the middle.
    manager.SetPathCallback(nullptr, 0);
    if (loaded != nullptr) loaded->Release();
    ResourceTypeRef type;
    EXPECT_EQ(GetResourceTypeRegistry().FindForName("ui/button.gfx", type), c.upAfter);
    UIMovieDef* again = manager.LoadMovie("ui/button.gfx", nullptr);
    EXPECT_EQ(again != nullptr, c.upAfter);
    if (again != nullptr) again->Release();
  }
}

const char16_t* TranslateAnything(const char*, uint32_t) { return u"translated"; }

// Builds its own manager instead of using the fixture, because the manager must be destroyed
// halfway through while the movie and its definition live on.
TEST(UIRealKitLifetime, MoviesOutlivingTheirManagerReachNothing) {
  test::TestRenderer renderer;
  auto manager = std::make_unique<CUIMgr>(uikit::GetKit(), &renderer, RecordLine);
  ASSERT_TRUE(manager->Init());
  manager->SetTranslateCallback(TranslateAnything, 0);
  const auto resource = LoadMovieResource("ui/outlives.gfx");
  UIMovieDef* def = manager->LoadMovie("ui/outlives.gfx", nullptr);
  ASSERT_NE(def, nullptr);
  CUIMovie* movie = def->CreateInstance();
  ASSERT_NE(movie, nullptr);
  movie->SetViewport({200, 100}, {0, 0, 200, 100}, {0, 0, 200, 100});
  manager.reset();
  g_lines.clear();

  // A click calls out to no manager, and new texts are no longer translated.
  movie->MouseDown(1, 50, 50);
  movie->MouseUp(1, 50, 50);
  // With the manager gone there is not even a line about a missing command.
  EXPECT_TRUE(g_lines.empty());
  CUIText* field = nullptr;
  movie->CreateText(&field, u"#KEY", UITextStyle{});
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->GetKitText()->GetText(), u"#KEY");
  movie->Advance(0.1f, 0);
  field->Release();
  def->DestroyInstance(movie);
  def->Release();
}

}  // namespace
}  // namespace qv
