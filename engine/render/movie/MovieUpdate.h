// What the renderer calls of the movies outside the manager's interface.
//
// - UpdateOpenMovies: render thread, once per frame from the renderer's time update (SetTime
//   posts it): every open movie decodes its due frame and uploads it.
// - StartMovieManager: main thread, in the renderer's start-up after the device exists: the
//   manager's sound set-up and its device-loss handlers (the movies' slot of the device's reset
//   lists).
#pragma once

namespace qv {

void UpdateOpenMovies();
bool StartMovieManager();

}  // namespace qv
