/*
 * Plays the kit's side against a CUIMgr: most checks call the hooks found on a fake kit's loader
 * (external calls, translation, paths, file opening, images) and look at what comes back. The
 * fixture runs Init first, then keeps the fake's loader and one movie to call from. Callbacks
 * write into vectors at namespace scope, which have to be emptied before a test reads them. Movies
 * and textures are found by name among attached resources, so a test attaches them before it opens
 * or loads anything. The lifecycle and image tests build their own manager, because they vary when
 * Init, Term and the renderer's start happen.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "tests/render/renderer/TestRenderer.h"
#include "engine/render/ui/UIRenderer.h"
#include "engine/resource/core/ResourceCore.h"
#include "engine/ui/UIMgr.h"
#include "engine/ui/UIMgrHooks.h"
#include "engine/ui/UIMovie.h"
#include "engine/ui/UIMovieResourceType.h"
#include "tests/ui/FakeUIKit.h"
#include "tests/ui/UITestResources.h"
#include "tests/ui/UITestTextures.h"
#include "kits/ui/render/RenderTextures.h"

namespace qv {
namespace {

using test::BorrowedDataType;
using test::FakeKit;
using test::FakeLoader;
using test::LoadedResource;

// The line sink is handed nothing but the text, with no user value to carry a destination, so the
// record has to live outside the fixture. Each line is copied into a string and does not depend on
// the caller's buffer.
std::vector<std::string> g_lines;
void RecordLine(const char* line) { g_lines.emplace_back(line); }

// Keeps the argument count but not the argument pointer, which a test has no reason to follow once
// the callback has returned.
struct CallRecord {
  CUIMovie* movie = nullptr;
  uint32_t count = 0;
  uint32_t user = 0;
};
std::vector<CallRecord> g_calls;
void RecordCall(CUIMovie* movie, const uikit::CValue*, uint32_t count, uint32_t user) {
  g_calls.push_back({movie, count, user});
}

class UIMgrTest : public ::testing::Test {
 protected:
  // Init comes before the loader is read, and the wrapper is made last. The asserts stop the setup
  // at the first null, so a test body can use loader and caller unchecked.
  void SetUp() override {
    g_lines.clear();
    g_calls.clear();
    ASSERT_TRUE(manager.Init());
    loader = kit.loader;
    ASSERT_NE(loader, nullptr);
    caller = callerDef.CreateInstance();
    ASSERT_NE(caller, nullptr);
  }
  // The instance goes back to its definition while callerDef is still alive, since members are
  // destroyed only after TearDown.
  void TearDown() override { callerDef.DestroyInstance(caller); }

  // Order of declaration matters: the manager is built over kit, so kit must come first and is
  // destroyed after it. callerDef, declared later, goes before both.
  FakeKit kit;
  CUIMgr manager{kit, nullptr, RecordLine};
  FakeLoader* loader = nullptr;
  // A movie with its engine wrapper, to make calls from.
  UIMovieDef callerDef{uikit::TRef<uikit::IMovieDef>(uikit::MakeRef<test::FakeMovieDef>("caller.gfx").Get()),
                       "caller.gfx", nullptr};
  CUIMovie* caller = nullptr;
};

// A movie resource made by the registered "swf" handler from the bytes, attached as loaded.
struct LoadedMovie {
  // Needs a manager whose Init has run, because that is what registers the handlers for "swf" and
  // "gfx"; without it the lookup finds no type and the Load below has nothing to call.
  explicit LoadedMovie(const char* name) {
    ResourceTypeRef type;
    // A fatal assertion cannot be used in a constructor, so a failed lookup is only recorded here.
    EXPECT_TRUE(GetResourceTypeRegistry().FindForName(name, type));
    static const char kBytes[] = "movie bytes";
    // sizeof counts the terminating zero, so the resource holds 12 bytes for the 11 letters. The
    // file opener test relies on that zero when it reads the bytes back as a C string.
    IStreamIn* stream = CreateMemoryStreamIn(kBytes, sizeof kBytes);
    void* data = type->Load(*stream);
    stream->Release();
    resource = std::make_unique<LoadedResource>(name, type.Get(), data);
  }
  std::unique_ptr<LoadedResource> resource;
};

// Registers under one spelling, calls under a second and removes under a third, so registration,
// lookup and removal must all fold case the same way. An empty name or a null callback is refused
// at registration.
TEST_F(UIMgrTest, CommandsAreFoundWhateverTheCaseAndOneHashHoldsOneCommand) {
  ASSERT_TRUE(manager.AddCommand("OpenMenu", RecordCall, 7));
  EXPECT_FALSE(manager.AddCommand("OPENMENU", RecordCall, 8));  // same hash: refused, first kept
  EXPECT_FALSE(manager.AddCommand("", RecordCall, 1));
  EXPECT_FALSE(manager.AddCommand("Other", nullptr, 1));

  uikit::IMovie* movie = caller->GetKitMovie();
  const uikit::CValue args[2] = {uikit::CValue(1), uikit::CValue("x")};
  // The user value 7 shows that the first registration answered: the refused one carried 8 and
  // must not have overwritten it.
  loader->external->Callback(*movie, "openmenu", args, 2);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].user, 7u);
  EXPECT_EQ(g_calls[0].count, 2u);
  EXPECT_EQ(g_calls[0].movie, caller);

  manager.RemoveCommand("OPENMENU");
  // The name is now unknown, so the call ends in a diagnostic that quotes the spelling the movie
  // used, and the call count stays at one.
  loader->external->Callback(*movie, "OpenMenu", nullptr, 0);
  EXPECT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_lines,
            (std::vector<std::string>{"[UI - Event]: No callback registered for command 'OpenMenu'"}));
  loader->external->Callback(*movie, "", nullptr, 0);  // an empty name does nothing at all
  EXPECT_EQ(g_lines.size(), 1u);
}

TEST_F(UIMgrTest, TableStaysSortedByHashAsCommandsComeAndGo) {
  // More than one growth step of records, added in an order unrelated to their hashes.
  std::vector<std::string> names;
  // 37 and 70 share no factor, so the products run through each number from 0 to 69 once, in a
  // scattered order: 0, 37, 4, 41 and so on. No name repeats, which lets each AddCommand be
  // asserted.
  for (int i = 0; i < 70; ++i) names.push_back("Cmd" + std::to_string((i * 37) % 70));
  for (const std::string& name : names) ASSERT_TRUE(manager.AddCommand(name.c_str(), RecordCall, 0));
  // Takes out 0, 3, 6 up to 69, which is 24 of the 70, leaving gaps throughout the table rather
  // than at one end.
  for (int i = 0; i < 70; i += 3) manager.RemoveCommand(("cmd" + std::to_string(i)).c_str());
  const CUICommandTable& table = manager.GetCommands();
  for (int i = 0; i < 70; ++i) {
    const std::string name = "CMD" + std::to_string(i);
    // Checks the removed names as well as the kept ones. A record shifted to the wrong place by an
    // insertion or removal would show up as a kept name that a search by hash cannot find.
    EXPECT_EQ(table.Find(name.c_str()) != nullptr, i % 3 != 0) << name;
  }
}

TEST_F(UIMgrTest, NameSharingAHashNeverRunsNorRemovesTheRegisteredCommand) {
  // Proves the collision before relying on it. If the hash function changed, the rest would
  // otherwise be testing two unrelated names.
  ASSERT_EQ(UICommandHash("ShowBO"), UICommandHash("ShowC0"));
  ASSERT_TRUE(manager.AddCommand("ShowBO", RecordCall, 1));
  // One hash has room for one command, so a different name with the same hash is refused just like
  // a repeated one.
  EXPECT_FALSE(manager.AddCommand("ShowC0", RecordCall, 2));
  uikit::IMovie* movie = caller->GetKitMovie();
  // The hash alone would lead to ShowBO's record; the full name has to be compared too, or the
  // wrong command would run. The movie gets the same diagnostic as for a name nobody registered.
  loader->external->Callback(*movie, "ShowC0", nullptr, 0);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(g_lines, (std::vector<std::string>{"[UI - Event]: No callback registered for command 'ShowC0'"}));
  loader->external->Callback(*movie, "showbo", nullptr, 0);
  EXPECT_EQ(g_calls.size(), 1u);
  // Removal needs the same name comparison: a colliding name must leave the record alone, while
  // another casing of the right name takes it out.
  manager.RemoveCommand("ShowC0");
  EXPECT_NE(manager.GetCommands().Find("ShowBO"), nullptr);
  manager.RemoveCommand("SHOWBO");
  EXPECT_EQ(manager.GetCommands().Count(), 0u);
}

TEST_F(UIMgrTest, CommandsReceiveTheCallingMoviesWrapperAndNeverAGoneOne) {
  ASSERT_TRUE(manager.AddCommand("Start", RecordCall, 0));
  auto def = uikit::MakeRef<test::FakeMovieDef>("menu.gfx");
  UIMovieDef movieDef(uikit::TRef<uikit::IMovieDef>(def.Get()), "menu.gfx", nullptr);
  CUIMovie* movie = movieDef.CreateInstance();
  ASSERT_NE(movie, nullptr);
  // This extra reference keeps the kit movie alive after DestroyInstance below, which makes the
  // late call possible.
  uikit::TRef<uikit::IMovie> kitMovie(movie->GetKitMovie());
  loader->external->Callback(*kitMovie, "Start", nullptr, 0);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].movie, movie);
  // The kit movie is the game's to use: user data it sets there does not change who called.
  int gameData = 0;
  // A new wrapper's address starts out in the kit movie's user data, so finding the caller through
  // that slot would return &gameData here, cast to a movie.
  kitMovie->SetUserData(&gameData);
  loader->external->Callback(*kitMovie, "Start", nullptr, 0);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[1].movie, movie);
  // A kit movie kept alive by a value past its wrapper: its calls reach no command.
  movieDef.DestroyInstance(movie);
  g_lines.clear();
  // The command is still registered, so the refusal comes from the missing wrapper and has its own
  // message. Passing on the old pointer would hand the callback a destroyed object.
  loader->external->Callback(*kitMovie, "Start", nullptr, 0);
  EXPECT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_lines, (std::vector<std::string>{"[UI - Event]: Command 'Start' from a movie that is gone"}));
}

std::string g_lastKey;
// The user value picks the outcome: 1 gives a translation, anything else gives null, which stands
// for having none. The key is recorded in both cases.
const char16_t* TranslateToTitle(const char* key, uint32_t user) {
  g_lastKey = key;
  return user == 1 ? u"Title" : nullptr;
}

// Text counts as a key only when it starts with '#' and has something after it; the callback sees
// the key without the '#'. When nothing is translated the output string must keep its content.
TEST_F(UIMgrTest, OnlyHashKeysAreTranslated) {
  std::u16string out;
  EXPECT_FALSE(loader->translator->Translate(u"#TITLE", out));  // no callback yet
  manager.SetTranslateCallback(TranslateToTitle, 1);
  struct Case {
    std::u16string text;
    bool translated;
    std::string key;
  };
  // The last case fixes the length limit: 200 letters after the '#' reach the callback as 127, cut
  // rather than refused. A lone '#' leaves an empty key and is not translated.
  const Case cases[] = {
      {u"#", false, ""},
      {u"", false, ""},
      {u"TITLE", false, ""},
      {u"#TITLE", true, "TITLE"},
      {u"#" + std::u16string(200, u'K'), true, std::string(127, 'K')},
  };
  for (const Case& c : cases) {
    // Cleared for each case so that a key left by the case before cannot pass for this one's.
    g_lastKey.clear();
    out = u"unchanged";
    EXPECT_EQ(loader->translator->Translate(c.text, out), c.translated) << c.key;
    EXPECT_EQ(out, c.translated ? u"Title" : u"unchanged");
    EXPECT_EQ(g_lastKey, c.key);
  }
  manager.SetTranslateCallback(TranslateToTitle, 2);  // the callback answers nothing
  EXPECT_FALSE(loader->translator->Translate(u"#TITLE", out));
}

// Fills the whole buffer, leaving no zero byte anywhere, and does so even when it then reports
// failure. Both are the awkward answers a callback may give.
bool FillPath(const char* requested, char* buffer, uint32_t size, uint32_t user) {
  EXPECT_EQ(size, kUIPathBufferSize);
  std::memset(buffer, 'p', size);  // no terminator of its own
  return user == 1;
}

TEST_F(UIMgrTest, PathCallbackBufferIsAlwaysTerminated) {
  std::string path = "kept";
  EXPECT_FALSE(loader->paths->BuildPath("a.gfx", path));
  manager.SetPathCallback(FillPath, 1);
  ASSERT_TRUE(loader->paths->BuildPath("a.gfx", path));
  // One character fewer than the buffer holds: the last byte the callback wrote has been replaced
  // by the terminator.
  EXPECT_EQ(path, std::string(kUIPathBufferSize - 1, 'p'));
  // With user 0 the buffer is filled but the answer is false, so the caller's path must stay as it
  // was.
  manager.SetPathCallback(FillPath, 0);
  path = "kept";
  EXPECT_FALSE(loader->paths->BuildPath("a.gfx", path));
  EXPECT_EQ(path, "kept");
}

TEST(UIImageNames, SchemeAndTgaSuffixAreCut) {
  const struct {
    const char* url;
    const char* name;
  } cases[] = {
      {"ui/icon.tex.tga", "ui/icon.tex"},   {"img://ui/icon.tex.tga", "ui/icon.tex"},
      {"img://ui/icon.tex", "ui/icon.tex"}, {"ui/ICON.TEX.TGA", "ui/ICON.TEX"},
      {"ui/icon.tga", "ui/icon"},
  };
  for (const auto& c : cases) EXPECT_EQ(ImageTextureName(c.url), c.name) << c.url;
}

TEST_F(UIMgrTest, FileOpenerServesOnlyLoadedResources) {
  BorrowedDataType texType;
  test::NullDeviceTexture texture(2, 2);
  LoadedMovie movie("ui/menu.gfx");
  LoadedResource tex("ui/icon.tex", &texType, texture.AsResourceData());

  uikit::IFileOpener& files = loader->files;
  struct Case {
    const char* url;
    bool opens;
    uint32_t tag;
    size_t lines;  // diagnostics the open adds
  };
  const Case cases[] = {
      {"ui/menu.gfx", true, 0, 0},
      {"gfx://ui/MENU.GFX", true, 0, 0},
      {"ui/other.swf", false, 0, 2},
      {"ui/icon.tex", true, uikit::kTextureFileTag, 0},
      {"ui/missing.tex", false, 0, 0},
      {"ui/menu.txt", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    g_lines.clear();
    std::unique_ptr<uikit::IFile> file = files.Open(c.url);
    EXPECT_EQ(file != nullptr, c.opens) << c.url;
    EXPECT_EQ(g_lines.size(), c.lines) << c.url;
    if (file == nullptr) continue;
    EXPECT_EQ(file->Tag(), c.tag);
    EXPECT_EQ(file->ModificationTime(), 0);
    if (c.tag == uikit::kTextureFileTag) {
      // The texture object, its pixels on the device.
      EXPECT_EQ(file->Object(), texture.Get());
      EXPECT_TRUE(file->Bytes().empty());
    } else {
      // Reads up to the zero that LoadedMovie stored along with the text; without it this would
      // run past the block.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(file->Bytes().data())), "movie bytes");
    }
  }
  g_lines.clear();
  // Opened again on its own, because the table above checked how many lines a missing movie adds
  // but not their wording.
  files.Open("ui/other.swf");
  EXPECT_EQ(g_lines,
            (std::vector<std::string>{
                "[UI - Critical Error]: File not in memory! The file must be added to a bundle and loaded "
                "before it can be used.\n",
                "[UI - Critical Error]: ui/other.swf\n"}));
  // Unknown names leave no handle behind.
  ResourceHandleRef handle;
  EXPECT_FALSE(FindResourceHandleByName("ui/other.swf", handle));
}

// A stream that fails its read after telling its size; it counts the reads asked of it.
class FailingStream final : public IStreamIn {
 public:
  explicit FailingStream(uint64_t size = 64) : size_(size) {}
  // Deletes itself, so an instance must come from new and must not be touched after the call.
  void Release() override { delete this; }
  // The failure shows in the result here and in HasError, so a loader that tests either one sees
  // it.
  int Read(void*, size_t) override {
    ++reads;
    return 1;
  }
  bool HasError() const override { return true; }
  uint32_t ReadWString16(char16_t*, uint32_t) override { return 0; }
  uint32_t ReadString16(char*, uint32_t) override { return 0; }
  bool CanSeek() const override { return false; }
  int Seek(uint64_t) override { return 1; }
  uint64_t Tell() override { return 0; }
  uint64_t Size() override { return size_; }
  int reads = 0;

 private:
  uint64_t size_;
};

TEST_F(UIMgrTest, MovieResourcesHoldTheWholeFileAndAFailedReadMakesNothing) {
  for (const char* name : {"a.swf", "a.gfx"}) {
    ResourceTypeRef type;
    ASSERT_TRUE(GetResourceTypeRegistry().FindForName(name, type)) << name;
    static const char kBytes[] = "0123456789";
    // Passes 10 rather than sizeof, which is 11, so the stream ends without a terminator and the
    // sizes checked below are those of the digits alone.
    IStreamIn* stream = CreateMemoryStreamIn(kBytes, 10);
    auto* file = static_cast<UIMovieFileResource*>(type->Load(*stream));
    stream->Release();
    ASSERT_NE(file, nullptr);
    // Reports the size of the file's content, not of the block, which is one byte larger.
    EXPECT_EQ(type->GetSize(file), 10u);
    EXPECT_EQ(std::memcmp(file->data, kBytes, 10), 0);
    // Finalize hands back the object it was given, so the one pointer is still the one to destroy.
    EXPECT_EQ(type->Finalize(file, name), file);
    type->Destroy(file);

    auto* failing = new FailingStream();
    EXPECT_EQ(type->Load(*failing), nullptr);  // the sanitizer would report the lost block
    failing->Release();
  }
  // Sizes whose block (one byte more) a 32-bit size cannot describe are refused before reading.
  ResourceTypeRef type;
  ASSERT_TRUE(GetResourceTypeRegistry().FindForName("a.gfx", type));
  // Each size breaks differently when the extra byte is added: 4294967295 + 1 becomes 0 in 32
  // bits, the next value is already 0 once narrowed, and the 64-bit maximum wraps to 0 even in 64
  // bits. Any of them could end in a tiny block for a huge read.
  for (const uint64_t size : {uint64_t{UINT32_MAX}, uint64_t{UINT32_MAX} + 1, uint64_t{UINT64_MAX}}) {
    auto* huge = new FailingStream(size);
    EXPECT_EQ(type->Load(*huge), nullptr) << size;
    EXPECT_EQ(huge->reads, 0) << size;
    huge->Release();
  }
  // Init registers loaders for both suffixes as well as the resource types.
  EXPECT_NE(GetResourceLoaderRegistry().Find("gfx"), nullptr);
  EXPECT_NE(GetResourceLoaderRegistry().Find("swf"), nullptr);
}

TEST_F(UIMgrTest, LoadMovieAppliesTheFontSetupOrClearsIt) {
  LoadedMovie menu("ui/menu.gfx");
  LoadedMovie fonts("ui/fonts.gfx");

  UIFontConfig* config = manager.CreateFontConfig();
  config->AddFontLibrary("ui/fonts.gfx");
  config->AddFontMapping("$Title", "DejaVu Sans", 1, 1.5f);
  UIMovieDef* def = manager.LoadMovie("ui/menu.gfx", config);
  ASSERT_NE(def, nullptr);
  EXPECT_TRUE(def->IsValid());
  EXPECT_STREQ(def->GetName(), "ui/menu.gfx");
  // The order is the point: font movies are created first, the library and map are then set on the
  // loader, and the menu is created last, when its fonts can already be looked up.
  EXPECT_EQ(loader->calls, (std::vector<std::string>{"CreateMovie ui/fonts.gfx", "SetFontLibrary",
                                                     "SetFontMap", "CreateMovie ui/menu.gfx"}));
  ASSERT_TRUE(loader->library);
  EXPECT_EQ(static_cast<test::FakeFontLibrary*>(loader->library.Get())->fontMovies,
            std::vector<std::string>{"ui/fonts.gfx"});
  EXPECT_EQ(static_cast<test::FakeFontMap*>(loader->map.Get())->mappings,
            std::vector<std::string>{"$Title>DejaVu Sans"});
  // Takes the pointer by reference and nulls it, so the variable can be reused below.
  manager.Destroy(def);
  EXPECT_EQ(def, nullptr);

  loader->calls.clear();
  // The loader keeps its fonts from one load to the next, so a null setup must set null
  // explicitly; otherwise this menu would inherit the fonts of the load before.
  def = manager.LoadMovie("ui/menu.gfx", nullptr);
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(loader->calls,
            (std::vector<std::string>{"SetFontLibrary null", "SetFontMap null", "CreateMovie ui/menu.gfx"}));
  EXPECT_FALSE(loader->library);
  EXPECT_FALSE(loader->map);
  def->Release();

  // The setup is still usable after a load and after a failed one: it stays with the caller, who
  // deletes it at the end.
  EXPECT_EQ(manager.LoadMovie("ui/absent.gfx", config), nullptr);  // not a loaded resource
  EXPECT_EQ(manager.LoadMovie(nullptr, nullptr), nullptr);
  config->DeleteObject(config);
}

TEST_F(UIMgrTest, ReleaseValueDropsTheMovieReference) {
  auto movie = uikit::MakeRef<test::FakeMovie>();
  // The value takes its own reference, raising the count from 1 to 2. Releasing it must also make
  // the value undefined, or its destructor would drop the reference a second time.
  uikit::CValue value = uikit::CValue::Object(*movie, "menu.start");
  EXPECT_EQ(movie->RefCount(), 2u);
  manager.ReleaseValue(value);
  EXPECT_EQ(movie->RefCount(), 1u);
  EXPECT_TRUE(value.IsUndefined());
}

TEST(UIMgrLifecycle, TermUnregistersTheTypesAndARefusedTypeFailsInit) {
  FakeKit kit;
  ResourceTypeRef type;
  {
    CUIMgr manager(kit);
    ASSERT_TRUE(manager.Init());
    EXPECT_TRUE(manager.Init());  // a second Init keeps the registrations it made
    EXPECT_EQ(GetUIMgrInstance(), &manager);
    EXPECT_TRUE(GetResourceTypeRegistry().FindForName("a.swf", type));
    EXPECT_TRUE(GetResourceTypeRegistry().FindForName("a.gfx", type));
    // Called while the manager is still in scope, so the checks after it see a terminated manager,
    // and its destructor then runs on one.
    manager.Term();
    EXPECT_FALSE(GetResourceTypeRegistry().FindForName("a.swf", type));
    EXPECT_FALSE(GetResourceTypeRegistry().FindForName("a.gfx", type));
    EXPECT_EQ(manager.GetLoader(), nullptr);
    EXPECT_EQ(manager.LoadMovie("a.gfx", nullptr), nullptr);
  }
  EXPECT_EQ(GetUIMgrInstance(), nullptr);

  // Somebody else owns "gfx": Init fails, and the other owner's type stays.
  BorrowedDataType other;
  other.AddRef();  // the test's own reference outlives the registry's
  ASSERT_TRUE(GetResourceTypeRegistry().Add("gfx", &other, kFinalizeQueueMain));
  {
    CUIMgr manager(kit);
    // "swf" was free and "gfx" was not, so a failing Init must take back whatever it registered
    // and leave alone what it did not.
    EXPECT_FALSE(manager.Init());
    EXPECT_FALSE(GetResourceTypeRegistry().FindForName("a.swf", type));
    ASSERT_TRUE(GetResourceTypeRegistry().FindForName("a.gfx", type));
    EXPECT_EQ(type.Get(), &other);
    // type is declared before other and so outlives it; a reference still held here would be
    // released into a destroyed object.
    type.Reset();
  }
  // The registry outlives this test, so the entry pointing at a local object has to be taken out.
  GetResourceTypeRegistry().Remove("gfx");
}

// image is a bare pointer holding no reference, good for comparing while the image is alive.
struct ImageRecord {
  std::string name;
  uikit::IImage* image = nullptr;
};
std::vector<ImageRecord> g_images;
// Notifications arrive with a null name, from which a std::string must not be built, so a visible
// marker stands in for it.
void RecordImage(const char* name, uikit::IImage* image, uint32_t) {
  g_images.push_back({name != nullptr ? name : "(null)", image});
}

// Covers both orders of arrival: first a renderer service that exists before Init, then renderers
// started and stopped while the manager waits with its hook in place.
TEST(UIMgrImages, ImageCreatorFollowsTheRenderersTextureManager) {
  g_images.clear();
  FakeKit kit;
  test::TestRenderer renderer;
  CUIMgr manager(kit, &renderer, RecordLine);
  BorrowedDataType texType;
  {
    // A user-interface renderer over the device the texture lives on, as a start makes it.
    test::NullDeviceTexture texture(32, 16);
    ASSERT_TRUE(CreateUIRendererService());
    // No fixture empties the vector here, and the check below expects the banner as the only line.
    g_lines.clear();
    ASSERT_TRUE(manager.Init());
    EXPECT_EQ(g_lines, std::vector<std::string>{"[UI]: Quorvane UI kit"});
    ASSERT_TRUE(manager.HasImageCreator());
    ASSERT_NE(kit.loader->images, nullptr);
    manager.SetImageCallback(RecordImage, 0);
    {
      // The nesting sets the order of release: the image goes first, then the deferred releases
      // run, and only then do the resource, the renderer service and the texture go.
      LoadedResource tex("ui/icon.tex", &texType, texture.AsResourceData());
      {
        uikit::TRef<uikit::IImage> image = kit.loader->images->CreateImage("img://ui/icon.tex.tga");
        ASSERT_TRUE(image);
        EXPECT_EQ(image->Width(), 32u);
        EXPECT_EQ(image->Height(), 16u);
        // The renderer's texture manager made the image's texture over the engine texture.
        ASSERT_NE(image->GetTexture(), nullptr);
        EXPECT_EQ(uikit::DeviceTextureOf(image->GetTexture()), texture.Get()->GetDeviceTexture());
        ASSERT_EQ(g_images.size(), 1u);
        EXPECT_EQ(g_images[0].name, "ui/icon.tex");
        EXPECT_EQ(g_images[0].image, image.Get());

        // Notifications 0 and 3 reach the callback with the image; others do not.
        for (uint32_t code : {0u, 1u, 2u, 3u}) image->Notify(code);
        // One record from the creation plus one each for codes 0 and 3 makes three; codes 1 and 2
        // add none.
        ASSERT_EQ(g_images.size(), 3u);
        EXPECT_EQ(g_images[1].name, "(null)");
        EXPECT_EQ(g_images[2].image, image.Get());

        EXPECT_FALSE(kit.loader->images->CreateImage("ui/missing.tex.tga"));
        EXPECT_FALSE(kit.loader->images->CreateImage("ui/icon.png"));
      }
      // The kit texture held the resource; its hold goes on the render thread's idle turn.
      GetUIRenderer()->ProcessDeferredReleases();
    }
    ForgetUIRendererService();  // the texture manager goes with its renderer
    EXPECT_FALSE(manager.HasImageCreator());
    EXPECT_EQ(kit.loader->images, nullptr);
  }

  // Each start's new renderer hands its texture manager to the kept callback; each stop takes it.
  ASSERT_EQ(renderer.SetVideoMode(DeviceSettings{}), 0);
  EXPECT_TRUE(manager.HasImageCreator());
  EXPECT_NE(kit.loader->images, nullptr);
  renderer.ShutdownVideo();
  EXPECT_FALSE(manager.HasImageCreator());
  EXPECT_EQ(kit.loader->images, nullptr);
  ASSERT_EQ(renderer.SetVideoMode(DeviceSettings{}), 0);
  EXPECT_TRUE(manager.HasImageCreator());

  manager.Term();  // the renderer forgets the hook: no call reaches a terminated manager
  renderer.ShutdownVideo();
  renderer.SetVideoMode(DeviceSettings{});
  // The last start would have set a creator if the hook had survived Term.
  EXPECT_FALSE(manager.HasImageCreator());
}

}  // namespace
}  // namespace qv
