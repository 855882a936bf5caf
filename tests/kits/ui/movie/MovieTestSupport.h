#pragma once
// Recording hooks for the movie player's tests: an in-memory file opener, a path builder, a
// translator, an external interface, a log, an image creator and a text manager that draws one
// glyph run per visible text object (its text and rectangle, no real glyphs).
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kits/ui/movie/Loader.h"
#include "kits/ui/movie/Movie.h"
#include "kits/ui/movie/MovieFormat.h"
#include "kits/ui/movie/PlainImage.h"
#include "tools/ui/MovieWriter.h"

namespace uikit::movie::test {

// Owns its bytes. The span from Bytes() points into this object and is valid only while the file
// lives.
class CMemoryFile final : public IFile {
 public:
  explicit CMemoryFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::span<const uint8_t> Bytes() const override { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

class CMemoryFiles final : public IFileOpener {
 public:
  std::unique_ptr<IFile> Open(std::string_view url) override {
    // Recorded before the lookup, so attempts to open unknown urls show up as well.
    opened.emplace_back(url);
    const auto it = files.find(std::string(url));
    if (it == files.end()) return nullptr;
    // The new file gets its own copy of the bytes, so editing the map later does not disturb a
    // file that is already open.
    return std::make_unique<CMemoryFile>(it->second);
  }
  std::map<std::string, std::vector<uint8_t>> files;
  std::vector<std::string> opened;
};

// Puts everything under "content/"; the requests it saw are kept.
class CPrefixPaths final : public IPathBuilder {
 public:
  bool BuildPath(std::string_view requested, std::string& path) override {
    requests.emplace_back(requested);
    path = "content/" + std::string(requested);
    return true;
  }
  std::vector<std::string> requests;
};

// "#KEY" -> "KEY!"; everything else untouched. Sees every text.
class CKeyTranslator final : public ITranslator {
 public:
  bool Translate(std::u16string_view text, std::u16string& translated) override {
    seen.emplace_back(text);
    // A lone "#" has no key after it and counts as plain text. "#TITLE" becomes "TITLE!", while
    // "Quit" returns false and leaves the output string alone.
    if (text.size() < 2 || text[0] != u'#') return false;
    translated = std::u16string(text.substr(1)) + u"!";
    return true;
  }
  std::vector<std::u16string> seen;
};

class CRecordingExternal final : public IExternalInterface {
 public:
  struct SCall {
    IMovie* movie;
    std::string name;
    std::vector<CValue> args;
  };
  void Callback(IMovie& movie, std::string_view name, const CValue* args, uint32_t count) override {
    // The name and arguments are copied, so they can be checked after the call has returned. The
    // movie is kept as a bare pointer and must not be followed once that movie is gone.
    calls.push_back({&movie, std::string(name), std::vector<CValue>(args, args + count)});
  }
  std::vector<SCall> calls;
};

class CRecordingLog final : public ILog {
 public:
  void Message(std::string_view text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

class CFakeTexture final : public ITexture {
 public:
  uint32_t Width() const override { return 4; }
  uint32_t Height() const override { return 4; }
};

// Images for the urls it knows, each with a texture.
class CFakeImages final : public IImageCreator {
 public:
  TRef<IImage> CreateImage(std::string_view url) override {
    requests.emplace_back(url);
    // An unknown url gives null, but its request is already recorded. A known url gives a new
    // image and texture on each call, so repeated requests are not shared.
    if (!known.contains(std::string(url))) return nullptr;
    TRef<IImage> image = MakeRef<CPlainImage>(4, 4);
    image->SetTexture(MakeRef<CFakeTexture>());
    return image;
  }
  std::set<std::string> known;
  std::vector<std::string> requests;
};

// Keeps the settings the tests look at and ignores multiline, word wrap and filters. Plain text
// and markup share one string, so the later of SetText and SetMarkup decides both the content and
// the flag. Markup is stored as given, tags included.
class CFakeText final : public IText {
 public:
  void SetText(std::u16string_view text) override {
    text_ = text;
    markup_ = false;
  }
  void SetMarkup(std::u16string_view markup) override {
    text_ = markup;
    markup_ = true;
  }
  const std::u16string& GetText() const override { return text_; }
  void SetTextFormat(const STextFormat& format) override { format_ = format; }
  STextFormat GetTextFormat() const override { return format_; }
  void SetParagraphFormat(const SParagraphFormat& format) override { paragraph_ = format; }
  void SetMultiline(bool) override {}
  void SetWordWrap(bool) override {}
  void SetRect(const SRectF& rect) override { rect_ = rect; }
  SRectF GetRect() const override { return rect_; }
  void SetVisible(bool visible) override { visible_ = visible; }
  bool IsVisible() const override { return visible_; }
  void SetFilters(std::span<const STextFilter>) override {}
  std::span<const STextFilter> GetFilters() const override { return {}; }
  bool IsMarkup() const { return markup_; }

 private:
  std::u16string text_;
  bool markup_ = false;
  STextFormat format_;
  SParagraphFormat paragraph_;
  SRectF rect_;
  bool visible_ = true;
};

class CFakeTextManager final : public ITextManager {
 public:
  TRef<IText> CreateText() override {
    TRef<CFakeText> text = MakeRef<CFakeText>();
    // The manager keeps a reference to every text it made and never drops one. A text its user has
    // let go of is therefore still captured while it is visible, and the index in this list is the
    // creation order.
    texts.push_back(text);
    return TRef<IText>(text.Get());
  }
  void SetViewport(const SViewport& v) override { viewport = v; }
  void BeginFrame() override {}
  bool GetTextExtent(std::u16string_view text, const STextFormat& format, float, bool, float& width,
                     float& height) override {
    // Each UTF-16 unit is half the font size wide and everything fits on one line, so "Quit" at
    // size 24 measures 48 by 24. The wrapping arguments are ignored.
    width = static_cast<float>(text.size()) * format.fontSize * 0.5f;
    height = format.fontSize;
    return true;
  }
  // Builds a new frame from the current state of the texts, in creation order, and replaces the
  // previous one. The runs have no font or glyphs, only size, colour, clip and text.
  void Capture() override {
    CDrawList list;
    for (const auto& t : texts) {
      if (!t->IsVisible()) continue;
      SGlyphRun run;
      run.pixelSize = t->GetTextFormat().fontSize;
      run.color = t->GetTextFormat().color;
      run.clip = t->GetRect();
      run.text = t->GetText();
      list.AddGlyphRun(std::move(run));
    }
    captured = MakeRef<CDrawFrame>(std::move(list));
  }
  TRef<CDrawFrame> CapturedFrame() const override { return captured; }

  std::vector<TRef<CFakeText>> texts;
  SViewport viewport;
  TRef<CDrawFrame> captured;
};

// A factory that hands out fake text managers and remembers the last one.
struct SFakeTextManagers {
  TRef<CFakeTextManager> last;
  TextManagerFactory Factory() {
    // The lambda holds a pointer to this struct, so the struct must outlive the factory and stay
    // where it is. Each call overwrites the remembered manager.
    return [this](const SFontSources&, ITranslator*) {
      last = MakeRef<CFakeTextManager>();
      return TRef<ITextManager>(last.Get());
    };
  }
};

// Like its two siblings below, sets the kind together with the one member that belongs to it and
// leaves the others at their defaults.
inline SMovieValue Number(double n) {
  SMovieValue v;
  v.kind = EMovieValueKind::Number;
  v.number = n;
  return v;
}
inline SMovieValue String(std::string s) {
  SMovieValue v;
  v.kind = EMovieValueKind::String;
  v.text = std::move(s);
  return v;
}
inline SMovieValue Bool(bool b) {
  SMovieValue v;
  v.kind = EMovieValueKind::Bool;
  v.flag = b;
  return v;
}

// A small menu: a backdrop and a highlight bar (frames 5..9 only), a logo image, a title, two
// button labels and a score field; two buttons that call out with arguments.
inline SMovieDesc MenuMovie() {
  SMovieDesc m;
  // A stage of 800 by 600 at 10 frames per second with 10 frames, so one pass lasts a second and
  // the valid frames are 0 to 9.
  m.header = {800, 600, 10.0f, 10};
  m.rectangles.push_back({0xFF101020u, {0, 0, 800, 600}, 0, 9});
  m.rectangles.push_back({0x80FFFFFFu, {100, 250, 700, 300}, 5, 9});
  m.images.push_back({"logo.tex", {350, 20, 450, 120}});
  // Texts that start with "#" are keys for a translator, while "Quit" and "0" are shown as they
  // stand, so both paths are covered.
  m.textFields.push_back({"title", {100, 130, 700, 190}, "#TITLE", "Sans", 40.0f, 0xFFFFFFFFu, 2, 0});
  m.textFields.push_back({"startLabel", {300, 250, 500, 300}, "#START", "Sans", 24.0f, 0xFFFFFF00u, 2, 0});
  m.textFields.push_back({"quitLabel", {300, 350, 500, 400}, "Quit", "Sans", 24.0f, 0xFFFFFF00u, 2, 0});
  m.textFields.push_back({"score", {600, 550, 790, 590}, "0", "Mono", 16.0f, 0xFF00FF00u, 1, 0});
  m.variables.push_back({"lives", Number(3)});
  m.variables.push_back({"player", String("Ada")});
  m.variables.push_back({"sound", Bool(true)});
  // A button's label must name an existing text field, or the reader refuses the movie. Here each
  // button also has the same rectangle as its label.
  m.buttons.push_back({"start", {300, 250, 500, 300}, "startLabel", "StartGame", {String("arena"), Number(2)}});
  m.buttons.push_back({"quit", {300, 350, 500, 400}, "quitLabel", "Quit", {}});
  return m;
}

inline std::vector<uint8_t> Bytes(const SMovieDesc& movie) {
  std::vector<uint8_t> out;
  std::string error;
  // A refused movie gives an empty vector and the reason is dropped, so a caller that needs the
  // reason has to call WriteMovie itself.
  if (!qv::tools::WriteMovie(movie, out, error)) out.clear();
  return out;
}

}  // namespace uikit::movie::test
