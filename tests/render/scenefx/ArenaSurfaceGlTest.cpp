// The arena's surface effect on the GL device, into a real target set: the depth technique writes
// the view-space depth into the linear-depth target, and the G-buffer technique writes each of the
// four targets of the G-buffer layout what the lights read back from it (no glow in the colour,
// the view-space normal as n x 0.5 + 0.5, the albedo, the specular colour and gloss).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/render/targets/RenderTargetSet.h"
#include "engine/render/targets/RenderTargetSetCreation.h"
#include "tests/render/scenefx/BuiltEffectPixels.h"
#include "tests/render/targets/SetHolder.h"

namespace qv {
namespace {

namespace sc = shader_constants;
using test::kGlBackBufferSize;
using test::SetConstantFloats;
using test::SetHolder;

constexpr uint32_t kSize = kGlBackBufferSize;

class ArenaSurfaceGlTest : public test::BuiltEffectGlTest {
 protected:
  void TearDown() override {
    if (device != nullptr) {
      device->SetVertexDeclaration(nullptr);
      device->SetStreamSource(0, nullptr, 0, 0);
    }
    if (meshDeclaration != nullptr) meshDeclaration->Release();
    if (meshQuad != nullptr) meshQuad->Release();
    test::BuiltEffectGlTest::TearDown();
  }

  // A full-screen quad of mesh vertices (position, normal) at depth 0.5, facing the eye.
  void MakeMeshQuad() {
    const devicekit::VertexElement elements[] = {
        {0, 0, devicekit::decltype_::kFloat3, devicekit::kDeclMethodDefault, devicekit::declusage::kPosition,
         0},
        {0, 12, devicekit::decltype_::kFloat3, devicekit::kDeclMethodDefault, devicekit::declusage::kNormal,
         0},
        devicekit::kDeclEnd,
    };
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &meshDeclaration), devicekit::kOk);
    const float vertices[4][6] = {
        {-1, -1, 0.5f, 0, 0, -1}, {1, -1, 0.5f, 0, 0, -1}, {-1, 1, 0.5f, 0, 0, -1}, {1, 1, 0.5f, 0, 0, -1}};
    ASSERT_EQ(device->CreateVertexBuffer(sizeof vertices, devicekit::usage::kWriteOnly, 0,
                                         devicekit::Pool::Managed, &meshQuad),
              devicekit::kOk);
    void* data = nullptr;
    ASSERT_EQ(meshQuad->Lock(0, sizeof vertices, &data, 0), devicekit::kOk);
    std::memcpy(data, vertices, sizeof vertices);
    ASSERT_EQ(meshQuad->Unlock(), devicekit::kOk);
  }

  void DrawMesh(uint32_t passGroup) {
    uint32_t passes = 0;
    ASSERT_TRUE(effect->Begin(0, passGroup, &passes, 0));
    ASSERT_EQ(passes, 1u);
    ASSERT_TRUE(effect->BeginPass(0));
    effect->CommitChanges();
    device->SetVertexDeclaration(meshDeclaration);
    ASSERT_EQ(device->SetStreamSource(0, meshQuad, 0, 6 * sizeof(float)), devicekit::kOk);
    ASSERT_EQ(device->DrawPrimitive(devicekit::PrimitiveType::TriangleStrip, 0, 2), devicekit::kOk);
    effect->EndPass();
    effect->End();
  }

  devicekit::IVertexDeclaration* meshDeclaration = nullptr;
  devicekit::IVertexBuffer* meshQuad = nullptr;
};

// The middle texel of a target as 0xAARRGGBB, or its float for an R32F one.
uint32_t MiddlePixel(const std::vector<uint32_t>& pixels) { return pixels[(kSize / 2) * kSize + kSize / 2]; }

TEST_F(ArenaSurfaceGlTest, DepthAndGBufferTechniquesWriteWhatTheLightsRead) {
  ASSERT_NE(Load("shaders/arena/ArenaSurface.fxo"), nullptr);
  MakeMeshQuad();
  SetHolder set;
  ASSERT_TRUE(CreateRenderTargetSet(
      kSize, kSize, target_flags::kDepth | target_flags::kSceneBuffers | target_flags::kLinearDepth,
      devicekit::Format::A8R8G8B8, set.Slot()));
  // Clip space as it comes; the view 10 units further on than the object.
  SetConstantFloats(sc::k_mObjectToClip, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  SetConstantFloats(sc::k_mObjectToView, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 10});
  SetConstantFloats(sc::k_vObjectColor, {1.0f, 1.0f, 1.0f, 1.0f});
  SetConstantFloats(sc::k_vObjectLightColor, {0.0f, 0.0f, 0.0f, 1.0f});

  ASSERT_TRUE(set->Bind(0, IntPair{}, true, 2));
  DrawMesh(kPassGroupDepth);
  ASSERT_TRUE(set->Bind(0xFF204060u, IntPair{}, true, 3));
  DrawMesh(kPassGroupFullDeferred);
  ASSERT_TRUE(set->Unbind(IntPair{}, 0));

  const uint32_t depthBits = MiddlePixel(ReadPixels(set->GetTexture(target_kind::kLinearDepth)));
  float depth = 0.0f;
  std::memcpy(&depth, &depthBits, sizeof depth);
  EXPECT_FLOAT_EQ(depth, 10.5f);

  // The material's defaults: albedo (0.5, 0.5, 0.5, 1), specular (0.1, 0.1, 0.1, 0.3).
  const struct {
    const char* what;
    uint32_t kind;
    int channels[4];  // alpha, red, green, blue
  } targets[] = {{"colour: no glow", target_kind::kColor, {255, 0, 0, 0}},
                 {"normal (0, 0, -1)", target_kind::kSceneBuffer4, {255, 128, 128, 0}},
                 {"albedo", target_kind::kSecondSceneBuffer6, {255, 128, 128, 128}},
                 {"specular", target_kind::kSceneBuffer8, {77, 26, 26, 26}}};
  for (const auto& target : targets) {
    SCOPED_TRACE(target.what);
    const uint32_t pixel = MiddlePixel(ReadPixels(set->GetTexture(target.kind)));
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(static_cast<int>((pixel >> (24 - 8 * c)) & 0xFF), target.channels[c], 1)
          << std::hex << pixel;
    }
  }
}

}  // namespace
}  // namespace qv
