// The renderer's device over the GL back-end, headless on EGL surfaceless (llvmpipe), for the
// pixel tests of render targets and render-state helpers: a 64 x 64 back buffer made by the real
// CRenderDevice::Create, a program that draws a flat colour, one that writes four targets, one
// that copies a texture, a quad drawn in clip space, and readbacks. Without an EGL display (or a
// build without the GL back-end) every test is skipped with the reason.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/render/device/DeviceBackend.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/targets/RenderTargetSet.h"
#include "engine/render/targets/TargetTexture.h"
#include "engine/render/thread/RendererRequest.h"
#include "kits/device/gl/GlDevice.h"
#include "tests/render/thread/FakeClientValues.h"

namespace qv::test {

// Gives pixel tests a real GL device and the few objects they draw with. SetUp publishes the
// client values, selects the back-end, creates the renderer's device and then builds the programs,
// the vertex declaration and the quad buffer on it. A test picks a program, draws with DrawQuad or
// DrawFullScreen, and checks the target through ReadPixels or ReadBytes and CountDifferent.
// TearDown takes the objects off the device and releases them before the device itself, then
// resets the global back-end choice and client values.
inline constexpr uint32_t kGlBackBufferSize = 64;

class GlRenderDeviceTest : public ::testing::Test {
 protected:
  // 24 bytes: the position at offset 0 and the texture coordinates at offset 16. The element list
  // in SetUp repeats these offsets and must change along with this struct.
  struct Vertex {
    float x, y, z, w;
    float u, v;
  };

  // The client values and the back-end have to be in place before Create. A skip returns from here
  // with device still null, and TearDown runs all the same, hence its null check.
  void SetUp() override {
    // llvmpipe's rasteriser threads: few and fixed on a shared machine.
    setenv("LP_NUM_THREADS", "2", 0);
    clientValues.values["ShadowMapSize"] = "256";
    clientValues.values["DrawShadows"] = "1";
    SetRendererClientValues(&clientValues);
    UseDeviceBackend(DeviceBackendKind::kGl);
    RendererRequest request;
    request.settings.width = kGlBackBufferSize;
    request.settings.height = kGlBackBufferSize;
    DeviceSettings result;
    if (!GetRenderDevice().Create(request, true, result)) {
      GTEST_SKIP() << "no GL device here (no EGL surfaceless display, or a build without the GL back-end)";
    }
    device = GetRenderDevice().GetDevice();
    solid = MakeProgram(kSolidFragment);
    fourTargets = MakeProgram(kFourTargetsFragment);
    // This fragment shader samples a texture, so the program needs the sampler binding that the
    // other two go without.
    copy = MakeProgram(kCopyFragment, true);
    // The second number of an element is its byte offset in Vertex: the coordinates follow four
    // floats, 4 * 4 = 16. kDeclEnd closes the list.
    const devicekit::VertexElement elements[] = {
        {0, 0, devicekit::decltype_::kFloat4, devicekit::kDeclMethodDefault, devicekit::declusage::kPosition,
         0},
        {0, 16, devicekit::decltype_::kFloat2, devicekit::kDeclMethodDefault, devicekit::declusage::kTexCoord,
         0},
        devicekit::kDeclEnd,
    };
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), devicekit::kOk);
    // Room for 16 vertices, 384 bytes; DrawQuad fills 4 of them, 96 bytes. The dynamic usage goes
    // with the discarding lock there.
    ASSERT_EQ(device->CreateVertexBuffer(16 * sizeof(Vertex),
                                         devicekit::usage::kDynamic | devicekit::usage::kWriteOnly, 0,
                                         devicekit::Pool::Default, &quad),
              devicekit::kOk);
    // The tests look at targets and states, not at culling or the depth test unless they say so.
    device->SetRenderState(devicekit::RenderState::CullMode, devicekit::cull::kNone);
    device->SetRenderState(devicekit::RenderState::ZEnable, 0);
  }

  void TearDown() override {
    if (device != nullptr) {
      // Read while the device still exists, and before the clean-up calls below can add to the
      // count.
      EXPECT_EQ(devicekit::gl::GetGlErrorCount(device), 0u) << "GL reported errors (see the log)";
      // The program, declaration and stream are taken off the device first, so nothing released
      // below is still set for drawing.
      device->SetShaderProgram(nullptr);
      device->SetVertexDeclaration(nullptr);
      device->SetStreamSource(0, nullptr, 0, 0);
      // The casts give the list one common element type, which the braces need to form a range.
      for (devicekit::IObject* object :
           {static_cast<devicekit::IObject*>(solid), static_cast<devicekit::IObject*>(fourTargets),
            static_cast<devicekit::IObject*>(copy), static_cast<devicekit::IObject*>(declaration),
            static_cast<devicekit::IObject*>(quad)}) {
        // Null when SetUp stopped at a fatal failure before making the object.
        if (object != nullptr) object->Release();
      }
    }
    EXPECT_EQ(FirstTargetTexture(), nullptr) << "a target texture outlived its sets";
    GetRenderDevice().Release();
    UseDeviceBackend(DeviceBackendKind::kAutomatic);
    // The registered pointer leads to a member of this fixture, so it must be cleared before the
    // fixture is destroyed.
    SetRendererClientValues(nullptr);
  }

  // Builds a program from the shared vertex shader and the given fragment shader. A failure is
  // recorded with the compiler's log, but the caller carries on with whatever pointer came back.
  devicekit::IShaderProgram* MakeProgram(const char* fragment, bool sampled = false) {
    const devicekit::ShaderSamplerBinding sampler{"image", 0};
    devicekit::ShaderProgramDesc desc;
    desc.name = "target test";
    desc.vertexSource = kVertex;
    desc.fragmentSource = fragment;
    // Points at the local above, which lives until CreateShaderProgram has returned.
    desc.samplers = sampled ? &sampler : nullptr;
    desc.samplerCount = sampled ? 1 : 0;
    char log[2048] = {};
    devicekit::IShaderProgram* program = nullptr;
    EXPECT_EQ(device->CreateShaderProgram(desc, &program, log, sizeof log), devicekit::kOk) << log;
    return program;
  }

  // The colour is stored in the one shared program, so a later call replaces it for the draws that
  // follow.
  void UseSolid(float r, float g, float b, float a) {
    const float colour[4] = {r, g, b, a};
    solid->SetFloats(solid->FindUniform("colour"), colour, 4);
    device->SetShaderProgram(solid);
  }

  // The rectangle [x0, x1] x [y0, y1] in clip space at depth z, texture coordinates 0..1.
  void DrawQuad(float x0, float y0, float x1, float y1, float z = 0.5f) {
    // Strip order: the two corners at y0, then the two at y1. v is 1 at y0 and 0 at y1, so with y0
    // < y1 the texture's first row lands on the upper edge.
    const Vertex vertices[4] = {
        {x0, y0, z, 1.0f, 0.0f, 1.0f},
        {x1, y0, z, 1.0f, 1.0f, 1.0f},
        {x0, y1, z, 1.0f, 0.0f, 0.0f},
        {x1, y1, z, 1.0f, 1.0f, 0.0f},
    };
    void* data = nullptr;
    // The old contents may be discarded because all four vertices are rewritten. A failed ASSERT
    // here leaves DrawQuad, not the test that called it.
    ASSERT_EQ(quad->Lock(0, sizeof vertices, &data, devicekit::lock::kDiscard), devicekit::kOk);
    std::memcpy(data, vertices, sizeof vertices);
    ASSERT_EQ(quad->Unlock(), devicekit::kOk);
    device->SetVertexDeclaration(declaration);
    ASSERT_EQ(device->SetStreamSource(0, quad, 0, sizeof(Vertex)), devicekit::kOk);
    // Four strip vertices make two triangles.
    ASSERT_EQ(device->DrawPrimitive(devicekit::PrimitiveType::TriangleStrip, 0, 2), devicekit::kOk);
  }
  void DrawFullScreen(float z = 0.5f) { DrawQuad(-1.0f, -1.0f, 1.0f, 1.0f, z); }

  // The bytes of level 0 of a render-target texture, rows top first, without padding.
  std::vector<uint8_t> ReadBytes(devicekit::ITexture* texture, uint32_t bytesPerPixel) {
    devicekit::SurfaceDesc desc;
    texture->GetLevelDesc(0, &desc);
    devicekit::ITexture* staging = nullptr;
    std::vector<uint8_t> bytes;
    // The copy needs a system-memory surface of the same size and format as the target, so the
    // staging texture is made from the target's own descriptor.
    if (device->CreateTexture(desc.width, desc.height, 1, 0, desc.format, devicekit::Pool::SystemMem,
                              &staging) != devicekit::kOk) {
      ADD_FAILURE() << "no staging texture";
      return bytes;
    }
    devicekit::ISurface* source = nullptr;
    devicekit::ISurface* destination = nullptr;
    texture->GetSurfaceLevel(0, &source);
    staging->GetSurfaceLevel(0, &destination);
    EXPECT_EQ(device->GetRenderTargetData(source, destination), devicekit::kOk);
    devicekit::LockedRect locked;
    EXPECT_EQ(staging->LockRect(0, &locked, nullptr, devicekit::lock::kReadOnly), devicekit::kOk);
    // bytesPerPixel has to match the format: a 64 x 64 target at 4 bytes gives 16384 bytes.
    bytes.resize(static_cast<size_t>(desc.width) * desc.height * bytesPerPixel);
    for (uint32_t y = 0; y < desc.height; ++y) {
      std::memcpy(bytes.data() + static_cast<size_t>(y) * desc.width * bytesPerPixel,
                  static_cast<const uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch,
                  static_cast<size_t>(desc.width) * bytesPerPixel);
    }
    staging->UnlockRect(0);
    // GetSurfaceLevel hands out a reference each time, so both surfaces are released as well as
    // the staging texture.
    source->Release();
    destination->Release();
    staging->Release();
    return bytes;
  }
  // A8R8G8B8 pixels as 0xAARRGGBB.
  std::vector<uint32_t> ReadPixels(devicekit::ITexture* texture) {
    const std::vector<uint8_t> bytes = ReadBytes(texture, 4);
    std::vector<uint32_t> pixels(bytes.size() / 4);
    // On a little-endian machine the bytes B, G, R, A in memory read as the number 0xAARRGGBB.
    std::memcpy(pixels.data(), bytes.data(), bytes.size());
    return pixels;
  }

  // Pixels of a width-wide image inside [x0, x1) x [y0, y1) that differ from `value`.
  static uint32_t CountDifferent(const std::vector<uint32_t>& image, uint32_t width, uint32_t x0, uint32_t y0,
                                 uint32_t x1, uint32_t y1, uint32_t value) {
    uint32_t different = 0;
    for (uint32_t y = y0; y < y1; ++y) {
      // The caller keeps the rectangle inside the image, since the index is not checked. For (0,
      // 0, 64, 64) at width 64 it covers 4096 pixels.
      for (uint32_t x = x0; x < x1; ++x) different += image[y * width + x] != value ? 1u : 0u;
    }
    return different;
  }

  FakeClientValues clientValues;
  // Borrowed from GetRenderDevice(), which releases it; the five objects below are the fixture's
  // own to release.
  devicekit::IDevice* device = nullptr;
  devicekit::IShaderProgram* solid = nullptr;
  devicekit::IShaderProgram* fourTargets = nullptr;
  devicekit::IShaderProgram* copy = nullptr;
  devicekit::IVertexDeclaration* declaration = nullptr;
  devicekit::IVertexBuffer* quad = nullptr;

 private:
  // The position passes through unchanged, so the corners given to DrawQuad are clip-space
  // coordinates already.
  static constexpr const char* kVertex = R"(
layout(location = QV_ATTR_POSITION0) in vec4 position;
layout(location = QV_ATTR_TEXCOORD0) in vec2 uv;
out vec2 vUv;
void main() {
  gl_Position = position;
  vUv = uv;
}
)";
  // UseSolid looks the uniform up by this name.
  static constexpr const char* kSolidFragment = R"(
uniform vec4 colour;
out vec4 result;
void main() { result = colour; }
)";
  // A different colour per target, so swapped targets show: in A8R8G8B8 they read 0xFFFF0000,
  // 0xFF00FF00, 0xFF0000FF and 0xFFFFFF00.
  static constexpr const char* kFourTargetsFragment = R"(
layout(location = 0) out vec4 first;
layout(location = 1) out vec4 second;
layout(location = 2) out vec4 third;
layout(location = 3) out vec4 fourth;
void main() {
  first = vec4(1.0, 0.0, 0.0, 1.0);
  second = vec4(0.0, 1.0, 0.0, 1.0);
  third = vec4(0.0, 0.0, 1.0, 1.0);
  fourth = vec4(1.0, 1.0, 0.0, 1.0);
}
)";
  // The sampler's name must equal the one in MakeProgram's binding, which ties it to sampler 0.
  static constexpr const char* kCopyFragment = R"(
uniform sampler2D image;
in vec2 vUv;
out vec4 result;
void main() { result = texture(image, vUv); }
)";
};

}  // namespace qv::test
