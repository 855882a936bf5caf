#include "game/GameIntro.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/render/movie/RenderMovieMgr.h"
#include "engine/render/renderer/RenderServices.h"
#include "game/HudLayout.h"

namespace game {

namespace {

// The draw primitives' video effect (three planes) in the view's pixels.
constexpr uint32_t kEffectVideo = 3;
constexpr uint32_t kSpacePixels = 0;
constexpr uint32_t kDepthOff = 0;
// The planes' colours as they are.
constexpr uint32_t kWhite = 0xffffffffu;
// The clip's track is a loud square wave: a quarter of it sits under the game's own sounds rather
// than over them.
constexpr float kIntroVolume = 0.25f;

}  // namespace

void CGameIntro::Start(qv::IRenderMovieMgr* movies, uint32_t frameCount, uint32_t frameRate) {
  Stop();
  movies_ = movies;
  frameCount_ = frameCount;
  frameRate_ = frameRate;
  seen_.assign(frameCount_ + 1u, false);
  shown_ = 0;
  finished_ = false;
  failed_ = false;
  volumeSet_ = false;
  if (movies_ != nullptr) movie_ = movies_->OpenMovie(kMovieName, qv::kMoviePlayOnce | qv::kMovieNeverSkip);
  failed_ = movie_ == nullptr;
}

void CGameIntro::Frame() {
  playing_ = false;
  if (movie_ == nullptr) return;
  if (finished_) {
    // Its last frame was drawn the frame before.
    Release();
    return;
  }
  qv::MovieDimensions size;
  qv::MovieDimensions buffer;
  // Not playing yet: its resource is still loading (or the decoder refused it).
  if (movies_->GetMovieSize(movie_, &size, &buffer) != 0) return;
  // A volume set before the movie plays would be lost: its decoder opens with it.
  if (!volumeSet_) movies_->SetMovieVolume(movie_, kIntroVolume);
  volumeSet_ = true;
  width_ = size.width;
  height_ = size.height;
  u1_ = buffer.width > 0 ? std::min(1.0f, static_cast<float>(size.width) / static_cast<float>(buffer.width))
                         : 1.0f;
  v1_ = buffer.height > 0
            ? std::min(1.0f, static_cast<float>(size.height) / static_cast<float>(buffer.height))
            : 1.0f;
  finished_ = movies_->IsMovieFinished(movie_);
  // The position is that of the frame to be decoded next (frames count from 1); a finished movie
  // shows its last frame.
  const double next =
      std::round(static_cast<double>(movies_->GetMoviePositionMs(movie_)) * frameRate_ / 1000.0);
  const uint32_t frame =
      finished_ ? frameCount_
                : static_cast<uint32_t>(std::clamp(next - 1.0, 1.0, static_cast<double>(frameCount_)));
  if (frame >= 1 && frame <= frameCount_ && !seen_[frame]) {
    seen_[frame] = true;
    ++shown_;
  }
  playing_ = true;
}

void CGameIntro::Draw(qv::IRenderDrawPrim& drawPrim) {
  if (!playing_ || movie_ == nullptr) return;
  std::array<qv::DrawPrimVertex, 4> quad = HudQuad(hud::kIntro, kWhite);
  for (qv::DrawPrimVertex& corner : quad) {
    corner.u *= u1_;
    corner.v *= v1_;
  }
  drawPrim.SetSpace(kSpacePixels);
  drawPrim.SetDepthMode(kDepthOff);
  drawPrim.SetEffect(kEffectVideo);
  drawPrim.SetVideoTexture(movie_);
  drawPrim.DrawTexturedQuads(quad.data(), 1);
  // The planes let the movie go: it must not outlive its release in the draw primitives.
  drawPrim.ClearTexture();
}

void CGameIntro::Release() {
  if (movie_ != nullptr) movie_->Release();
  movie_ = nullptr;
  playing_ = false;
}

void CGameIntro::Stop() {
  Release();
  movies_ = nullptr;
}

std::string CGameIntro::ReportLine() const {
  std::string line = std::string("Game: intro movie ") + kMovieName;
  if (failed_) return line + ": not opened (no movie manager or no such movie)";
  line += ": frames shown " + std::to_string(shown_) + " of " + std::to_string(frameCount_) + ", finished " +
          (finished_ ? "yes" : "no");
  if (width_ > 0) line += " (" + std::to_string(width_) + " x " + std::to_string(height_) + ")";
  return line;
}

}  // namespace game
