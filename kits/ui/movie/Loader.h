#pragma once
// The movie loader (ILoader) and what it hands out: movie definitions (a checked movie file with
// its images) and movie instances (a playing copy with its own variables, viewport and drawing).
// Main thread, except CapturedFrame.
#include <functional>
#include <memory>

#include "kits/ui/UIKit.h"
#include "kits/ui/movie/MovieFormat.h"
#include "kits/ui/text/TextEngine.h"

namespace uikit::movie {

// Makes the text manager a movie instance draws its text fields with (the text engine's
// CreateTextManager, or a test's). Null, or a factory that answers null: text fields keep their
// text and variables but draw nothing.
using TextManagerFactory = std::function<TRef<ITextManager>(const SFontSources& fonts, ITranslator* translator)>;

std::unique_ptr<ILoader> CreateMovieLoader(IFileOpener& files, TextManagerFactory textManagers);

// The description a definition was read from; null when `def` is not one of this loader's.
const SMovieDesc* MovieDescOf(const IMovieDef& def);

}  // namespace uikit::movie
