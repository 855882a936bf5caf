// Movie bytes through the reader and, when it accepts them, the real kit set up as the engine's
// user-interface manager sets it up: the kit's loader (its text fields laid out and drawn by the
// text engine's text managers), the system font provider, a font library holding the fonts the
// movie carries (read by FreeType) and a font map. A refused file has an error text and a null
// definition with a log line; an accepted one keeps within every cap, writes back to the same
// bytes, and plays, clicks and draws without fault: every drawn value is finite, the text draws
// at most two items (a run and its underline) for each character of its fields, each glyph
// rasterises as a renderer would, and every field's extent is finite.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "kits/ui/UIKit.h"
#include "kits/ui/movie/Loader.h"
#include "kits/ui/movie/MovieReader.h"
#include "kits/ui/movie/Utf.h"
#include "tools/ui/MovieWriter.h"

namespace {

using namespace uikit;
using namespace uikit::movie;

// Glyphs a run of one input rasterises at most: enough to reach every face it drew with.
constexpr size_t kMaxRasterisedGlyphs = 64;

void Check(bool ok) {
  if (!ok) std::abort();
}

class COneFile final : public IFileOpener, public IFile {
 public:
  COneFile(const uint8_t* data, size_t size) : bytes_(data, size) {}
  std::span<const uint8_t> Bytes() const override { return bytes_; }
  std::unique_ptr<IFile> Open(std::string_view) override { return std::make_unique<CView>(bytes_); }

 private:
  class CView final : public IFile {
   public:
    explicit CView(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    std::span<const uint8_t> Bytes() const override { return bytes_; }

   private:
    std::span<const uint8_t> bytes_;
  };
  std::span<const uint8_t> bytes_;
};

class CCountingLog final : public ILog {
 public:
  void Message(std::string_view) override { ++lines; }
  int lines = 0;
};

class CCountingExternal final : public IExternalInterface {
 public:
  void Callback(IMovie&, std::string_view name, const CValue*, uint32_t count) override {
    Check(!name.empty() && count <= kMaxButtonArgs);
  }
};

// One provider for the whole run, as the engine keeps one: its first look-up scans the system's
// font folders.
const TRef<IFontProvider>& SystemFonts() {
  static const TRef<IFontProvider> provider = GetKit().CreateSystemFontProvider();
  return provider;
}

bool Finite(const SRectF& r) {
  return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom);
}

// What a renderer reads of a frame, each distinct glyph rasterised once (up to the bound).
void DrawLikeARenderer(const CDrawFrame& frame) {
  std::set<std::tuple<const IFont*, uint32_t, float>> rasterised;
  for (const SDrawItem& item : frame.List().Items()) {
    if (item.kind == SDrawItem::EKind::Quad) {
      Check(Finite(item.quad.rect));
      continue;
    }
    const SGlyphRun& run = item.run;
    Check(run.font && !run.glyphs.empty() && Finite(run.clip));
    Check(std::isfinite(run.pixelSize) && run.pixelSize >= 1.0f && run.pixelSize <= kMaxFontSize);
    for (const SDrawGlyph& glyph : run.glyphs) {
      Check(std::isfinite(glyph.x) && std::isfinite(glyph.y));
      if (rasterised.size() >= kMaxRasterisedGlyphs ||
          !rasterised.emplace(run.font.Get(), glyph.glyphIndex, run.pixelSize).second) {
        continue;
      }
      SGlyphBitmap bitmap;
      if (run.font->Rasterise(glyph.glyphIndex, run.pixelSize, bitmap)) {
        Check(bitmap.width >= 0 && bitmap.height >= 0 &&
              bitmap.coverage.size() ==
                  static_cast<size_t>(bitmap.width) * static_cast<size_t>(bitmap.height));
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  SMovieDesc desc;
  std::string error;
  const bool accepted = ReadMovie(bytes, desc, error);

  IKit& kit = GetKit();
  COneFile files(data, size);
  CCountingLog log;
  CCountingExternal external;
  std::unique_ptr<ILoader> loader = kit.CreateLoader(files);
  loader->SetFontProvider(SystemFonts());
  loader->SetLog(&log);
  loader->SetExternalInterface(&external);
  TRef<IMovieDef> def = loader->CreateMovie("fuzz.gfx");
  Check(accepted == static_cast<bool>(def));
  if (!accepted) {
    Check(!error.empty() && log.lines == 1);
    return 0;
  }

  Check(desc.rectangles.size() <= kMaxRectangles && desc.images.size() <= kMaxImages &&
        desc.textFields.size() <= kMaxTextFields && desc.variables.size() <= kMaxVariables &&
        desc.buttons.size() <= kMaxButtons && desc.fonts.size() <= kMaxFonts);
  std::vector<uint8_t> written;
  Check(qv::tools::WriteMovie(desc, written, error));
  Check(written == std::vector<uint8_t>(data, data + size));

  // The movie is its own font movie: what it carries goes into the library the next load uses,
  // and the font map sends "Mapped" to its first font.
  TRef<IFontLibrary> library = kit.CreateFontLibrary();
  kit.AddFontsFrom(*library, *def);
  loader->SetFontLibrary(library);
  TRef<IFontMap> map = kit.CreateFontMap();
  map->AddMapping("Mapped", desc.fonts.empty() ? std::string("DejaVu Sans") : desc.fonts[0].family, kFontBold,
                  1.5f);
  loader->SetFontMap(map);
  def = loader->CreateMovie("fuzz.gfx");
  Check(static_cast<bool>(def));

  TRef<IMovie> movie = def->CreateInstance(SHeapDesc{});
  for (const SButtonDesc& b : desc.buttons) {
    const CValue name[] = {CValue(std::string_view(b.name))};
    Check(movie->Invoke("click", nullptr, name, 1));
    SEvent down;
    down.type = EEventType::MouseDown;
    down.x = (b.rect.left + b.rect.right) * 0.5f;
    down.y = (b.rect.top + b.rect.bottom) * 0.5f;
    SEvent up = down;
    up.type = EEventType::MouseUp;
    movie->HandleEvent(down);
    movie->HandleEvent(up);
  }
  size_t textLength = 0;
  for (const STextFieldDesc& f : desc.textFields) {
    CValue text;
    Check(movie->GetVariable(&text, f.name + ".text"));
    textLength += text.GetWideString().size();
  }
  movie->Advance(1.5f, 3, true);
  Check(movie->GetCurrentFrame() < desc.header.frameCount);
  const TRef<CDrawFrame> frame = movie->CapturedFrame();
  Check(frame &&
        frame->List().Items().size() <= desc.rectangles.size() + desc.images.size() + 1 + 2 * textLength);
  DrawLikeARenderer(*frame);

  // The extents the engine's own text fields ask of a text manager with this movie's fonts.
  const TRef<ITextManager> texts = def->CreateTextManager();
  Check(static_cast<bool>(texts));
  for (const STextFieldDesc& f : desc.textFields) {
    STextFormat format;
    format.fontName = f.fontName;
    format.fontSize = f.fontSize;
    float width = -1.0f;
    float height = -1.0f;
    Check(texts->GetTextExtent(Utf8ToUtf16(f.text), format, f.rect.right - f.rect.left,
                               (f.flags & kTextMarkup) != 0, width, height));
    Check(std::isfinite(width) && std::isfinite(height) && width >= 0.0f && height >= 0.0f);
  }
  return 0;
}
