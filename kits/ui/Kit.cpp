// The real kit: the movie player's loader over the text engine's fonts and text managers.
#include "kits/ui/UIKit.h"
#include "kits/ui/movie/Loader.h"
#include "kits/ui/movie/PlainImage.h"
#include "kits/ui/text/TextEngine.h"

namespace uikit {
namespace {

class CKit final : public IKit {
 public:
  std::unique_ptr<ILoader> CreateLoader(IFileOpener& files) override {
    return movie::CreateMovieLoader(files, [](const SFontSources& fonts, ITranslator* translator) {
      return uikit::CreateTextManager(fonts, translator);
    });
  }
  TRef<IFontProvider> CreateSystemFontProvider() override { return uikit::CreateSystemFontProvider(); }
  TRef<IFontLibrary> CreateFontLibrary() override { return uikit::CreateFontLibrary(); }

  // True when the movie carries fonts and the library took every one of them.
  bool AddFontsFrom(IFontLibrary& library, IMovieDef& fontMovie) override {
    const movie::SMovieDesc* desc = movie::MovieDescOf(fontMovie);
    if (desc == nullptr || desc->fonts.empty()) return false;
    bool all = true;
    for (const movie::SFontDesc& font : desc->fonts) all = AddFontToLibrary(library, font.family, font.style, font.bytes) && all;
    return all;
  }
  TRef<IFontMap> CreateFontMap() override { return uikit::CreateFontMap(); }
  TRef<IImage> CreateImage(uint32_t width, uint32_t height) override {
    return MakeRef<movie::CPlainImage>(width, height);
  }
};

}  // namespace

IKit& GetKit() {
  static CKit kit;
  return kit;
}

}  // namespace uikit
