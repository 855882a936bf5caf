/*
 * Makes movie instances and text managers from one loaded movie, all drawing on the same
 * description and hooks.
 */
#include "kits/ui/movie/MovieDef.h"

#include "kits/ui/movie/Movie.h"

namespace uikit::movie {

CMovieDef::CMovieDef(std::string url, SMovieDesc desc, std::vector<TRef<IImage>> images, SMovieHooks hooks)
    : url_(std::move(url)), desc_(std::move(desc)), images_(std::move(images)), hooks_(std::move(hooks)) {}

SMovieInfo CMovieDef::Info() const {
  SMovieInfo info;
  info.stageWidth = desc_.header.stageWidth;
  info.stageHeight = desc_.header.stageHeight;
  info.frameRate = desc_.header.frameRate;
  info.frameCount = desc_.header.frameCount;
  return info;
}

// The instance gets a counted reference to this definition.
TRef<IMovie> CMovieDef::CreateInstance(const SHeapDesc& heap) {
  return TRef<IMovie>::Adopt(new CMovie(TRef<CMovieDef>(this), heap));
}

// Null when the loader had no text manager factory.
TRef<ITextManager> CMovieDef::CreateTextManager() {
  if (!hooks_.textManagers) return nullptr;
  return hooks_.textManagers(hooks_.fonts, hooks_.translator);
}

// Null for a definition of another class; otherwise the pointer lasts only as long as the
// definition.
const SMovieDesc* MovieDescOf(const IMovieDef& def) {
  const auto* ours = dynamic_cast<const CMovieDef*>(&def);
  return ours != nullptr ? &ours->Desc() : nullptr;
}

}  // namespace uikit::movie
