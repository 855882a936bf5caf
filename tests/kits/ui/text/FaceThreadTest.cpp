// One face used from several threads at once: its lock keeps FreeType's size state consistent.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kits/ui/text/TextEngine.h"

namespace uikit {
namespace {

// Four threads share one face and mix rasterising at 9, 13 and 17 pixels with glyph lookups and
// advances at 12, so a size set by one thread could spoil another's call.
TEST(FreeTypeFace, OneFaceServesSeveralThreadsAtOnce) {
  auto face = CreateSystemFontProvider()->FindFont("DejaVu Sans", 0);
  ASSERT_TRUE(face);
  const uint32_t glyph = face->GlyphIndex(U'g');
  SGlyphBitmap expected;
  ASSERT_TRUE(face->Rasterise(glyph, 17.0f, expected));
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        SGlyphBitmap bitmap;
        face->Rasterise(glyph, 9.0f + static_cast<float>((i + t) % 3) * 4.0f, bitmap);
        // Remainder 2 gives 9 + 2 * 4 = 17 pixels, the size of the expected bitmap; the other
        // sizes only disturb the face.
        if (bitmap.coverage != expected.coverage && (i + t) % 3 == 2) ++mismatches;
        face->Advance(face->GlyphIndex(static_cast<char32_t>(U'a' + i % 26)), 12.0f);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace uikit
