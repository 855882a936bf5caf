// Captured frames taken on another thread, as a renderer does, while the main thread keeps
// changing, capturing and finally dropping the movie. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "kits/ui/UIKit.h"
#include "tests/kits/ui/movie/MovieTestSupport.h"

namespace uikit {
namespace {

using namespace movie::test;

// Everything a renderer reads of a frame, rasterising the first glyph of each run.
size_t DrawFrame(const CDrawFrame& frame) {
  size_t glyphs = 0;
  for (const SDrawItem& item : frame.List().Items()) {
    if (item.kind != SDrawItem::EKind::GlyphRun || item.run.glyphs.empty()) continue;
    SGlyphBitmap bitmap;
    if (item.run.font && item.run.font->Rasterise(item.run.glyphs[0].glyphIndex, item.run.pixelSize, bitmap))
      glyphs += bitmap.coverage.empty() ? 0 : 1;
  }
  return glyphs;
}

TEST(UIKitCaptureThreads, FramesTakenOnAnotherThreadStayWholeWhileTheMovieChangesAndGoes) {
  CMemoryFiles files;
  files.files["menu.gfx"] = Bytes(MenuMovie());
  std::unique_ptr<ILoader> loader = GetKit().CreateLoader(files);
  loader->SetFontProvider(GetKit().CreateSystemFontProvider());
  TRef<IMovieDef> def = loader->CreateMovie("menu.gfx");
  ASSERT_TRUE(def);
  TRef<IMovie> movie = def->CreateInstance(SHeapDesc{});
  def = nullptr;
  movie->Advance(0.0f, 0, true);

  // The renderer only ever sees the movie through the pointer it was given and the frames it takes.
  // The lock is the hand-over a real renderer has: it stops using a movie before the movie goes.
  IMovie* shown = movie.Get();
  std::mutex shownMutex;
  std::atomic<bool> stop{false};
  std::atomic<bool> taken{false};
  TRef<CDrawFrame> last;
  size_t drawn = 0;
  std::thread renderer([&] {
    while (!stop.load()) {
      {
        std::lock_guard lock(shownMutex);
        if (shown != nullptr) last = shown->CapturedFrame();
      }
      if (last) taken.store(true);
      if (last) drawn += DrawFrame(*last);
    }
    if (last) drawn += DrawFrame(*last);
  });

  for (int i = 0; i < 200; ++i) {
    const std::string score = std::to_string(i * 37);
    ASSERT_TRUE(movie->SetVariable("score.text", CValue(std::string_view(score)), ESetVarType::Normal));
    movie->Advance(0.1f, 0, true);
  }
  // On a loaded machine the renderer may not have run yet: the movie stays until it took a frame.
  while (!taken.load()) std::this_thread::yield();
  {
    std::lock_guard lock(shownMutex);
    shown = nullptr;
  }
  movie = nullptr;  // the renderer's last frame outlives it
  for (int i = 0; i < 50; ++i) std::this_thread::yield();
  stop.store(true);
  renderer.join();
  ASSERT_TRUE(last);
  EXPECT_GT(drawn, 0u);
}

}  // namespace
}  // namespace uikit
