// The movie manager ("IRenderMovieMgr.Default") as the engine client hands it to the game module,
// and as shader parameters naming a movie reach it. Movies are "vid" resources decoded into plane
// textures on the render thread (engine/render/movie/ZTMovieMgr.h is the implementation).
//
// Threads: main thread, except where an operation says otherwise. Playback controls post their
// work to the render thread; the queries read what the render thread last published.
#pragma once

#include <cstdint>

#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/render/params/TextureSources.h"

namespace qv {

inline constexpr char kRenderMovieMgrName[] = "IRenderMovieMgr.Default";

// Open flags.
inline constexpr uint32_t kMovieMipmaps = 2;      // plane textures with automatic mipmaps
inline constexpr uint32_t kMovieNeverSkip = 4;    // every frame is decoded, however late
inline constexpr uint32_t kMoviePlayOnce = 8;     // finished on its last frame; otherwise it loops
inline constexpr uint32_t kMovieStartPaused = 0x80;

// A movie's player: what texture users draw from.
class IRenderMoviePlayer : public ICountedTextureObject {
 public:
  // Plane 0 chroma blue, 1 chroma red, 2 Y, 3 alpha; null while it has none. Render thread.
  virtual IDeviceTexture* GetPlaneTexture(uint32_t plane) = 0;

 protected:
  ~IRenderMoviePlayer() = default;
};

struct MovieDimensions {
  uint32_t width = 0;
  uint32_t height = 0;
};

// The 15 operations keep their order (the destructor and GetClassName of IBaseInterface first).
class IRenderMovieMgr : public IBaseInterface {
 public:
  // The movie sound set-up: the sound output and the five sound tracks 0-4.
  virtual void InitSound() = 0;
  // A new open movie of the "vid" resource `name` with one reference for the caller; null when it
  // cannot be made. `flags`: the open flags above. Also called on the render thread (a shader
  // parameter naming a movie).
  virtual IRenderMovie* OpenMovie(const char* name, uint32_t flags) = 0;
  // The earliest-opened movie of that resource name (case ignored) with a reference, or null.
  virtual IRenderMovie* FindMovie(const char* name) = 0;
  // 1 while the movie is not playing (no movie, or not opened yet or refused); else 0 with the
  // movie's size and its Y buffer's size.
  virtual int GetMovieSize(IRenderMovie* movie, MovieDimensions* size, MovieDimensions* bufferSize) = 0;
  // The current frame's time in milliseconds; 0 while not playing or for a zero frame rate.
  virtual uint32_t GetMoviePositionMs(IRenderMovie* movie) = 0;
  virtual void PauseMovie(IRenderMovie* movie, uint8_t on) = 0;
  // Back to the first frame.
  virtual void RestartMovie(IRenderMovie* movie) = 0;
  // True for a play-once movie that has shown its last frame.
  virtual bool IsMovieFinished(IRenderMovie* movie) = 0;
  // `volume` 0..1 on sound tracks 0-4 (0..32768 for the decoder, truncated).
  virtual void SetMovieVolume(IRenderMovie* movie, float volume) = 0;
  virtual void RestartAllMovies() = 0;
  virtual void SetAllMoviesVolume(float volume) = 0;
  // The player of the named open movie, else of a new movie of that name, with a reference; the
  // new movie's player opens at once on the render thread (posted from any other thread).
  virtual IRenderMoviePlayer* OpenMoviePlayer(const char* name, uint32_t flags) = 0;
  virtual IRenderMoviePlayer* GetMoviePlayer(IRenderMovie* movie) = 0;
};

}  // namespace qv
