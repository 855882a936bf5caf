// What the scene frame draws over and into the lit rooms, probed on GL: overlay rectangles of the
// late layers cover exactly the pixels whose centres they contain, in their colour; translucent
// panes of the second list blend far to near (the near pane's colour wins where they overlap,
// from either side); the sub-view window on the dividing wall shows its own camera's view.
#include <gtest/gtest.h>

#include "engine/model/render/ModelRenderObject.h"
#include "engine/render/handles/OverlayHandle.h"
#include "tests/render/pixels/ScenePixelsFixture.h"

namespace qv::test {
namespace {

// Ambient light of 1 and nothing else: every lit surface shows its own colour exactly.
RenderSceneParams AmbientSceneParams() {
  RenderSceneParams params = DarkSceneParams();
  params.ambientColour = Vec3{1.0f, 1.0f, 1.0f};
  return params;
}

// The arena's wall colour (game/materials/arena/wall.matdesc).
constexpr Vec3 kWallColour{0.6f, 0.6f, 0.65f};

Vec3 Bytes(const Vec3& colour) { return Vec3{colour.x * 255.0f, colour.y * 255.0f, colour.z * 255.0f}; }

// Looking north from the south room at the sub-view window on the dividing wall.
ProbeView WindowView() {
  ProbeView view;
  view.camera.position = Vec3{-190.0f, 36.0f, 0.0f};
  return view;
}

class LayerPixelsTest : public ScenePixelsTest {
 protected:
  void ExpectColour(const PixelImage& image, int x, int y, const Vec3& expected, const char* what) {
    const uint32_t p = image.At(x, y);
    EXPECT_NEAR(float((p >> 16) & 0xFF), expected.x, 3.0f) << what << " red at " << x << ", " << y;
    EXPECT_NEAR(float((p >> 8) & 0xFF), expected.y, 3.0f) << what << " green at " << x << ", " << y;
    EXPECT_NEAR(float(p & 0xFF), expected.z, 3.0f) << what << " blue at " << x << ", " << y;
  }

  // A glass pane (the arena's glass mesh, facing +z or -z) in the second translucent list.
  CSceneRenderableHandle* AddPane(const Vec3& centre, uint32_t colour) {
    SceneModelInstanceDescription pane;
    pane.transform.position = centre;
    pane.placed = true;
    pane.colour = colour;
    pane.drawList = 3;
    pane.shadowLevel = 3;
    pane.localSphere.radius = 61.0f;
    CSceneRenderableHandle* handle = nullptr;
    static_cast<IRenderer&>(renderer).CreateModelRenderObject(pane, handle);
    EXPECT_NE(handle, nullptr);
    if (handle == nullptr) return nullptr;
    renderables.push_back(handle);
    EXPECT_EQ(handle->GetType(), kRenderableTypeModelInstance);
    auto* model = static_cast<CModelRenderObject*>(handle);
    model->LoadMesh("models\\glass.mesh");
    model->RequestMesh("models\\glass.mesh");
    model->SetRenderString(0, "materials\\arena\\glass.mat");
    return handle;
  }
};

TEST_F(LayerPixelsTest, OverlaysOfTheLateLayersCoverExactlyTheirPixels) {
  const ProbeView view = WindowView();
  DrawViewUntilLoaded(view, AmbientSceneParams(), 0);
  ASSERT_FALSE(HasFatalFailure());
  struct Case {
    uint8_t layer;
    float rect[4];  // left, top, right, bottom: fractions of the view
    uint32_t colour;
    int pixels[4];  // the covered pixels: first and one past the last column and row
  };
  // Edges on whole pixels, and edges between them. The device places pixel centres at whole
  // coordinates (the screen-space convention the engine draws for), and a pixel is covered when
  // its centre lies inside, left and top edges included: 0.1 x 192 = 19.2 covers from column 20
  // and 0.3 x 192 = 57.6 up to column 57.
  const Case cases[] = {
      {4, {0.25f, 0.25f, 0.75f, 0.5f}, 0xFFFF0000u, {48, 27, 144, 54}},
      {5, {0.1f, 0.1f, 0.3f, 0.4f}, 0xFF00FF00u, {20, 11, 58, 44}},
      {5, {0.6f, 0.7f, 0.9f, 0.95f}, 0xFF0000FFu, {116, 76, 173, 103}},
      // Colours between 0 and 1 arrive as they were given (no sRGB conversion on the way).
      {4, {0.0f, 0.8f, 0.125f, 1.0f}, 0xFF808080u, {0, 87, 24, 108}},
      {5, {0.875f, 0.0f, 1.0f, 0.25f}, 0xFF336699u, {168, 0, 192, 27}},
  };
  for (const Case& c : cases) {
    COverlayHandle* overlay = nullptr;
    static_cast<IRenderer&>(renderer).CreateOverlay(&overlay, nullptr, nullptr, c.layer, 0);
    ASSERT_NE(overlay, nullptr);
    overlays.push_back(overlay);
    overlay->SetDestRect(c.rect[0], c.rect[1], c.rect[2], c.rect[3]);
    overlay->SetSourceRect(0.0f, 0.0f, 1.0f, 1.0f);
    overlay->SetColor(c.colour);
  }
  const PixelImage image = Draw(view, AmbientSceneParams());
  ASSERT_FALSE(HasFatalFailure());
  for (uint32_t y = 0; y < kImageHeight; ++y) {
    for (uint32_t x = 0; x < kImageWidth; ++x) {
      uint32_t expected = 0;  // not an overlay's colour
      for (const Case& c : cases) {
        if (int(x) >= c.pixels[0] && int(x) < c.pixels[2] && int(y) >= c.pixels[1] && int(y) < c.pixels[3]) {
          expected = c.colour;
        }
      }
      const uint32_t got = image.At(int(x), int(y)) | 0xFF000000u;
      if (expected != 0) {
        EXPECT_EQ(got, expected) << "inside at " << x << ", " << y;
      } else {
        for (const Case& c : cases) EXPECT_NE(got, c.colour) << "outside at " << x << ", " << y;
      }
    }
  }
}

// Two panes one behind the other, one red and one green, over black. Drawn far to near, the near
// pane covers the far one's light by its alpha (the glass material's 0.35): where they overlap the
// near pane's channel is what it shows alone and the far pane's is what it shows alone times
// 1 - 0.35. Seen from the other side the roles swap.
TEST_F(LayerPixelsTest, TranslucentPanesBlendFarToNear) {
  const Vec3 red{-560.0f, 40.0f, -700.0f};
  const Vec3 green{-500.0f, 40.0f, -500.0f};
  AddPane(red, 0xFFFF0000u);
  AddPane(green, 0xFF00FF00u);
  constexpr float kGlassAlpha = 0.35f;
  struct Side {
    const char* what;
    Vec3 eye;
    float yaw;
    bool greenNear;
  };
  const Side sides[] = {{"from the south", {-530.0f, 40.0f, -1100.0f}, 0.0f, false},
                        {"from the north", {-530.0f, 40.0f, -100.0f}, 3.14159265f, true}};
  for (const Side& side : sides) {
    SCOPED_TRACE(side.what);
    ProbeView view;
    view.camera.position = side.eye;
    view.camera.rotation = YawPitch(side.yaw, 0.0f);
    const Vec3 overlapPoint{-530.0f, 40.0f, -600.0f};
    if (&side == &sides[0]) {
      // Until both panes draw: the overlap's red and green both above the black behind them.
      bool drawn = false;
      for (int i = 0; i < kMostLoadFrames && !drawn; ++i) {
        const PixelImage image = Draw(view, DarkSceneParams());
        ASSERT_FALSE(HasFatalFailure());
        const Vec3 at = Project(view, overlapPoint);
        const Vec3 c = image.Mean(at.x, at.y, 0);
        drawn = c.x > 10.0f && c.y > 10.0f;
      }
      ASSERT_TRUE(drawn) << "the panes never drew";
    }
    const PixelImage image = Draw(view, DarkSceneParams());
    ASSERT_FALSE(HasFatalFailure());
    // Each pane alone, just outside the overlap on its own side.
    const Vec3 redAt = Project(view, Vec3{red.x - 35.0f, 40.0f, red.z});
    const Vec3 greenAt = Project(view, Vec3{green.x + 35.0f, 40.0f, green.z});
    const float redAlone = image.Mean(redAt.x, redAt.y, 1).x;
    const float greenAlone = image.Mean(greenAt.x, greenAt.y, 1).y;
    ASSERT_GT(redAlone, 20.0f);
    ASSERT_GT(greenAlone, 20.0f);
    EXPECT_LT(image.Mean(redAt.x, redAt.y, 1).y, 2.0f) << "the red pane alone lets no green through";
    EXPECT_LT(image.Mean(greenAt.x, greenAt.y, 1).x, 2.0f) << "the green pane alone lets no red through";

    const Vec3 at = Project(view, overlapPoint);
    const Vec3 both = image.Mean(at.x, at.y, 1);
    const float nearAlone = side.greenNear ? greenAlone : redAlone;
    const float farAlone = side.greenNear ? redAlone : greenAlone;
    EXPECT_NEAR(side.greenNear ? both.y : both.x, nearAlone, 3.0f) << "the near pane's channel";
    EXPECT_NEAR(side.greenNear ? both.x : both.y, farAlone * (1.0f - kGlassAlpha), 3.0f)
        << "the far pane's channel";
  }
}

// The sub-view camera stands high in the north room looking straight down at the floor, so the
// window shows nothing but floor; around it the main view sees the dividing wall.
TEST_F(LayerPixelsTest, TheSubViewWindowShowsItsOwnView) {
  const ProbeView view = WindowView();
  RenderSceneParams params = AmbientSceneParams();
  DrawViewUntilLoaded(view, params, 0);
  ASSERT_FALSE(HasFatalFailure());
  // The window's corners (tools/scenegen: x -300 to -80, y 8 to 64, just before z 330).
  const Vec3 topLeft = Project(view, Vec3{-300.0f, 64.0f, 329.0f});
  const Vec3 bottomRight = Project(view, Vec3{-80.0f, 8.0f, 329.0f});
  const int left = int(std::ceil(topLeft.x)) + 1;
  const int top = int(std::ceil(topLeft.y)) + 1;
  const int right = int(std::floor(bottomRight.x)) - 1;
  const int bottom = int(std::floor(bottomRight.y)) - 1;
  ASSERT_LT(left + 4, right);
  ASSERT_LT(top + 4, bottom);

  struct Case {
    const char* what;
    uint8_t enable;
    Vec3 window;
  };
  const Case cases[] = {{"sub-view off: the wall", 0, Bytes(kWallColour)},
                        {"sub-view on: the floor below its camera", 1, Bytes(kFloorColour)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    params.subViews[0].transform.position = Vec3{-500.0f, 150.0f, 800.0f};
    params.subViews[0].transform.rotation = YawPitch(0.0f, 1.5f);
    params.subViews[0].scale = 0.0f;
    params.subViews[0].enable = c.enable;
    Draw(view, params);
    const PixelImage image = Draw(view, params);
    ASSERT_FALSE(HasFatalFailure());
    for (int y = top; y <= bottom; y += 2) {
      for (int x = left; x <= right; x += 3) ExpectColour(image, x, y, c.window, "in the window");
    }
    // The wall just above the window and beside it, either way.
    for (int x = left; x <= right; x += 5) ExpectColour(image, x, top - 4, Bytes(kWallColour), "above");
    ExpectColour(image, left - 4, (top + bottom) / 2, Bytes(kWallColour), "left of the window");
    ExpectColour(image, right + 4, (top + bottom) / 2, Bytes(kWallColour), "right of the window");
  }
}

}  // namespace
}  // namespace qv::test
