// The draw primitives on the GL device (llvmpipe, EGL surfaceless) at 256 x 256: pixel-space
// quads cover exactly their pixels (the device's half-pixel fix-up at work: pixel centres on whole
// coordinates, edges on the top-left rule), a textured quad drawn texel for pixel shows each texel
// unchanged, and a material quad takes its override block's values and decodes an sRGB-marked
// texture. Skipped where no EGL display can be made.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/string/NameHash.h"
#include "engine/render/debug/DrawPrimQuad.h"
#include "engine/render/proxy/RenderProxy.h"
#include "engine/render/targets/RendererPrivateData.h"
#include "kits/device/gl/GlDevice.h"
#include "tests/render/drawprim/DrawPrimDevices.h"
#include "tests/render/drawprim/DrawPrimMaterialFixture.h"
#include "tests/render/drawprim/DrawPrimScene.h"
#include "tests/render/drawprim/DrawPrimTestTextures.h"

namespace qv::test {
namespace {

constexpr uint32_t kBlack = 0xFF000000u;

// The set's colour after its target ends, 0xAARRGGBB, rows top first.
std::vector<uint32_t> ReadSet(DrawPrimScene& scene, devicekit::IDevice* device) {
  scene.DropTo(RenderMachineState::kInFrame);
  devicekit::ITexture* colour = scene.Set()->GetColorTexture();
  devicekit::ITexture* staging = nullptr;
  std::vector<uint32_t> pixels;
  if (device->CreateTexture(kSceneSize, kSceneSize, 1, 0, devicekit::Format::A8R8G8B8, devicekit::Pool::SystemMem,
                            &staging) != devicekit::kOk) {
    ADD_FAILURE() << "no staging texture";
    return pixels;
  }
  devicekit::ISurface* source = nullptr;
  devicekit::ISurface* destination = nullptr;
  colour->GetSurfaceLevel(0, &source);
  staging->GetSurfaceLevel(0, &destination);
  EXPECT_EQ(device->GetRenderTargetData(source, destination), devicekit::kOk);
  devicekit::LockedRect locked;
  EXPECT_EQ(staging->LockRect(0, &locked, nullptr, devicekit::lock::kReadOnly), devicekit::kOk);
  pixels.resize(kSceneSize * kSceneSize);
  for (uint32_t y = 0; y < kSceneSize; ++y) {
    std::memcpy(&pixels[y * kSceneSize], static_cast<const uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch,
                kSceneSize * sizeof(uint32_t));
  }
  staging->UnlockRect(0);
  source->Release();
  destination->Release();
  staging->Release();
  return pixels;
}

void ClearToBlack(devicekit::IDevice* device) {
  ASSERT_EQ(device->Clear(0, nullptr, devicekit::clear::kTarget | devicekit::clear::kZBuffer, kBlack, 1.0f, 0),
            devicekit::kOk);
}

class DrawPrimGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gl.Make();
    if (HasFatalFailure() || IsSkipped()) return;
    device = gl.device;
    scene.Build();
    if (HasFatalFailure()) return;
    ClearToBlack(device);
  }

  void TearDown() override {
    if (gl.Made()) {
      scene.Unwind();
      EXPECT_EQ(devicekit::gl::GetGlErrorCount(device), 0u) << "GL reported errors (see the log)";
    }
    gl.Release();
  }

  // The quad [x0, x1) x [y0, y1) in view pixels, texture coordinates 0..1 over it.
  static void AppendQuad(std::vector<DrawPrimVertex>& vertices, float x0, float y0, float x1, float y1,
                         uint32_t colour) {
    vertices.push_back({x0, y0, 0.5f, colour, 0.0f, 0.0f});
    vertices.push_back({x1, y0, 0.5f, colour, 1.0f, 0.0f});
    vertices.push_back({x1, y1, 0.5f, colour, 1.0f, 1.0f});
    vertices.push_back({x0, y1, 0.5f, colour, 0.0f, 1.0f});
  }

  GlDrawPrimDevice gl;
  devicekit::IDevice* device = nullptr;
  DrawPrimScene scene;
  IRenderDrawPrim& handle = GetDrawPrimHandle();
};

TEST_F(DrawPrimGlTest, PixelSpaceQuadsLandOnExactPixels) {
  struct Rect {
    int x0, y0, x1, y1;
    uint32_t colour;
  };
  // Corners, single pixels, odd sizes and a wide strip; opaque colours (the no-blend effect).
  const Rect rects[] = {
      {0, 0, 1, 1, 0xFFFF0000u},       {255, 255, 256, 256, 0xFF0000FFu}, {10, 20, 13, 25, 0xFF00FF00u},
      {100, 50, 164, 51, 0xFFFFFFFFu}, {37, 200, 38, 256, 0xFFFFFF00u},   {128, 128, 200, 129, 0xFF00FFFFu},
      {3, 100, 90, 150, 0xFF804020u},
  };
  std::vector<DrawPrimVertex> vertices;
  std::vector<uint32_t> expected(kSceneSize * kSceneSize, kBlack);
  for (const Rect& r : rects) {
    AppendQuad(vertices, static_cast<float>(r.x0), static_cast<float>(r.y0), static_cast<float>(r.x1),
               static_cast<float>(r.y1), r.colour);
    for (int y = r.y0; y < r.y1; ++y) {
      for (int x = r.x0; x < r.x1; ++x) expected[y * kSceneSize + x] = r.colour;
    }
  }
  handle.SetEffect(0);
  handle.SetSpace(0);
  handle.SetDepthMode(0);
  handle.DrawQuads(vertices.data(), static_cast<uint32_t>(vertices.size() / 4));
  const std::vector<uint32_t> pixels = ReadSet(scene, device);
  ASSERT_EQ(pixels.size(), expected.size());
  uint32_t wrong = 0;
  for (uint32_t i = 0; i < pixels.size(); ++i) {
    if (pixels[i] != expected[i] && wrong++ < 8) {
      ADD_FAILURE() << "pixel (" << i % kSceneSize << ", " << i / kSceneSize << "): " << std::hex << pixels[i]
                    << " where " << expected[i] << " belongs";
    }
  }
  EXPECT_EQ(wrong, 0u);
}

TEST_F(DrawPrimGlTest, ATexturedQuadDrawnTexelForPixelShowsEveryTexel) {
  constexpr uint32_t kEdge = 8;
  uint32_t texels[kEdge * kEdge];
  for (uint32_t i = 0; i < kEdge * kEdge; ++i) texels[i] = 0xFF000000u | (i * 4u) << 16 | (255u - i * 3u) << 8 | (i * 37u % 256u);
  DeviceTextureHolder texture(device, kEdge, texels);
  FakeInterfaceTexture image(texture.Get());
  std::vector<DrawPrimVertex> vertices;
  // Pixel centres sit on whole view coordinates, as the device's design had them: a texel lands on
  // a pixel when the quad's edges lie half a pixel before the first centre and after the last.
  AppendQuad(vertices, 15.5f, 23.5f, 15.5f + kEdge, 23.5f + kEdge, 0xFFFFFFFFu);
  handle.SetInterfaceTexture(&image);
  handle.DrawTexturedQuads(vertices.data(), 1);
  const std::vector<uint32_t> pixels = ReadSet(scene, device);
  ASSERT_EQ(pixels.size(), kSceneSize * kSceneSize);
  for (uint32_t y = 0; y < kEdge; ++y) {
    for (uint32_t x = 0; x < kEdge; ++x) {
      EXPECT_EQ(pixels[(24 + y) * kSceneSize + 16 + x], texels[y * kEdge + x]) << "texel (" << x << ", " << y << ")";
    }
  }
  // Nothing beside the quad.
  EXPECT_EQ(pixels[23 * kSceneSize + 16], kBlack);
  EXPECT_EQ(pixels[24 * kSceneSize + 15], kBlack);
  EXPECT_EQ(pixels[32 * kSceneSize + 23], kBlack);
  EXPECT_EQ(pixels[31 * kSceneSize + 24], kBlack);
  EXPECT_EQ(image.Count(), 1) << "the draw's own bracket gave the plane back";
}


class DrawPrimMaterialGlTest : public DrawPrimMaterialTest<GlDrawPrimDevice> {
 protected:
  void SetUp() override {
    DrawPrimMaterialTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    ClearToBlack(device);
  }
  void TearDown() override {
    if (deviceBase.Made()) {
      EXPECT_EQ(devicekit::gl::GetGlErrorCount(device), 0u) << "GL reported errors (see the log)";
    }
    DrawPrimMaterialTest::TearDown();
  }
};

// The byte of a linear value in 0..1 that an sRGB texel byte decodes to (the sRGB curve).
double DecodedSrgb(uint32_t byte) {
  const double c = byte / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

TEST_F(DrawPrimMaterialGlTest, AMaterialTakesItsBlockAndDecodesAnSrgbMarkedTexture) {
  // The material's own tint is black: only the block's shows.
  CMaterialReference* material = LoadTintedMaterial(1, {0, 0, 0, 1});
  ASSERT_NE(GetLoadedMaterial(material->GetResource()), nullptr);
  const uint32_t texel = 0xFF80C040u;
  const uint32_t texels[16] = {texel, texel, texel, texel, texel, texel, texel, texel,
                               texel, texel, texel, texel, texel, texel, texel, texel};
  struct Case {
    int left;
    bool srgb;
  };
  const Case cases[] = {{32, true}, {96, false}};
  std::vector<std::unique_ptr<DeviceTextureHolder>> textures;
  std::vector<std::unique_ptr<FakeInterfaceTexture>> images;
  for (const Case& c : cases) {
    textures.push_back(std::make_unique<DeviceTextureHolder>(device, 4, texels));
    const uint32_t mark = 1;
    if (c.srgb) {
      ASSERT_EQ(textures.back()->Get()->SetPrivateData(kRendererPrivateDataGuid, &mark, sizeof mark, 0),
                devicekit::kOk);
    }
    images.push_back(std::make_unique<FakeInterfaceTexture>(textures.back()->Get()));
    auto* block = new CRenderProxy();
    block->SetFloat4(ComputeNameHash("vTint"), 1.0f, 0.5f, 1.0f, 1.0f);
    block->SetTextureObject(ComputeNameHash("tDiffuse"), images.back().get());
    CDrawPrimQuad quad;
    quad.SetPositions(static_cast<float>(c.left), 32.0f, 32.0f, 32.0f);
    quad.SetTexCoords(0.0f, 0.0f, 1.0f, 1.0f);
    quad.SetColor(0xFFFFFFFFu);
    handle.DrawMaterialQuads(quad.GetVertices(), 1, material, block);
    block->Release();
  }
  const std::vector<uint32_t> pixels = ReadSet(scene, device);
  ASSERT_EQ(pixels.size(), kSceneSize * kSceneSize);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.srgb ? "sRGB-marked" : "plain");
    const auto channel = [&](uint32_t byte, double tint) {
      const double linear = c.srgb ? DecodedSrgb(byte) : byte / 255.0;
      return static_cast<int>(std::lround(linear * tint * 255.0));
    };
    const int expected[3] = {channel(0x80, 1.0), channel(0xC0, 0.5), channel(0x40, 1.0)};
    for (const int y : {33, 48, 62}) {
      for (const int x : {c.left + 1, c.left + 16, c.left + 30}) {
        const uint32_t pixel = pixels[y * kSceneSize + x];
        const int actual[3] = {static_cast<int>(pixel >> 16 & 0xFF), static_cast<int>(pixel >> 8 & 0xFF),
                               static_cast<int>(pixel & 0xFF)};
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1) << "(" << x << ", " << y << ") channel " << i;
      }
    }
  }
  material->Release();
}

}  // namespace
}  // namespace qv::test
