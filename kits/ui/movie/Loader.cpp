/*
 * Turns a movie's file name into a checked definition that instances can be made from. CreateMovie
 * resolves the path, opens and parses the file, gathers the images it names and hands everything,
 * with the hooks, to the definition. The image creator and path builder have to be set before that
 * call to take part in it. A file that cannot be opened or read gives null, while a missing image
 * is logged and the movie still loads.
 */
#include "kits/ui/movie/Loader.h"

#include "kits/ui/movie/MovieDef.h"
#include "kits/ui/movie/MovieReader.h"

namespace uikit::movie {
namespace {

class CLoader final : public ILoader {
 public:
  CLoader(IFileOpener& files, TextManagerFactory textManagers) : files_(files) {
    hooks_.textManagers = std::move(textManagers);
  }

  void SetPathBuilder(IPathBuilder* paths) override { paths_ = paths; }
  void SetTranslator(ITranslator* translator) override { hooks_.translator = translator; }
  void SetExternalInterface(IExternalInterface* external) override { hooks_.external = external; }
  void SetLog(ILog* log) override { hooks_.log = log; }
  void SetImageCreator(IImageCreator* images) override { images_ = images; }
  void SetFontProvider(TRef<IFontProvider> provider) override { hooks_.fonts.provider = std::move(provider); }
  void SetFontLibrary(TRef<IFontLibrary> library) override { hooks_.fonts.library = std::move(library); }
  void SetFontMap(TRef<IFontMap> map) override { hooks_.fonts.map = std::move(map); }

  TRef<IMovieDef> CreateMovie(std::string_view url) override {
    const std::string path = BuildPath(url);
    const std::unique_ptr<IFile> file = files_.Open(path);
    if (file == nullptr) {
      Log(url, "cannot open \"" + path + "\"");
      return nullptr;
    }
    SMovieHeader header;
    SMovieDesc desc;
    std::string error;
    if (!ReadMovieHeader(file->Bytes(), header, error) || !ReadMovie(file->Bytes(), desc, error)) {
      Log(url, error);
      return nullptr;
    }
    std::vector<TRef<IImage>> images;
    images.reserve(desc.images.size());
    for (const SImageDesc& image : desc.images) {
      TRef<IImage> made;
      if (images_ != nullptr) made = images_->CreateImage(BuildPath(image.url));
      if (!made) Log(url, "no image \"" + image.url + "\"; it draws nothing");
      // A null image is pushed too: CMovie::Capture pairs images with their descriptions by index,
      // so skipping one would give later images the wrong rectangles.
      images.push_back(std::move(made));
    }
    // Adopt takes over the new object's first reference; the TRef constructor would add a second
    // one and the definition would never be freed. desc is moved here, after the loop above has
    // read its images.
    return TRef<IMovieDef>::Adopt(new CMovieDef(std::string(url), std::move(desc), std::move(images), hooks_));
  }

 private:
  std::string BuildPath(std::string_view requested) {
    std::string path;
    // When the builder answers false, whatever it wrote to path is dropped and the name is used as
    // written.
    if (paths_ != nullptr && paths_->BuildPath(requested, path)) return path;
    return std::string(requested);
  }

  void Log(std::string_view url, const std::string& why) {
    if (hooks_.log != nullptr) hooks_.log->Message("UI movie \"" + std::string(url) + "\": " + why);
  }

  IFileOpener& files_;
  IPathBuilder* paths_ = nullptr;
  IImageCreator* images_ = nullptr;
  SMovieHooks hooks_;
};

}  // namespace

std::unique_ptr<ILoader> CreateMovieLoader(IFileOpener& files, TextManagerFactory textManagers) {
  return std::make_unique<CLoader>(files, std::move(textManagers));
}

}  // namespace uikit::movie
