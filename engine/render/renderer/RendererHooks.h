// The render-thread ends of the renderer handle's user-interface and movie hooks: one function per
// hook, each called by the command the handle posts. Until the user-interface renderer and the
// movie manager take them over they are stand-ins:
// - UI textures: a texture manager that makes plain kit textures and remembers what each was made
//   from; the stored hook is told whenever it comes or goes (SetUITexturesAvailable).
// - UI draws: the frames a movie and its text layers captured are recorded (the last 64 draws);
//   nothing is drawn.
// - Movies: each update is counted.
//
// Threads: the hook functions on the render thread (inline while the ring is single-threaded, or
// while the render thread idles with the ring drained); the readers for tests and reports on the
// main thread while the render thread idles.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/renderer/Renderer.h"
#include "kits/ui/UIKit.h"

namespace qv {

// Draws one user-interface movie with its text layers.
void DrawUIMovieOnRenderThread(uikit::IMovie* movie, CUIMovie* wrapper);
// Stores the hook (null forgets it without a call) and calls a new one with the texture manager
// when there is one.
void SetUIRenderCallbackOnRenderThread(UIRenderCallback callback, void* userValue);
// Every open movie decodes and uploads what its time asks for.
void UpdateOpenMoviesOnRenderThread();
// The user-interface renderer's textures come (device made) and go (device stopped).
void SetUITexturesAvailable(bool available);

struct UITextureRecord {
  void* engineTexture = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
};

// One draw: the frames in drawing order (the first text layer, the movie, the second text layer);
// a frame is null when nothing was captured yet.
struct UIDrawRecord {
  CUIMovie* wrapper = nullptr;
  uikit::TRef<uikit::CDrawFrame> firstTextLayer;
  uikit::TRef<uikit::CDrawFrame> movie;
  uikit::TRef<uikit::CDrawFrame> secondTextLayer;
};

const std::vector<UITextureRecord>& GetUITextureRecords();
const std::vector<UIDrawRecord>& GetUIDrawRecords();
void ClearUIDrawRecords();
// Forgets the draws and the textures recorded so far.
void ClearUIRecords();
uint64_t GetMovieUpdateCount();

}  // namespace qv
