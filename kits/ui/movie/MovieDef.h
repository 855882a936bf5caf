#pragma once
// A loaded movie: its checked description, the images it refers to and the loader's hooks as they
// were when it was loaded. Instances share it. Main thread.
#include <string>
#include <vector>

#include "kits/ui/movie/Loader.h"

namespace uikit::movie {

struct SMovieHooks {
  ITranslator* translator = nullptr;
  IExternalInterface* external = nullptr;
  ILog* log = nullptr;
  SFontSources fonts;
  TextManagerFactory textManagers;
};

class CMovieDef final : public IMovieDef {
 public:
  CMovieDef(std::string url, SMovieDesc desc, std::vector<TRef<IImage>> images, SMovieHooks hooks);

  SMovieInfo Info() const override;
  const std::string& Url() const override { return url_; }
  TRef<IMovie> CreateInstance(const SHeapDesc& heap) override;
  TRef<ITextManager> CreateTextManager() override;

  const SMovieDesc& Desc() const { return desc_; }
  // One per image of the description; null where the image creator had none.
  const std::vector<TRef<IImage>>& Images() const { return images_; }
  const SMovieHooks& Hooks() const { return hooks_; }

 private:
  std::string url_;
  SMovieDesc desc_;
  std::vector<TRef<IImage>> images_;
  SMovieHooks hooks_;
};

}  // namespace uikit::movie
