// The UI renderer made by its render-service step over the engine's device on the null back-end:
// a movie view's quads and glyphs reach the device as draw calls, with engine textures bound.
#include <gtest/gtest.h>

#include "engine/render/device/DeviceBackend.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/image/TextureImage.h"
#include "engine/render/texture/Texture.h"
#include "engine/render/thread/RendererRequest.h"
#include "engine/render/ui/UIRenderer.h"
#include "engine/ui/UIEngineTexture.h"
#include "kits/device/null/NullDevice.h"
#include "tests/render/thread/FakeClientValues.h"

namespace qv::test {
namespace {

// Brings up the engine's device on the null back end with the UI renderer service on top, and
// takes both down after each test. The renderer depends on the device, so it is created after the
// device and forgotten before the device is released. The control object gives access to the log
// of device calls.
class UIRendererDeviceTest : public testing::Test {
 protected:
  void SetUp() override {
    SetRendererClientValues(&values_);
    UseNullDeviceBackend(devicekit::null::NullScript());
    RendererRequest request;
    request.settings.width = 64;
    request.settings.height = 64;
    DeviceSettings result;
    ASSERT_TRUE(GetRenderDevice().Create(request, true, result));
    ASSERT_TRUE(CreateUIRendererService());
    ASSERT_TRUE(GetUIRenderer()->IsCreated());
    control_ = devicekit::null::GetControl(GetRenderDevice().GetDevice());
    // Throws away the calls made during creation, so the next TakeLog returns just what the test
    // itself caused.
    control_->TakeLog();
  }
  void TearDown() override {
    ForgetUIRendererService();
    GetRenderDevice().Release();
    UseDeviceBackend(DeviceBackendKind::kAutomatic);
    // The values are a member of this fixture, so the global pointer to them must be cleared
    // before the fixture is destroyed.
    SetRendererClientValues(nullptr);
  }

  FakeClientValues values_;
  devicekit::null::INullControl* control_ = nullptr;
};

TEST_F(UIRendererDeviceTest, AMovieViewsQuadsAndGlyphsReachTheDevice) {
  CTextureImage image;
  ASSERT_TRUE(image.Create2D(GetDefaultPixelFormat(), 8, 8, 1));
  CTexture* texture = CreateTextureFromImage(image, 0);
  ASSERT_NE(texture, nullptr);
  {
    // The texture as the UI manager's image creator hands it over (no resource in this test).
    struct Callback {
      uikit::ITextureManager* textures = nullptr;
      // Static, because the renderer takes a plain function pointer and a user pointer; the second
      // argument brings the object back.
      static void Take(uikit::ITextureManager* textures, void* self) {
        static_cast<Callback*>(self)->textures = textures;
      }
    } callback;
    // The renderer already exists, so the callback runs inside this call and the pointer can be
    // checked on the next line.
    GetUIRenderer()->SetRenderCallback(&Callback::Take, &callback);
    ASSERT_NE(callback.textures, nullptr);
    UIEngineTexture engine{nullptr, texture};
    uikit::TRef<uikit::IImage> kitImage = uikit::GetKit().CreateImage(8, 8);
    uikit::TRef<uikit::ITexture> kitTexture = callback.textures->CreateTexture(&engine, nullptr, 8, 8, *kitImage);

    uikit::TRef<uikit::IFont> font = uikit::GetKit().CreateSystemFontProvider()->FindFont("DejaVu Sans", 0);
    // The test needs this font from the system's provider and stops here if it was not found.
    ASSERT_TRUE(font);
    uikit::CDrawList list;
    uikit::SDrawQuad quad;
    quad.rect = uikit::SRectF{0, 0, 16, 16};
    quad.texture = kitTexture;
    list.AddQuad(quad);
    uikit::SGlyphRun run;
    run.font = font;
    run.pixelSize = 16;
    run.clip = uikit::SRectF{0, 0, 64, 64};
    // The glyph is looked up by its index in the font, not by character code, and placed inside
    // the clip rectangle set above.
    run.glyphs.push_back(uikit::SDrawGlyph{font->GlyphIndex(U'W'), 4, 40});
    list.AddGlyphRun(std::move(run));
    UIMovieView view;
    // The draw list is moved into the frame and must not be used afterwards.
    view.main.frame = uikit::MakeRef<uikit::CDrawFrame>(std::move(list));
    GetUIRenderer()->DrawMovie(view);
    // The callback object is local to this block, so it is unhooked before it goes out of scope; a
    // later call would write into a dead object. The end of the block also drops the kit texture,
    // which leads to the queued release checked below.
    GetUIRenderer()->SetRenderCallback(nullptr, nullptr);
  }
  std::vector<const void*> textures;
  const void* bound = nullptr;
  for (const devicekit::null::Call& call : control_->TakeLog()) {
    // Replays the log to learn what each draw used: a SetTexture whose first argument is 0 updates
    // the current texture, and a draw records it. Set A, draw, set B, draw gives A, B.
    if (call.kind == devicekit::null::CallKind::SetTexture && call.args[0] == 0) bound = call.object;
    if (call.kind == devicekit::null::CallKind::DrawPrimitive) textures.push_back(bound);
  }
  // One draw for the quad and one for the glyph run, in the order they were added to the list. The
  // quad must use the engine's own device texture; for the glyph it is enough that some texture is
  // bound.
  ASSERT_EQ(textures.size(), 2u);
  EXPECT_EQ(textures[0], texture->GetDeviceTexture());
  EXPECT_NE(textures[1], nullptr);
  EXPECT_EQ(GetUIBatchesDrawn() >= 2u, true);
  // The kit texture went on the test thread: its hold waits in the deferred list for an idle turn.
  EXPECT_EQ(GetUIRenderer()->GetDeferredReleases().GetQueuedCount(), 1u);
  // Called directly here, in place of the render thread's idle turn.
  GetUIRenderer()->ProcessDeferredReleases();
  EXPECT_EQ(GetUIRenderer()->GetDeferredReleases().GetQueuedCount(), 0u);
  // Destroyed last, after the deferred list has let go of its hold.
  DestroyTexture(texture);
}

}  // namespace
}  // namespace qv::test
