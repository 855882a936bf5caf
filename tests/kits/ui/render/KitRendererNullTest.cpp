// The kit renderer over the null device: what a captured frame becomes in device calls.
#include <gtest/gtest.h>

#include <cstring>

#include "KitRendererTestSupport.h"
#include "kits/device/null/NullDevice.h"
#include "kits/ui/render/RenderTextures.h"

namespace uikit::test {
namespace {

using devicekit::null::Call;
using devicekit::null::CallKind;

// Runs the renderer on a device that draws nothing but logs its calls, which the tests read
// through the control interface. The back buffer is 64 by 64, the same size as the viewport
// Capture sets up.
class KitRendererNullTest : public testing::Test {
 protected:
  void SetUp() override {
    factory_ = devicekit::null::CreateFactory();
    control_ = devicekit::null::GetControl(factory_);
    devicekit::PresentParameters p;
    p.backBufferWidth = 64;
    p.backBufferHeight = 64;
    p.backBufferFormat = devicekit::Format::A8R8G8B8;
    p.backBufferCount = 1;
    p.swapEffect = devicekit::swapeffect::kCopy;
    p.windowed = 1;
    ASSERT_EQ(factory_->CreateDevice(0, devicekit::DeviceType::Hal, nullptr,
                                     devicekit::create::kHardwareVertexProcessing, &p, &device_),
              devicekit::kOk);
    ASSERT_TRUE(kit_.Make(device_));
    // Throws away the calls made while the device, layer and renderer were created, so a test sees
    // only what it caused.
    control_->TakeLog();
  }
  // The order matters: the renderer and layer go first, then the queue releases what they handed
  // to it, and only then the device and factory. The fixture's members are destroyed after this
  // function, which would be too late for objects that need the device. The null checks cover a
  // SetUp that stopped at a failed assertion.
  void TearDown() override {
    kit_.renderer = nullptr;
    kit_.layer = nullptr;
    kit_.queue.ReleaseAll();
    if (device_ != nullptr) device_->Release();
    if (factory_ != nullptr) factory_->Release();
  }

  // A 2 x 2 pixel texture made through the layer's texture manager.
  TRef<ITexture> PixelTexture() {
    const uint32_t pixels[4] = {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu};
    TRef<IImage> image = GetKit().CreateImage(2, 2);
    return kit_.layer->GetTextureManager()->CreateTexture(nullptr, pixels, 2, 2, *image);
  }

  devicekit::IFactory* factory_ = nullptr;
  devicekit::null::INullControl* control_ = nullptr;
  devicekit::IDevice* device_ = nullptr;
  KitRenderer kit_;
};

// Each draw call with the texture bound to sampler 0 when it was made.
struct DrawnBatch {
  uint32_t start = 0;
  uint32_t primitives = 0;
  const void* texture = nullptr;
};

// Replays the log while tracking the latest texture set on sampler 0, and stamps it on each draw.
// A texture bound before the log began is not known here and shows as null. The primitive type is
// checked with EXPECT because ASSERT cannot be used in a function that returns a value.
std::vector<DrawnBatch> Draws(const std::vector<Call>& log) {
  std::vector<DrawnBatch> draws;
  const void* texture = nullptr;
  for (const Call& call : log) {
    if (call.kind == CallKind::SetTexture && call.args[0] == 0) texture = call.object;
    if (call.kind == CallKind::DrawPrimitive) {
      EXPECT_EQ(call.args[0], static_cast<uint32_t>(devicekit::PrimitiveType::TriangleList));
      draws.push_back(DrawnBatch{call.args[1], call.args[2], texture});
    }
  }
  return draws;
}

TEST_F(KitRendererNullTest, AFrameBecomesOneDrawPerRunOfItemsSharingATexture) {
  TRef<IFont> font = DejaVu();
  ASSERT_TRUE(font);
  TRef<ITexture> texture = PixelTexture();
  // The log records device objects, so the kit's texture has to be turned into its device texture
  // before the two can be compared.
  const void* image = DeviceTextureOf(texture.Get());
  ASSERT_NE(image, nullptr);
  CDrawList list;
  list.AddQuad(Quad(0, 0, 8, 8, 0xFFFF0000u));
  list.AddQuad(Quad(8, 0, 16, 8, 0xFF00FF00u));
  list.AddQuad(Quad(0, 8, 8, 16, 0xFFFFFFFFu, texture));
  list.AddGlyphRun(GlyphRun(*font, "Hi", 4, 40, 16, 0xFF000000u));
  list.AddQuad(Quad(20, 20, 30, 30, 0xFF0000FFu));
  kit_.Draw(Capture(std::move(list)));

  const std::vector<DrawnBatch> draws = Draws(control_->TakeLog());
  // Must stop the test on a mismatch, since the loop below uses the draw index to read the four
  // expected entries.
  ASSERT_EQ(draws.size(), 4u);
  struct Expected {
    uint32_t start, primitives;
    const char* texture;  // "none", "image" or "atlas"
  };
  // Each quad or glyph is two triangles, or six vertices. The two plain quads take vertices 0 to
  // 11, the image quad starts at 12, the two letters at 18 and the last quad at 30. That last quad
  // has no texture either, but it cannot join the first batch without being drawn out of order.
  const Expected expected[] = {{0, 4, "none"}, {12, 2, "image"}, {18, 4, "atlas"}, {30, 2, "none"}};
  for (size_t i = 0; i < draws.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(draws[i].start, expected[i].start);
    EXPECT_EQ(draws[i].primitives, expected[i].primitives);
    const std::string kind = expected[i].texture;
    if (kind == "none") EXPECT_EQ(draws[i].texture, nullptr);
    if (kind == "image") EXPECT_EQ(draws[i].texture, image);
    // The test has no handle on the atlas texture, so it is recognised by being neither null nor
    // the image.
    if (kind == "atlas") {
      EXPECT_NE(draws[i].texture, nullptr);
      EXPECT_NE(draws[i].texture, image);
    }
  }
  EXPECT_EQ(kit_.layer->BatchesDrawn(), 4u);
}

TEST_F(KitRendererNullTest, GlyphsThatOverflowTheAtlasAreAllDrawn) {
  TRef<IFont> font = DejaVu();
  ASSERT_TRUE(font);
  // 200-pixel capitals: a handful fill the atlas, so it starts again several times in one run.
  const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  CDrawList list;
  // The huge clip replaces the default 64 by 64 one, which would cut away most of these letters
  // and spoil the count.
  list.AddGlyphRun(GlyphRun(*font, letters, 0, 150, 200, 0xFF000000u, SRectF{-1e6f, -1e6f, 1e6f, 1e6f}));
  kit_.Draw(Capture(std::move(list)));
  uint32_t primitives = 0;
  const std::vector<DrawnBatch> draws = Draws(control_->TakeLog());
  for (const DrawnBatch& draw : draws) primitives += draw.primitives;
  // Two triangles for each of the 26 letters, 52 in all, so no letter is lost or drawn twice when
  // the atlas starts again. More than two draws shows that the run was really split.
  EXPECT_EQ(primitives, 2u * 26u);
  EXPECT_GT(draws.size(), 2u);
}

TEST_F(KitRendererNullTest, TheDevicesStatesArePutBackAfterTheFrame) {
  // Differs from the captured frame's viewport of 0, 0, 64, 64, so a renderer that left its own
  // behind would be noticed.
  const devicekit::Viewport viewport{1, 2, 30, 20, 0.0f, 1.0f};
  device_->SetViewport(viewport);
  const std::pair<devicekit::RenderState, uint32_t> states[] = {
      {devicekit::RenderState::ZEnable, 1},
      {devicekit::RenderState::AlphaBlendEnable, 0},
      {devicekit::RenderState::SrcBlend, devicekit::blend::kOne},
      {devicekit::RenderState::CullMode, devicekit::cull::kCcw},
      {devicekit::RenderState::ScissorTestEnable, 1},
  };
  for (const auto& [state, value] : states) device_->SetRenderState(state, value);
  CDrawList list;
  list.AddQuad(Quad(0, 0, 8, 8, 0xFFFF0000u));
  kit_.Draw(Capture(std::move(list)));
  for (const auto& [state, value] : states) {
    uint32_t now = 0;
    device_->GetRenderState(state, &now);
    EXPECT_EQ(now, value) << "state " << static_cast<uint32_t>(state);
  }
  devicekit::Viewport now;
  device_->GetViewport(&now);
  EXPECT_EQ(now.x, 1u);
  EXPECT_EQ(now.y, 2u);
  EXPECT_EQ(now.width, 30u);
  EXPECT_EQ(now.height, 20u);
  devicekit::IShaderProgram* program = nullptr;
  device_->GetShaderProgram(&program);
  // The test never set a program, so putting the state back means none is bound. If one is
  // returned, it comes with a reference that has to be given back.
  EXPECT_EQ(program, nullptr);
  if (program != nullptr) program->Release();
}

// A frame keeps its textures: a texture dropped by everyone else lives while a frame that uses it
// is pending, and its device texture goes only when the release queue's turn comes.
TEST_F(KitRendererNullTest, ATextureLivesWhileAFrameUsesItAndDiesThroughTheReleaseQueue) {
  TRef<ITexture> texture = PixelTexture();
  const void* deviceTexture = DeviceTextureOf(texture.Get());
  CDrawList list;
  list.AddQuad(Quad(0, 0, 8, 8, 0xFFFFFFFFu, texture));
  SDisplayCapture capture = Capture(std::move(list));
  // Drops the test's own reference, which leaves the captured frame as the holder. The raw device
  // pointer is kept only to compare with the log and is never followed.
  texture = nullptr;
  control_->TakeLog();
  // Taking the log empties it, so each call looks only at what happened since the log was last
  // taken.
  auto destroyed = [&] {
    for (const Call& call : control_->TakeLog()) {
      if (call.kind == CallKind::DestroyResource && call.object == deviceTexture) return true;
    }
    return false;
  };
  kit_.Draw(capture);
  EXPECT_EQ(Draws(control_->TakeLog()).at(0).texture, deviceTexture);
  // Drawing must not give up the texture, because the capture still holds the frame.
  EXPECT_TRUE(kit_.queue.held.empty());
  // Dropping the frame puts one object in the queue, but the device texture is not destroyed until
  // ReleaseAll runs. The two checks of the log on either side of that call show the order.
  capture.frame = nullptr;  // the last use of the texture
  EXPECT_EQ(kit_.queue.held.size(), 1u);
  EXPECT_FALSE(destroyed());
  kit_.queue.ReleaseAll();
  EXPECT_TRUE(destroyed());
}

// Items placed by the viewport's offset and cut by its scissor rectangle; texture coordinates
// follow the cut.
TEST_F(KitRendererNullTest, TheScissorRectangleCutsQuadsAndTheirTextureCoordinates) {
  TRef<ITexture> texture = PixelTexture();
  CDrawList list;
  list.AddQuad(Quad(0, 0, 20, 10, 0xFFFFFFFFu, texture));
  // The offset moves the quad to x 10 to 30 and y 5 to 15. The scissor starts at x 15 and so
  // removes 5 of its 20 pixels of width, which moves the left u to 5 / 20 = 0.25. Top, right and
  // bottom lie inside the scissor and keep their coordinates.
  SDisplayCapture capture = Capture(std::move(list), 10, 5);
  capture.viewport.flags = kViewportScissor;
  capture.viewport.scissorLeft = 15;
  capture.viewport.scissorTop = 0;
  capture.viewport.scissorWidth = 100;
  capture.viewport.scissorHeight = 100;
  kit_.Draw(capture);
  // The stream is put back after the frame: the vertex buffer is the one the log shows bound.
  const void* bound = nullptr;
  for (const Call& call : control_->TakeLog()) {
    // Null bindings are skipped because restoring the stream after the frame clears it, and that
    // call would otherwise hide the renderer's buffer.
    if (call.kind == CallKind::SetStreamSource && call.object != nullptr) bound = call.object;
  }
  ASSERT_NE(bound, nullptr);
  auto* buffer = static_cast<devicekit::IVertexBuffer*>(const_cast<void*>(bound));
  void* data = nullptr;
  // Six vertices of 20 bytes: 8 for the position, 4 for the colour and 8 for the texture
  // coordinates. The struct below must match the renderer's vertex layout, and the read starts at
  // 0 because this quad is the first thing drawn.
  ASSERT_EQ(buffer->Lock(0, 6 * 20, &data, devicekit::lock::kReadOnly), devicekit::kOk);
  struct Vertex {
    float x, y;
    uint32_t color;
    float u, v;
  };
  Vertex vertices[6];
  std::memcpy(vertices, data, sizeof vertices);
  buffer->Unlock();
  // Top-left and bottom-right corners: x from 15 (cut) to 30, y from 5 to 15; u from 0.25.
  EXPECT_FLOAT_EQ(vertices[0].x, 15.0f);
  EXPECT_FLOAT_EQ(vertices[0].y, 5.0f);
  EXPECT_FLOAT_EQ(vertices[0].u, 0.25f);
  EXPECT_FLOAT_EQ(vertices[0].v, 0.0f);
  // Vertices 0 and 5 are opposite corners of the quad's two triangles, so checking this pair
  // covers all four edges.
  EXPECT_FLOAT_EQ(vertices[5].x, 30.0f);
  EXPECT_FLOAT_EQ(vertices[5].y, 15.0f);
  EXPECT_FLOAT_EQ(vertices[5].u, 1.0f);
  EXPECT_FLOAT_EQ(vertices[5].v, 1.0f);
}

}  // namespace
}  // namespace uikit::test
