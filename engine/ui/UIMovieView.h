// What the renderer draws of a movie: its display trees as captured when the game asked for the
// draw, copied on the main thread so that the render thread never touches the movie or its
// wrapper. The main tree is the kit movie's capture; the secondary record holds the captures of
// the wrapper's two text layers (drawn before and after the movie). A tree without a capture has
// a null frame. Frames are immutable and counted, so the record may travel to the render thread
// and die there (it keeps the frames' textures and fonts alive until then).
#pragma once

#include "kits/ui/render/KitRenderer.h"

namespace qv {

class CUIMovie;

struct UIMovieView {
  uikit::SDisplayCapture main;
  bool hasSecondary = false;
  uikit::SDisplayCapture secondaryFirst;
  uikit::SDisplayCapture secondarySecond;
};

// Main thread. The wrapper's view when there is one (CUIMovie::GetDisplayView), else the kit
// movie's capture alone; an empty view for neither.
UIMovieView MakeUIMovieView(uikit::IMovie* movie, CUIMovie* wrapper);

}  // namespace qv
