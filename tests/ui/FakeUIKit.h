// A recording stand-in for the UI kit: every object keeps what the engine gave it, so tests can
// read the calls back. Text extents are 10 pixels per character and 20 per line.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kits/ui/UIKit.h"

namespace qv::test {

// Lets a test follow the engine from the kit down to single texts. FakeKit makes a FakeLoader,
// whose CreateMovie makes a FakeMovieDef, which in turn makes the FakeMovie and FakeTextManager
// objects, and the manager hands out FakeText. Makers remember what they made, so a test can reach
// the very object the engine holds; where that is a raw pointer, it may be followed only while the
// engine keeps the object alive. Calls are kept as short strings or public fields, and several
// answers are fixed values that do not depend on earlier calls.
class FakeMovie final : public uikit::IMovie {
 public:
  uikit::SMovieInfo Info() const override { return {}; }
  void SetUserData(void* userData) override { userData_ = userData; }
  void* GetUserData() const override { return userData_; }
  // The seconds are logged with six decimals, so Advance(0.5f, 1, true) is noted as "Advance
  // 0.500000 1 capture". With capture set, the frame is replaced just as by a call of Capture.
  float Advance(float seconds, uint32_t catchUp, bool capture) override {
    calls.push_back("Advance " + std::to_string(seconds) + " " + std::to_string(catchUp) +
                    (capture ? " capture" : ""));
    if (capture) Capture();
    return 0.0f;
  }
  // Each capture replaces the frame with a new one whose draw list is empty.
  void Capture() override { frame_ = uikit::MakeRef<uikit::CDrawFrame>(uikit::CDrawList{}); }
  uikit::TRef<uikit::CDrawFrame> CapturedFrame() const override { return frame_; }
  // Answers false for every event, after keeping a copy in the order of arrival.
  bool HandleEvent(const uikit::SEvent& event) override {
    events.push_back(event);
    return false;
  }
  void SetViewport(const uikit::SViewport& viewport) override { viewport_ = viewport; }
  uikit::SViewport GetViewport() const override { return viewport_; }
  bool SetVariable(std::string_view path, const uikit::CValue& value, uikit::ESetVarType type) override {
    // Only the sticky type leaves a mark in the log; the other types are noted alike. The value is
    // not logged but can be read from variables, where a later call for the same path replaces it.
    calls.push_back("SetVariable " + std::string(path) +
                    (type == uikit::ESetVarType::Sticky ? " sticky" : ""));
    variables[std::string(path)] = value;
    return true;
  }
  // Answers false for a path that was never set, and also for a null value pointer even if the
  // path is there. On false nothing is written.
  bool GetVariable(uikit::CValue* value, std::string_view path) const override {
    const auto found = variables.find(std::string(path));
    if (found == variables.end() || value == nullptr) return false;
    *value = found->second;
    return true;
  }
  // The array setters accept everything and record nothing, so a test cannot read the elements
  // back from here.
  bool SetVariableArray(std::string_view, uint32_t, const uikit::CValue*, uint32_t,
                        uikit::ESetVarType) override {
    return true;
  }
  bool SetVariableArraySize(std::string_view, uint32_t, uikit::ESetVarType) override { return true; }
  // The size is 7 whatever was set before, a value a test can recognise on the engine's side.
  uint32_t GetVariableArraySize(std::string_view) const override { return 7; }
  // Reports success without writing to the output, so the caller's elements keep the values they
  // had.
  bool GetVariableArray(std::string_view, uint32_t, uikit::CValue*, uint32_t) const override { return true; }
  bool IsAvailable(std::string_view path) const override { return variables.count(std::string(path)) != 0; }
  // Only the method named "known" succeeds, which lets a test take both paths. The arguments are
  // logged by count alone, and the result pointer is left untouched.
  bool Invoke(std::string_view method, uikit::CValue*, const uikit::CValue*, uint32_t count) override {
    calls.push_back("Invoke " + std::string(method) + " " + std::to_string(count));
    return method == "known";
  }
  // Reads exactly one int from the arguments, so a call must pass an int first; none at all or
  // another type is undefined behaviour. The format is logged unexpanded: "%d" with 5 ends the
  // entry with "%d 5".
  bool InvokeFormat(std::string_view method, uikit::CValue*, const char* format, va_list args) override {
    calls.push_back("InvokeFormat " + std::string(method) + " " + format + " " +
                    std::to_string(va_arg(args, int)));
    return true;
  }
  void SetBackgroundColor(uint32_t color) override {
    calls.push_back("SetBackgroundColor " + std::to_string(color));
  }
  void SetBackgroundAlpha(float) override {}
  // Stays at 3 even after GotoFrame, which only logs its target.
  uint32_t GetCurrentFrame() const override { return 3; }
  void GotoFrame(uint32_t frame) override { calls.push_back("GotoFrame " + std::to_string(frame)); }
  void SetPaused(bool) override {}

  std::vector<std::string> calls;
  std::vector<uikit::SEvent> events;
  std::map<std::string, uikit::CValue> variables;

 private:
  void* userData_ = nullptr;
  uikit::SViewport viewport_;
  uikit::TRef<uikit::CDrawFrame> frame_;
};

// Holds the state of one text field and gives back what was last set. Plain text and markup share
// one string, and the markup flag tells which of the two setters ran last.
class FakeText final : public uikit::IText {
 public:
  void SetText(std::u16string_view text) override {
    text_ = text;
    markup = false;
  }
  void SetMarkup(std::u16string_view markup_text) override {
    text_ = markup_text;
    markup = true;
  }
  const std::u16string& GetText() const override { return text_; }
  void SetTextFormat(const uikit::STextFormat& format) override { format_ = format; }
  uikit::STextFormat GetTextFormat() const override { return format_; }
  void SetParagraphFormat(const uikit::SParagraphFormat& format) override { paragraph = format; }
  void SetMultiline(bool value) override { multiline = value; }
  void SetWordWrap(bool value) override { wordWrap = value; }
  void SetRect(const uikit::SRectF& rect) override { rect_ = rect; }
  uikit::SRectF GetRect() const override { return rect_; }
  void SetVisible(bool visible) override { visible_ = visible; }
  bool IsVisible() const override { return visible_; }
  void SetFilters(std::span<const uikit::STextFilter> filters) override {
    // A span does not own its elements, so they are copied here to outlast the caller's array.
    filters_.assign(filters.begin(), filters.end());
  }
  // The view points into filters_ and becomes stale with the next SetFilters.
  std::span<const uikit::STextFilter> GetFilters() const override { return filters_; }

  uikit::SParagraphFormat paragraph;
  bool multiline = false;
  bool wordWrap = false;
  bool markup = false;

 private:
  std::u16string text_;
  uikit::STextFormat format_;
  uikit::SRectF rect_;
  bool visible_ = true;
  std::vector<uikit::STextFilter> filters_;
};

// Makes texts and answers measurements with simple arithmetic, so expected layouts can be worked
// out by hand without any font.
class FakeTextManager final : public uikit::ITextManager {
 public:
  uikit::TRef<uikit::IText> CreateText() override {
    auto text = uikit::MakeRef<FakeText>();
    // The caller's reference is what keeps the text alive. The entry stays in the list after the
    // text is gone and must not be followed then.
    texts.push_back(text.Get());
    return text;
  }
  void SetViewport(const uikit::SViewport& viewport) override { viewports.push_back(viewport); }
  void BeginFrame() override { ++frames; }
  // Four characters measure 40 by 20. The wrap width and the markup flag have no effect: long text
  // stays on one line, and markup tags count as characters.
  bool GetTextExtent(std::u16string_view text, const uikit::STextFormat& format, float wrapWidth, bool markup,
                     float& width, float& height) override {
    ++measures;
    // The font size does not change the extents, but it is kept so a test can see which size the
    // engine measured with.
    lastMeasuredSize = format.fontSize;
    width = 10.0f * static_cast<float>(text.size());
    height = 20.0f;
    return true;
  }
  void Capture() override { frame_ = uikit::MakeRef<uikit::CDrawFrame>(uikit::CDrawList{}); }
  uikit::TRef<uikit::CDrawFrame> CapturedFrame() const override { return frame_; }

  std::vector<FakeText*> texts;  // not owned
  std::vector<uikit::SViewport> viewports;
  int frames = 0;
  int measures = 0;
  float lastMeasuredSize = 0.0f;

 private:
  uikit::TRef<uikit::CDrawFrame> frame_;
};

// Stands for a loaded movie file and makes the movies and text managers that belong to it. The
// heap description is ignored.
class FakeMovieDef final : public uikit::IMovieDef {
 public:
  explicit FakeMovieDef(std::string url) : url_(std::move(url)) {}
  uikit::SMovieInfo Info() const override { return {}; }
  const std::string& Url() const override { return url_; }
  uikit::TRef<uikit::IMovie> CreateInstance(const uikit::SHeapDesc&) override {
    auto movie = uikit::MakeRef<FakeMovie>();
    // Each new instance replaces this pointer, so only the latest movie can be reached through it.
    lastMovie = movie.Get();
    return movie;
  }
  uikit::TRef<uikit::ITextManager> CreateTextManager() override {
    auto manager = uikit::MakeRef<FakeTextManager>();
    // The list shares ownership, so unlike lastMovie a manager stays readable after the engine has
    // let go of it.
    textManagers.push_back(manager);
    return manager;
  }

  FakeMovie* lastMovie = nullptr;
  std::vector<uikit::TRef<FakeTextManager>> textManagers;  // kept so tests can read them

 private:
  std::string url_;
};

// Finds no font for any name. The list fontMovies is filled by FakeKit::AddFontsFrom, not by the
// library itself.
class FakeFontLibrary final : public uikit::IFontLibrary {
 public:
  uikit::TRef<uikit::IFont> FindFont(std::string_view, uint32_t) override { return nullptr; }
  std::vector<std::string> fontMovies;
};

class FakeFontMap final : public uikit::IFontMap {
 public:
  bool AddMapping(std::string_view original, std::string_view mapped, uint32_t flags, float scale) override {
    // Noted as "original>mapped"; the flags and the scale are dropped.
    mappings.push_back(std::string(original) + ">" + std::string(mapped));
    return true;
  }
  // Answers false even for a name that was just mapped, and leaves the output as it was.
  bool Find(std::string_view, SMapping&) const override { return false; }
  std::vector<std::string> mappings;
};

// An image of fixed size that keeps the texture it is given and passes notifications on to its
// observer.
class FakeImage final : public uikit::IImage {
 public:
  FakeImage(uint32_t width, uint32_t height) : width_(width), height_(height) {}
  uint32_t Width() const override { return width_; }
  uint32_t Height() const override { return height_; }
  void SetTexture(uikit::TRef<uikit::ITexture> texture) override { texture_ = std::move(texture); }
  uikit::ITexture* GetTexture() const override { return texture_.Get(); }
  // The observer is not owned, so it has to be cleared with null before it is destroyed if Notify
  // can still be called.
  void SetObserver(uikit::IImageObserver* observer) override { observer_ = observer; }
  void Notify(uint32_t code) override {
    if (observer_ != nullptr) observer_->OnImageNotify(*this, code);
  }

 private:
  uint32_t width_, height_;
  uikit::TRef<uikit::ITexture> texture_;
  uikit::IImageObserver* observer_ = nullptr;
};

// The loader opens each movie through the engine's file opener (a movie loads only when it
// opens) and records the hooks it was given.
class FakeLoader final : public uikit::ILoader {
 public:
  // In files(files) the outer name is the member and the inner one the parameter. Only a reference
  // is kept, so the opener must outlive the loader.
  explicit FakeLoader(uikit::IFileOpener& files) : files(files) {}
  void SetPathBuilder(uikit::IPathBuilder* value) override { paths = value; }
  void SetTranslator(uikit::ITranslator* value) override { translator = value; }
  void SetExternalInterface(uikit::IExternalInterface* value) override { external = value; }
  void SetLog(uikit::ILog* value) override { log = value; }
  void SetImageCreator(uikit::IImageCreator* value) override { images = value; }
  void SetFontProvider(uikit::TRef<uikit::IFontProvider> value) override { provider = std::move(value); }
  void SetFontLibrary(uikit::TRef<uikit::IFontLibrary> value) override {
    library = std::move(value);
    // Tests the member because the parameter has just been moved from. Null gets an entry of its
    // own, so a test can see when the engine takes the library away again.
    calls.push_back(library ? "SetFontLibrary" : "SetFontLibrary null");
  }
  void SetFontMap(uikit::TRef<uikit::IFontMap> value) override {
    map = std::move(value);
    calls.push_back(map ? "SetFontMap" : "SetFontMap null");
  }
  uikit::TRef<uikit::IMovieDef> CreateMovie(std::string_view url) override {
    // Logged before the file is opened, so a movie that fails to load appears in the list too.
    calls.push_back("CreateMovie " + std::string(url));
    // What the opener returns is only compared with null and its content is never read. On failure
    // lastDef keeps pointing at the movie before.
    if (files.Open(url) == nullptr) return nullptr;
    auto def = uikit::MakeRef<FakeMovieDef>(std::string(url));
    lastDef = def.Get();
    return def;
  }

  uikit::IFileOpener& files;
  uikit::IPathBuilder* paths = nullptr;
  uikit::ITranslator* translator = nullptr;
  uikit::IExternalInterface* external = nullptr;
  uikit::ILog* log = nullptr;
  uikit::IImageCreator* images = nullptr;
  uikit::TRef<uikit::IFontProvider> provider;
  uikit::TRef<uikit::IFontLibrary> library;
  uikit::TRef<uikit::IFontMap> map;
  FakeMovieDef* lastDef = nullptr;
  std::vector<std::string> calls;
};

// The root of the fakes: a test passes this kit to the engine and reaches everything else through
// loader.
class FakeKit final : public uikit::IKit {
 public:
  std::unique_ptr<uikit::ILoader> CreateLoader(uikit::IFileOpener& files) override {
    auto made = std::make_unique<FakeLoader>(files);
    // The pointer is taken before ownership moves to the caller; another call replaces it.
    loader = made.get();
    return made;
  }
  // No system font provider exists in this kit, so the engine has to cope with null here.
  uikit::TRef<uikit::IFontProvider> CreateSystemFontProvider() override { return nullptr; }
  uikit::TRef<uikit::IFontLibrary> CreateFontLibrary() override { return uikit::MakeRef<FakeFontLibrary>(); }
  bool AddFontsFrom(uikit::IFontLibrary& library, uikit::IMovieDef& fontMovie) override {
    // The cast holds only for a library made by this kit's CreateFontLibrary. The movie's URL is
    // noted, and no font is read from it.
    static_cast<FakeFontLibrary&>(library).fontMovies.push_back(fontMovie.Url());
    return true;
  }
  uikit::TRef<uikit::IFontMap> CreateFontMap() override { return uikit::MakeRef<FakeFontMap>(); }
  uikit::TRef<uikit::IImage> CreateImage(uint32_t width, uint32_t height) override {
    return uikit::MakeRef<FakeImage>(width, height);
  }

  FakeLoader* loader = nullptr;  // the last loader made (owned by the manager)
};

}  // namespace qv::test
