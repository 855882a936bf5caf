// The sample's intro movie: a short clip with a sound track ("movies\intro.vid", made at build time
// with qv-video into the sample archive) that the client plays once as it starts, on the HUD
// beside the panel (hud::kIntro). The movie manager ("IRenderMovieMgr.Default") opens it, its
// frames are decoded into plane textures on the render thread, the draw primitives draw them as a
// textured quad with the video effect, and its sound track plays through the movie sound sink the
// engine client installs.
//
// Contract
// - Start opens the movie to play once, every frame decoded however late (so a loaded machine
//   shows the whole clip, only slower). `frameCount` and `frameRate` are the clip's, as the build
//   made it: the frames are counted by what the movie manager publishes of its position. A
//   missing manager or a movie that cannot be opened leaves the game without an intro; the report
//   says so.
// - Frame (each client frame): once the movie plays (its resource loaded and its decoder open) it
//   turns its sound down to a quarter (the first time) and notes the frame the movie shows; the
//   frame after the one that finds it finished, the movie is released (its sound track closes)
//   and nothing more is drawn.
// - Draw (inside the frame's screen view): the quad while the movie plays.
// - Stop releases the movie (while the renderer still runs).
//
// Threads: main thread (the thread that owns the render command ring's producer side).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {
class IRenderDrawPrim;
class IRenderMovie;
class IRenderMovieMgr;
}  // namespace qv

namespace game {

class CGameIntro {
 public:
  static constexpr char kMovieName[] = "movies\\intro.vid";

  CGameIntro() = default;
  ~CGameIntro() { Stop(); }
  CGameIntro(const CGameIntro&) = delete;
  CGameIntro& operator=(const CGameIntro&) = delete;

  void Start(qv::IRenderMovieMgr* movies, uint32_t frameCount, uint32_t frameRate);
  void Frame();
  void Draw(qv::IRenderDrawPrim& drawPrim);
  void Stop();

  // Distinct movie frames seen while it was drawn (1 to frameCount).
  uint32_t FramesShown() const { return shown_; }
  bool IsFinished() const { return finished_; }
  // "Game: intro movie movies\intro.vid: frames shown N of M, finished yes (W x H)", or
  // why there was none.
  std::string ReportLine() const;

 private:
  void Release();

  qv::IRenderMovieMgr* movies_ = nullptr;
  qv::IRenderMovie* movie_ = nullptr;
  bool failed_ = false;
  bool playing_ = false;  // drawn this frame
  bool finished_ = false;
  bool volumeSet_ = false;
  uint32_t frameCount_ = 0;
  uint32_t frameRate_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  float u1_ = 1.0f;  // the picture's share of the plane buffers
  float v1_ = 1.0f;
  std::vector<bool> seen_;
  uint32_t shown_ = 0;
};

}  // namespace game
