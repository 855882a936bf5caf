// The device in an SDL window: adapters are SDL's displays, the device renders into its own back
// buffer (read back before the present shows the clear colour) and the present reaches the window
// through the flipped blit. Needs SDL video: skipped without it (with no X display SDL 2.26 falls
// back to its offscreen driver, which has GL through EGL); CTest also runs it under Xvfb when
// xvfb-run exists.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "kits/device/gl/GlDevice.h"

namespace devicekit::gl::test {
namespace {

// SDL's video and its GL library stay up for the whole program: unloading the GL driver leaks
// what Mesa keeps, where the leak checker can no longer name it.
bool StartVideo(std::string* reason) {
  static bool started = false;
  static std::string failure;
  static bool tried = false;
  if (!tried) {
    tried = true;
    setenv("LP_NUM_THREADS", "2", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      failure = SDL_GetError();
    } else if (SDL_GL_LoadLibrary(nullptr) != 0) {
      failure = SDL_GetError();
    } else {
      started = true;
    }
  }
  *reason = failure;
  return started;
}

class GlWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    if (!StartVideo(&reason)) GTEST_SKIP() << "no display: " << reason;
    window_ = SDL_CreateWindow("device test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 64, 64,
                               SDL_WINDOW_OPENGL);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    GlFactoryOptions options;
    options.headless = false;
    factory_ = CreateFactory(options, &reason);
    ASSERT_NE(factory_, nullptr) << reason;
  }

  void TearDown() override {
    if (factory_ != nullptr) {
      EXPECT_EQ(factory_->Release(), 0u);
    }
    if (window_ != nullptr) SDL_DestroyWindow(window_);
  }

  uint32_t ReadCentre(IDevice* device, bool front) {
    ISurface* back = nullptr;
    EXPECT_EQ(device->GetBackBuffer(&back), kOk);
    SurfaceDesc desc;
    back->GetDesc(&desc);
    ISurface* copy = nullptr;
    EXPECT_EQ(device->CreateOffscreenPlainSurface(desc.width, desc.height, Format::A8R8G8B8, Pool::SystemMem, &copy),
              kOk);
    EXPECT_EQ(front ? device->GetFrontBufferData(copy) : device->GetRenderTargetData(back, copy), kOk);
    LockedRect locked;
    EXPECT_EQ(copy->LockRect(&locked, nullptr, lock::kReadOnly), kOk);
    uint32_t pixel = 0;
    std::memcpy(&pixel,
                static_cast<uint8_t*>(locked.bits) + (desc.height / 2) * locked.pitch + (desc.width / 2) * 4, 4);
    copy->UnlockRect();
    copy->Release();
    back->Release();
    return pixel;
  }

  SDL_Window* window_ = nullptr;
  IFactory* factory_ = nullptr;
};

TEST_F(GlWindowTest, AdaptersAreTheDisplays) {
  ASSERT_GE(factory_->GetAdapterCount(), 1u);
  AdapterIdentifier id;
  ASSERT_EQ(factory_->GetAdapterIdentifier(0, 0, &id), kOk);
  EXPECT_STREQ(id.deviceName, "\\\\.\\DISPLAY1");
  EXPECT_STRNE(id.description, "");
  DisplayMode desktop;
  ASSERT_EQ(factory_->GetAdapterDisplayMode(0, &desktop), kOk);
  SDL_DisplayMode sdl;
  ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &sdl), 0);
  EXPECT_EQ(desktop.width, static_cast<uint32_t>(sdl.w));
  EXPECT_EQ(desktop.height, static_cast<uint32_t>(sdl.h));
  EXPECT_GE(factory_->GetAdapterModeCount(0, desktop.format), 1u);
}

TEST_F(GlWindowTest, PresentShowsTheClearColour) {
  struct Case {
    const char* name;
    uint32_t width;  // 0: the window's size
  };
  const Case cases[] = {{"window-sized back buffer", 0}, {"smaller back buffer, stretched", 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PresentParameters p;
    p.backBufferWidth = c.width;
    p.backBufferHeight = c.width;
    p.backBufferFormat = Format::A8R8G8B8;
    p.windowed = 1;
    p.deviceWindow = window_;
    p.swapEffect = swapeffect::kCopy;
    p.presentationInterval = presentinterval::kImmediate;
    IDevice* device = nullptr;
    ASSERT_EQ(factory_->CreateDevice(0, DeviceType::Hal, window_, create::kMultithreaded, &p, &device), kOk);
    EXPECT_EQ(p.backBufferWidth, c.width == 0 ? 64u : c.width);
    for (uint32_t colour : {0xFF2040A0u, 0xFFA04020u}) {
      ASSERT_EQ(device->Clear(0, nullptr, clear::kTarget, colour, 1.0f, 0), kOk);
      EXPECT_EQ(ReadCentre(device, false), colour);  // the back buffer before the swap
      ASSERT_EQ(device->Present(), kOk);
      EXPECT_EQ(ReadCentre(device, true), colour);   // what the present showed
    }
    EXPECT_EQ(GetGlErrorCount(device), 0u);
    EXPECT_EQ(device->Release(), 0u);
  }
}

}  // namespace
}  // namespace devicekit::gl::test
