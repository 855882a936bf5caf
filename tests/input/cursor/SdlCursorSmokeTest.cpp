// The real cursor system under SDL's headless drivers: the calls reach SDL and what SDL reports
// back matches.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/app/window/GameWindow.h"
#include "engine/input/cursor/ZTCursor.h"
#include "engine/resource/files/FileMgr.h"
#include "tests/core/platform/PlatformTestSupport.h"
#include "tests/input/cursor/CursorPictures.h"
#include "tests/app/window/OffscreenWindowTest.h"

namespace qv::test {
namespace {

class SdlCursorSmokeTest : public OffscreenWindowTest {
 protected:

  CFileMgr files;
  CZTCursor cursor{GetSdlCursorSystem(), files};
};

TEST_F(SdlCursorSmokeTest, ShowsHidesLoadsAndConfines) {
  // Forced, the hide steps the count from 0 to -1 and the show brings it back to 0. SDL_QUERY only
  // reads SDL's state, so the checks do not disturb it.
  cursor.SetCursorMode(0, true);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  cursor.SetCursorMode(1, true);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);

  TempTestFolder folder;
  const std::vector<uint8_t> file = CursorFile(PngEntry(MakePicture({0xff0000, 0x0000ff})), 2, 2);
  folder.WriteFile("data/arrow.cur", std::string(file.begin(), file.end()));
  ASSERT_NE(files.Mount(folder.Engine("data").c_str()), nullptr);
  // Headless drivers may have no cursor support at all: then the load fails cleanly.
  HENGINECURSOR loaded = nullptr;
  if (cursor.LoadCursorFile("arrow.cur", &loaded) == kCursorOk) {
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(cursor.SetCursor(loaded), kCursorOk);
    // The handle's block is read here, before FreeCursor ends its use.
    EXPECT_EQ(SDL_GetCursor(), loaded->system);
    EXPECT_EQ(cursor.FreeCursor(loaded), kCursorOk);
  } else {
    EXPECT_EQ(loaded, nullptr);
  }
  HENGINECURSOR arrow = nullptr;
  if (cursor.LoadArrowCursor(&arrow) == kCursorOk) {
    EXPECT_EQ(cursor.SetCursor(arrow), kCursorOk);
    EXPECT_EQ(cursor.FreeCursor(arrow), kCursorOk);
  } else {
    EXPECT_EQ(arrow, nullptr);
  }

  SDL_Window* window = GetSdlWindow(window_);
  EXPECT_EQ(cursor.ClipCursorToWindow(true), kCursorOk);
  // SDL keeps this rectangle relative to the window, so its origin is 0 wherever the window lies.
  // The size is one less than the window's because the far edges are origin plus size less one.
  const SDL_Rect* rect = SDL_GetWindowMouseRect(window);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->x, 0);
  EXPECT_EQ(rect->y, 0);
  EXPECT_EQ(rect->w, kGameWindowWidth - 1);
  EXPECT_EQ(rect->h, kGameWindowHeight - 1);
  EXPECT_EQ(cursor.ClipCursorToWindow(false), kCursorOk);
  // SDL returns null when the window has no mouse rectangle, so this shows a real release and not
  // an empty rectangle.
  EXPECT_EQ(SDL_GetWindowMouseRect(window), nullptr);

  EXPECT_EQ(cursor.CenterCursor(), kCursorOk);
  // SDL reports the position relative to the focused window, so half the window's size is expected
  // without its origin. Neither start value can pass by itself.
  int x = -1, y = -1;
  SDL_GetMouseState(&x, &y);
  EXPECT_EQ(x, kGameWindowWidth / 2);
  EXPECT_EQ(y, kGameWindowHeight / 2);
}

}  // namespace
}  // namespace qv::test
