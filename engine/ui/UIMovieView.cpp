/*
 * Gathers the last captures and viewports of a movie, and of its wrapper's text layers when it has
 * one, into one record by value.
 */
#include "engine/ui/UIMovieView.h"

#include "engine/ui/UIMovie.h"

namespace qv {

UIMovieView MakeUIMovieView(uikit::IMovie* movie, CUIMovie* wrapper) {
  if (wrapper != nullptr) return wrapper->GetDisplayView();
  UIMovieView view;
  if (movie != nullptr) {
    view.main.frame = movie->CapturedFrame();
    view.main.viewport = movie->GetViewport();
  }
  return view;
}

UIMovieView CUIMovie::GetDisplayView() const {
  UIMovieView view;
  view.main.frame = movie_->CapturedFrame();
  view.main.viewport = movie_->GetViewport();
  // Null only once the wrapper's destructor has dropped it.
  if (textManager_ != nullptr) {
    view.hasSecondary = true;
    for (const bool first : {true, false}) {
      uikit::SDisplayCapture& capture = first ? view.secondaryFirst : view.secondarySecond;
      // A missing layer leaves its frame null although hasSecondary is set, so readers must check
      // each frame.
      if (uikit::ITextManager* layer = textManager_->GetKitLayer(first)) capture.frame = layer->CapturedFrame();
      capture.viewport = textManager_->GetViewport();
    }
  }
  return view;
}

}  // namespace qv
