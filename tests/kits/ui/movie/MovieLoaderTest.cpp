/*
 * Checks loading and the scripting side of a movie with recording fakes in place of the loader's
 * hooks. CreateMovie sends names through the path builder, opens the file and requests its images;
 * making an instance then translates the texts. The later tests drive an instance by mouse events,
 * built-in functions, variables and arrays, and look for effects in the recorded calls, the log or
 * the fake text objects. The recorders belong to the fixture, so what they hold adds up over
 * instances made in the same test.
 */
#include <gtest/gtest.h>

#include <cstdarg>

#include "tests/kits/ui/movie/MovieTestSupport.h"

namespace uikit::movie {
namespace {

using namespace test;

// A loader over in-memory files with every hook recording; the menu movie is "content/menu.gfx".
class MovieLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files.files["content/menu.gfx"] = Bytes(MenuMovie());
    // Registered under the built path, because the image name goes through the path builder before
    // the image creator sees it.
    images.known.insert("content/logo.tex");
    loader = CreateMovieLoader(files, texts.Factory());
    loader->SetPathBuilder(&paths);
    loader->SetTranslator(&translator);
    loader->SetExternalInterface(&external);
    loader->SetLog(&log);
    loader->SetImageCreator(&images);
  }

  // On failure the message carries the last log line, which tells why the movie was refused, and
  // the result is null.
  TRef<IMovie> LoadMenu() {
    TRef<IMovieDef> def = loader->CreateMovie("menu.gfx");
    EXPECT_TRUE(def) << (log.lines.empty() ? "" : log.lines.back());
    if (!def) return nullptr;
    return def->CreateInstance(SHeapDesc{});
  }

  // Positions are in viewport coordinates. The default button 0 is the one that clicks; button 1
  // is used below to show that others do not.
  static SEvent Mouse(EEventType type, float x, float y, uint32_t button = 0) {
    SEvent e;
    e.type = type;
    e.x = x;
    e.y = y;
    e.button = button;
    return e;
  }

  CMemoryFiles files;
  CPrefixPaths paths;
  CKeyTranslator translator;
  CRecordingExternal external;
  CRecordingLog log;
  CFakeImages images;
  SFakeTextManagers texts;
  // Declared after the hooks, so it is destroyed before the objects it holds pointers to.
  std::unique_ptr<ILoader> loader;
};

TEST_F(MovieLoaderTest, ReadsThroughThePathBuilderAndTheFileOpener) {
  TRef<IMovieDef> def = loader->CreateMovie("menu.gfx");
  ASSERT_TRUE(def);
  // The definition keeps the name it was asked for, not the path built from it.
  EXPECT_EQ(def->Url(), "menu.gfx");
  // The image is not in this list: it goes to the image creator and is not read through the file
  // opener.
  EXPECT_EQ(files.opened, std::vector<std::string>{"content/menu.gfx"});
  // The movie's own file and the image it refers to both went through the path builder.
  EXPECT_EQ(paths.requests, (std::vector<std::string>{"menu.gfx", "logo.tex"}));
  EXPECT_EQ(images.requests, std::vector<std::string>{"content/logo.tex"});
  const SMovieInfo info = def->Info();
  EXPECT_EQ(info.stageWidth, 800u);
  EXPECT_EQ(info.stageHeight, 600u);
  EXPECT_FLOAT_EQ(info.frameRate, 10.0f);
  EXPECT_EQ(info.frameCount, 10u);
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(MovieLoaderTest, WithoutAPathBuilderTheNameIsThePath) {
  // A null path builder removes the one set in SetUp.
  loader->SetPathBuilder(nullptr);
  files.files["menu.gfx"] = files.files["content/menu.gfx"];
  // The logo is now requested as plain "logo.tex", which the image creator does not know. The
  // movie loads all the same, so a missing image is no reason to refuse it.
  EXPECT_TRUE(loader->CreateMovie("menu.gfx"));
  EXPECT_EQ(files.opened.back(), "menu.gfx");
}

TEST_F(MovieLoaderTest, FailuresLogAndAnswerNull) {
  files.files["content/broken.gfx"] = {'Q', 'V', 'M', 'V', 9};
  files.files["content/empty.gfx"] = {};
  // Covers a file that is absent, one cut short and one with no bytes. Each has to add exactly one
  // log line that names the URL.
  for (const char* url : {"missing.gfx", "broken.gfx", "empty.gfx"}) {
    const size_t before = log.lines.size();
    EXPECT_FALSE(loader->CreateMovie(url)) << url;
    ASSERT_EQ(log.lines.size(), before + 1) << url;
    EXPECT_NE(log.lines.back().find(url), std::string::npos) << log.lines.back();
  }
  // The first line belongs to missing.gfx, the first name in the loop.
  EXPECT_NE(log.lines[0].find("cannot open"), std::string::npos) << log.lines[0];
}

TEST_F(MovieLoaderTest, TranslatorSeesEveryTextFieldWhenAnInstanceIsMade) {
  TRef<IMovie> movie = LoadMenu();
  ASSERT_TRUE(movie);
  // The texts arrive in the order of the movie's fields. Plain ones such as "Quit" are offered
  // too, and it is up to the translator to leave them as they are.
  EXPECT_EQ(translator.seen, (std::vector<std::u16string>{u"#TITLE", u"#START", u"Quit", u"0"}));
  CValue title;
  ASSERT_TRUE(movie->GetVariable(&title, "title.text"));
  EXPECT_EQ(title.GetWideString(), u"TITLE!");
  CValue quit;
  ASSERT_TRUE(movie->GetVariable(&quit, "quitLabel.text"));
  EXPECT_EQ(quit.GetWideString(), u"Quit");
  // The text object is given the translated text, so drawing and GetVariable agree. Text objects
  // keep the order of the fields: index 0 is the title and 3 the score.
  EXPECT_EQ(texts.last->texts[0]->GetText(), u"TITLE!");
}

// The start button covers 300 to 500 by 250 to 300. Press and release are at different points
// inside it, so a click needs the same button but not the same spot.
TEST_F(MovieLoaderTest, ButtonClickCallsOutWithItsArguments) {
  TRef<IMovie> movie = LoadMenu();
  ASSERT_TRUE(movie);
  EXPECT_TRUE(movie->HandleEvent(Mouse(EEventType::MouseDown, 310, 260)));
  // The press alone does not call out; the call comes with the release.
  EXPECT_TRUE(external.calls.empty());
  EXPECT_TRUE(movie->HandleEvent(Mouse(EEventType::MouseUp, 490, 290)));
  ASSERT_EQ(external.calls.size(), 1u);
  const auto& call = external.calls[0];
  EXPECT_EQ(call.movie, movie.Get());
  EXPECT_EQ(call.name, "StartGame");
  ASSERT_EQ(call.args.size(), 2u);
  // The arguments come from the movie's button with their types: the string "arena" and the number
  // 2.
  EXPECT_EQ(call.args[0].GetString(), "arena");
  EXPECT_EQ(call.args[1].GetNumber(), 2.0);
}

// The second point of the first case, (310, 360), lies on the quit button. In the last case the
// positions are those of a good click and just the button's visibility differs.
TEST_F(MovieLoaderTest, OnlyAPressAndReleaseOnTheSameVisibleButtonClicks) {
  struct SCase {
    const char* what;
    SEvent down, up;
    bool hide;
  };
  const SCase cases[] = {
      {"released on another button", Mouse(EEventType::MouseDown, 310, 260), Mouse(EEventType::MouseUp, 310, 360), false},
      {"pressed outside", Mouse(EEventType::MouseDown, 10, 10), Mouse(EEventType::MouseUp, 310, 260), false},
      {"right button", Mouse(EEventType::MouseDown, 310, 260, 1), Mouse(EEventType::MouseUp, 310, 260, 1), false},
      {"hidden button", Mouse(EEventType::MouseDown, 310, 260), Mouse(EEventType::MouseUp, 310, 260), true},
  };
  for (const SCase& c : cases) {
    // A new instance for each case, so a press left over from one cannot pair with a release in
    // the next.
    TRef<IMovie> movie = LoadMenu();
    if (c.hide) { ASSERT_TRUE(movie->SetVariable("start.visible", CValue(false), ESetVarType::Normal)); }
    movie->HandleEvent(c.down);
    movie->HandleEvent(c.up);
    EXPECT_TRUE(external.calls.empty()) << c.what;
  }
}

TEST_F(MovieLoaderTest, MousePositionsFollowTheViewportScale) {
  TRef<IMovie> movie = LoadMenu();
  SViewport viewport;
  viewport.width = 400;
  viewport.height = 300;
  movie->SetViewport(viewport);
  // (310, 260) on the stage is (155, 130) in a half-size viewport.
  movie->HandleEvent(Mouse(EEventType::MouseDown, 155, 130));
  // Taken as stage coordinates, (155, 130) would miss both buttons, so a call proves that the
  // position was scaled back.
  movie->HandleEvent(Mouse(EEventType::MouseUp, 155, 130));
  ASSERT_EQ(external.calls.size(), 1u);
  EXPECT_EQ(external.calls[0].name, "StartGame");
}

TEST_F(MovieLoaderTest, InvokeRunsTheBuiltInFunctions) {
  TRef<IMovie> movie = LoadMenu();
  CValue result;
  const CValue quit[] = {CValue("quit")};
  // Clicks by button name with no mouse event, and ends in the same external call as a mouse
  // click.
  EXPECT_TRUE(movie->Invoke("click", &result, quit, 1));
  ASSERT_EQ(external.calls.size(), 1u);
  EXPECT_EQ(external.calls[0].name, "Quit");

  const CValue frame[] = {CValue(7)};
  EXPECT_TRUE(movie->Invoke("gotoFrame", nullptr, frame, 1));
  EXPECT_EQ(movie->GetCurrentFrame(), 7u);
  EXPECT_TRUE(movie->Invoke("getFrame", &result, nullptr, 0));
  // The result is written through the pointer; functions called for their effect alone take a null
  // one.
  EXPECT_EQ(result.GetNumber(), 7.0);

  const CValue setText[] = {CValue("score"), CValue(1250)};
  EXPECT_TRUE(movie->Invoke("setText", nullptr, setText, 2));
  CValue score;
  ASSERT_TRUE(movie->GetVariable(&score, "score.text"));
  // A number given as a text is turned into its decimal form without a fraction: 1250 becomes
  // "1250".
  EXPECT_EQ(score.GetWideString(), u"1250");

  const CValue hide[] = {CValue("title"), CValue(false)};
  EXPECT_TRUE(movie->Invoke("setVisible", nullptr, hide, 2));
  CValue visible;
  ASSERT_TRUE(movie->GetVariable(&visible, "title.visible"));
  EXPECT_FALSE(visible.GetBool());
  // Hiding a field reaches its text object as well as the variable.
  EXPECT_FALSE(texts.last->texts[0]->IsVisible());

  struct SBadCall {
    const char* method;
    std::vector<CValue> args;
  };
  // An unknown function, unknown targets, a missing argument, an argument of the wrong type and a
  // rectangle index past the end. Each is refused by returning false.
  const SBadCall bad[] = {
      {"noSuchFunction", {}},      {"click", {CValue("nobody")}}, {"click", {}},
      {"gotoFrame", {CValue("x")}}, {"setText", {CValue("nobody"), CValue("x")}},
      {"setVisible", {CValue("rect99"), CValue(true)}},
  };
  for (const SBadCall& c : bad)
    EXPECT_FALSE(movie->Invoke(c.method, nullptr, c.args.data(), static_cast<uint32_t>(c.args.size()))) << c.method;
  // Still the one call from the click on quit: the refused clicks called nothing.
  EXPECT_EQ(external.calls.size(), 1u);
}

// InvokeFormat takes a va_list, so this wrapper builds one from ordinary arguments. Nothing checks
// them against the format: their number and types have to match its conversions, with %ls reading
// a char16_t string here.
bool InvokeWithFormat(IMovie& movie, const char* method, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const bool ok = movie.InvokeFormat(method, nullptr, format, args);
  va_end(args);
  return ok;
}

TEST_F(MovieLoaderTest, InvokeFormatTakesEachKindOfArgument) {
  TRef<IMovie> movie = LoadMenu();
  // Text between conversions, such as the space, separates them and is not passed on.
  EXPECT_TRUE(InvokeWithFormat(*movie, "setText", "%s %d", "score", 42));
  CValue score;
  movie->GetVariable(&score, "score.text");
  EXPECT_EQ(score.GetWideString(), u"42");
  EXPECT_TRUE(InvokeWithFormat(*movie, "setText", "%ls %f", u"score", 2.5));
  movie->GetVariable(&score, "score.text");
  // 2.5 is written without trailing zeros, unlike printf's "%f".
  EXPECT_EQ(score.GetWideString(), u"2.5");
  // %b takes an int, where 0 is false. Conversions may follow each other with no separator.
  EXPECT_TRUE(InvokeWithFormat(*movie, "setVisible", "%s%b", "quit", 0));
  CValue visible;
  movie->GetVariable(&visible, "quit.visible");
  EXPECT_FALSE(visible.GetBool());
}

TEST_F(MovieLoaderTest, InvokeFormatSkipsWhatItDoesNotKnowAndTakesNullTexts) {
  TRef<IMovie> movie = LoadMenu();
  // None of these take an argument, so getFrame (no arguments) still answers.
  for (const char* format : {"", "%", "%%", "%x%q", "%l", "%lx", "text without conversions"})
    EXPECT_TRUE(InvokeWithFormat(*movie, "getFrame", format)) << format;
  // A null format counts as one with no arguments.
  EXPECT_TRUE(InvokeWithFormat(*movie, "getFrame", nullptr));
  // Null texts are empty ones.
  EXPECT_TRUE(InvokeWithFormat(*movie, "setText", "%s%ls", "score", static_cast<const char16_t*>(nullptr)));
  CValue score;
  movie->GetVariable(&score, "score.text");
  EXPECT_EQ(score.GetWideString(), u"");
  // The null first text becomes an empty target name, which matches no field, so the call fails
  // instead of reading through the pointer.
  EXPECT_FALSE(InvokeWithFormat(*movie, "setText", "%s%s", static_cast<const char*>(nullptr), "x"));
}

TEST_F(MovieLoaderTest, VariablesRoundTrip) {
  TRef<IMovie> movie = LoadMenu();
  CValue value;
  ASSERT_TRUE(movie->GetVariable(&value, "lives"));
  // The starting values come from the movie: lives is 3, player is Ada and sound is true.
  EXPECT_EQ(value.GetNumber(), 3.0);
  ASSERT_TRUE(movie->GetVariable(&value, "player"));
  EXPECT_EQ(value.GetString(), "Ada");
  ASSERT_TRUE(movie->GetVariable(&value, "sound"));
  EXPECT_TRUE(value.GetBool());

  EXPECT_TRUE(movie->SetVariable("lives", CValue(2), ESetVarType::Normal));
  // This name is not in the movie. Setting it creates the variable, and the dot is simply part of
  // its path.
  EXPECT_TRUE(movie->SetVariable("menu.state", CValue("open"), ESetVarType::Sticky));
  EXPECT_TRUE(movie->SetVariable("score.text", CValue(std::u16string_view(u"99")), ESetVarType::Normal));
  ASSERT_TRUE(movie->GetVariable(&value, "lives"));
  EXPECT_EQ(value.GetNumber(), 2.0);
  ASSERT_TRUE(movie->GetVariable(&value, "menu.state"));
  EXPECT_EQ(value.GetString(), "open");
  ASSERT_TRUE(movie->GetVariable(&value, "score.text"));
  EXPECT_EQ(value.GetWideString(), u"99");
  // Setting the variable also updates the text object at index 3, the score.
  EXPECT_EQ(texts.last->texts[3]->GetText(), u"99");

  EXPECT_FALSE(movie->GetVariable(&value, "nothing"));
  // A null value is refused for a text field rather than taken as an empty text.
  EXPECT_FALSE(movie->SetVariable("score.text", CValue::MakeNull(), ESetVarType::Normal));
  // Covers plain variables, one created by setting it, and fields and buttons both by bare name
  // and with a property.
  for (const char* path : {"lives", "menu.state", "score", "score.text", "title.visible", "start", "start.visible"})
    EXPECT_TRUE(movie->IsAvailable(path)) << path;
  // An unknown property of a known field fails just as an unknown name does.
  for (const char* path : {"nothing", "score.colour", "nothing.text"}) EXPECT_FALSE(movie->IsAvailable(path)) << path;

  // Instances do not share variables.
  TRef<IMovie> other = LoadMenu();
  ASSERT_TRUE(other->GetVariable(&value, "lives"));
  // The first instance has set its own copy to 2; a new one starts from the movie's 3.
  EXPECT_EQ(value.GetNumber(), 3.0);
}

TEST_F(MovieLoaderTest, ArraysGrowAndAreBounded) {
  TRef<IMovie> movie = LoadMenu();
  const CValue values[] = {CValue(1), CValue("two"), CValue(true)};
  EXPECT_TRUE(movie->SetVariableArray("items", 2, values, 3, ESetVarType::Normal));
  // Writing three values from index 2 makes the array 2 + 3 = 5 long.
  EXPECT_EQ(movie->GetVariableArraySize("items"), 5u);
  CValue back[3];
  ASSERT_TRUE(movie->GetVariableArray("items", 2, back, 3));
  EXPECT_EQ(back[0].GetNumber(), 1.0);
  EXPECT_EQ(back[1].GetString(), "two");
  EXPECT_TRUE(back[2].GetBool());
  ASSERT_TRUE(movie->GetVariableArray("items", 0, back, 1));
  // The elements skipped by the write exist but are undefined.
  EXPECT_TRUE(back[0].IsUndefined());

  // Elements 4 and 5 are asked for and the last index is 4. A range that runs past the end is
  // refused as a whole.
  EXPECT_FALSE(movie->GetVariableArray("items", 4, back, 2));
  EXPECT_FALSE(movie->GetVariableArray("nothing", 0, back, 1));
  EXPECT_TRUE(movie->SetVariableArraySize("items", 1, ESetVarType::Normal));
  EXPECT_EQ(movie->GetVariableArraySize("items"), 1u);
  // The end index would still fit in 32 bits, so it is the size limit that has to stop this,
  // before memory for billions of elements is requested.
  EXPECT_FALSE(movie->SetVariableArray("items", 0xFFFFFFF0u, values, 3, ESetVarType::Normal));
  EXPECT_FALSE(movie->SetVariableArraySize("items", CMovie::kMaxArraySize + 1, ESetVarType::Normal));
  // A refused call leaves the array as it was.
  EXPECT_EQ(movie->GetVariableArraySize("items"), 1u);
}

// An object value holds a reference to its movie. Stored as such, a movie's own variable would
// keep that movie alive, and two movies could keep each other alive. The reference counts show
// that stored objects take no share in ownership.
TEST_F(MovieLoaderTest, ObjectsKeptInVariablesNeverKeepAMovieAlive) {
  TRef<IMovie> movie = LoadMenu();
  TRef<IMovie> other = LoadMenu();
  ASSERT_EQ(movie->RefCount(), 1u);
  {
    // Lives in its own block because it holds a reference itself, which would otherwise show up in
    // the counts below.
    const CValue self = CValue::Object(*movie, "start");
    ASSERT_TRUE(movie->SetVariable("focus", self, ESetVarType::Normal));
    ASSERT_TRUE(movie->SetVariableArray("history", 1, &self, 1, ESetVarType::Normal));
  }
  // Two movies holding each other's objects: neither holds the other.
  ASSERT_TRUE(other->SetVariable("peer", CValue::Object(*movie, "quit"), ESetVarType::Normal));
  ASSERT_TRUE(movie->SetVariable("peer", CValue::Object(*other, "start"), ESetVarType::Normal));
  EXPECT_EQ(movie->RefCount(), 1u);
  EXPECT_EQ(other->RefCount(), 1u);

  // Read back they are whole objects again, holding their movie while they live.
  CValue focus;
  ASSERT_TRUE(movie->GetVariable(&focus, "focus"));
  EXPECT_EQ(focus.Type(), EValueType::Object);
  EXPECT_EQ(focus.GetMovie(), movie.Get());
  // The object's path within its movie is read with GetString.
  EXPECT_EQ(focus.GetString(), "start");
  CValue history[2];
  ASSERT_TRUE(movie->GetVariableArray("history", 0, history, 2));
  EXPECT_TRUE(history[0].IsUndefined());
  EXPECT_EQ(history[1].Type(), EValueType::Object);
  EXPECT_EQ(history[1].GetMovie(), movie.Get());
  // One reference from the test's own pointer, one from focus and one from history[1].
  EXPECT_EQ(movie->RefCount(), 3u);
  // Both are let go here so that the last count can be 1 again.
  focus.Release();
  history[1].Release();

  // Once the other movie is gone, its object reads back undefined.
  other = nullptr;
  CValue peer;
  // Reading still succeeds, because the variable exists; it is its value that has become
  // undefined.
  ASSERT_TRUE(movie->GetVariable(&peer, "peer"));
  EXPECT_TRUE(peer.IsUndefined());
  EXPECT_EQ(movie->RefCount(), 1u);
  // Replaced by a plain value, the variable is what it was set to.
  ASSERT_TRUE(movie->SetVariable("focus", CValue("start"), ESetVarType::Normal));
  ASSERT_TRUE(movie->GetVariable(&focus, "focus"));
  EXPECT_EQ(focus.Type(), EValueType::String);
}

// The pointer is null until set and comes back unchanged; the test never has the movie look at
// what it points to.
TEST_F(MovieLoaderTest, UserDataIsKept) {
  TRef<IMovie> movie = LoadMenu();
  EXPECT_EQ(movie->GetUserData(), nullptr);
  int marker = 0;
  movie->SetUserData(&marker);
  EXPECT_EQ(movie->GetUserData(), &marker);
}

}  // namespace
}  // namespace uikit::movie
