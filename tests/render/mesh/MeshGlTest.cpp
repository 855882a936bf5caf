// Per-draw stream offsets on the GL device (EGL surfaceless, llvmpipe): two records share one
// vertex buffer and a two-stream layout (positions in stream 0, colours in stream 1, each record's
// colours after its own positions); the left quad must come out red and the right one green, which
// only holds when each draw binds both streams at its own offsets. Skipped where no EGL display
// can be made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/render/device/DeviceBackend.h"
#include "engine/render/device/GlDeviceBackend.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/dynamic/VertexLayoutCache.h"
#include "engine/render/thread/RendererRequest.h"
#include "tests/render/mesh/MeshTestSupport.h"

namespace qv::test {
namespace {

constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 48;

const char* const kVertexShader = R"(
layout(location = QV_ATTR_POSITION0) in vec3 position;
layout(location = QV_ATTR_COLOR0) in vec4 colour;
out vec4 shade;
void main() { shade = colour; gl_Position = vec4(position, 1.0); }
)";
const char* const kFragmentShader = R"(
in vec4 shade;
out vec4 result;
void main() { result = shade; }
)";

void PutFloat(std::vector<uint8_t>& out, float value) {
  uint8_t bytes[4];
  std::memcpy(bytes, &value, 4);
  out.insert(out.end(), bytes, bytes + 4);
}

// A quad over x in [left, left + 1] and the full height: 4 positions (stream 0), then 4 colours
// (stream 1, D3DCOLOR bytes blue, green, red, alpha).
void AddQuad(std::vector<uint8_t>& vertices, float left, uint32_t argb) {
  // The corners go round the quad, so the triangles 0, 1, 2 and 0, 2, 3 share the diagonal and
  // cover it fully.
  const float corners[4][2] = {{left, -1}, {left, 1}, {left + 1, 1}, {left + 1, -1}};
  for (const auto& c : corners) {
    PutFloat(vertices, c[0]);
    PutFloat(vertices, c[1]);
    PutFloat(vertices, 0.5f);
  }
  for (int i = 0; i < 4; ++i) {
    // Lowest byte first: 0xFFFF0000 is stored as 00 00 FF FF, which is blue 0, green 0, red 255,
    // alpha 255.
    for (int b = 0; b < 4; ++b) vertices.push_back(static_cast<uint8_t>(argb >> (8 * b)));
  }
}

tools::MeshContent TwoColouredQuads() {
  tools::MeshContent mesh;
  // One element in each stream: 12 bytes of position in stream 0 and 4 bytes of colour in stream
  // 1.
  mesh.layouts.push_back({tools::MakeVertexElementWord(0, 2, 0, 0), tools::MakeVertexElementWord(1, 4, 5, 0)});
  AddQuad(mesh.vertices, -1, 0xFFFF0000u);  // red, at first vertex 0
  AddQuad(mesh.vertices, 0, 0xFF00FF00u);   // green, at first vertex 4 (4 x (12 + 4) = 64)
  for (int quad = 0; quad < 2; ++quad) {
    // Both quads use the indices 0 to 3, so only the record's firstVertex leads the second draw to
    // its own vertices. Its positions start at byte 64 and its colours 4 x 12 = 48 bytes later, at
    // 112.
    for (uint16_t index : {0, 1, 2, 0, 2, 3}) mesh.indices.push_back(index);
    tools::MeshDrawContent draw;
    draw.vertexCount = 4;
    draw.startIndex = 6 * quad;
    draw.firstVertex = 4 * quad;
    draw.primitiveCount = 2;
    mesh.draws.push_back(draw);
  }
  return mesh;
}

class MeshGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last argument 0 keeps a value that the environment already sets.
    setenv("LP_NUM_THREADS", "2", 0);
    std::string error;
    // Made only to learn whether a GL device can start here, and released before the render device
    // creates its own. On a skip device_ stays null, which TearDown relies on.
    devicekit::IFactory* probe = CreateGlDeviceFactory(true, &error);
    if (probe == nullptr) GTEST_SKIP() << "the GL device cannot start here: " << error;
    probe->Release();
    UseDeviceBackend(DeviceBackendKind::kGl);
    RendererRequest request;
    request.settings.width = kWidth;
    request.settings.height = kHeight;
    request.settings.vsync = 0;
    DeviceSettings result;
    ASSERT_TRUE(GetRenderDevice().Create(request, true, result));
    device_ = GetRenderDevice().GetDevice();
    // With depth testing and culling off, neither the quads' depth nor their winding can hide
    // them, so a wrong pixel points to the streams.
    device_->SetRenderState(devicekit::RenderState::ZEnable, 0);
    device_->SetRenderState(devicekit::RenderState::CullMode, devicekit::cull::kNone);
    devicekit::ShaderProgramDesc desc;
    desc.name = "mesh colours";
    desc.vertexSource = kVertexShader;
    desc.fragmentSource = kFragmentShader;
    char log[512] = {};
    ASSERT_EQ(device_->CreateShaderProgram(desc, &program_, log, sizeof log), devicekit::kOk) << log;
    device_->SetShaderProgram(program_);
  }
  void TearDown() override {
    // gtest runs TearDown even after SetUp skipped or failed, so there may be no device to clean
    // up.
    if (device_ == nullptr) return;
    // Everything is unbound first, so the device no longer refers to the program, declaration or
    // buffers when they are released. The device itself goes after them.
    device_->SetShaderProgram(nullptr);
    device_->SetVertexDeclaration(nullptr);
    device_->SetStreamSource(0, nullptr, 0, 0);
    device_->SetStreamSource(1, nullptr, 0, 0);
    device_->SetIndices(nullptr);
    if (program_ != nullptr) program_->Release();
    GetVertexLayoutCache().Free();
    GetRenderDevice().Release();
    // The backend choice outlives this fixture, so it is put back for the tests that follow.
    UseDeviceBackend(DeviceBackendKind::kAutomatic);
  }

  // The back buffer's pixel as 0xAARRGGBB.
  uint32_t Pixel(uint32_t x, uint32_t y) {
    devicekit::ISurface* backBuffer = nullptr;
    devicekit::ISurface* copy = nullptr;
    EXPECT_EQ(device_->GetBackBuffer(&backBuffer), devicekit::kOk);
    EXPECT_EQ(device_->CreateOffscreenPlainSurface(kWidth, kHeight, devicekit::Format::A8R8G8B8,
                                                   devicekit::Pool::SystemMem, &copy),
              devicekit::kOk);
    // The pixels are read from a system memory copy, which can be locked for reading.
    EXPECT_EQ(device_->GetRenderTargetData(backBuffer, copy), devicekit::kOk);
    devicekit::LockedRect locked;
    EXPECT_EQ(copy->LockRect(&locked, nullptr, devicekit::lock::kReadOnly), devicekit::kOk);
    uint32_t value = 0;
    // Rows are pitch bytes apart, which may be more than 4 x width, so the row offset comes from
    // the pitch and only the column from the pixel size.
    std::memcpy(&value, static_cast<const uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch + 4 * x, 4);
    copy->UnlockRect();
    copy->Release();
    backBuffer->Release();
    return value;
  }

  devicekit::IDevice* device_ = nullptr;
  devicekit::IShaderProgram* program_ = nullptr;
};

TEST_F(MeshGlTest, EachRecordReadsItsOwnStreams) {
  LoadedMesh loaded(false, tools::WriteMesh(TwoColouredQuads()));
  ASSERT_NE(loaded.Get(), nullptr);
  ASSERT_TRUE(loaded.Finalise());
  const CGeometryChunk& chunk = loaded.Get()->GetChunk();
  ASSERT_EQ(chunk.layouts[0].stride1, 4u);
  // Black differs from both expected colours, so a quad that was not drawn cannot pass for a drawn
  // one.
  EXPECT_EQ(device_->Clear(0, nullptr, devicekit::clear::kTarget, 0xFF000000u, 1.0f, 0), devicekit::kOk);
  ASSERT_TRUE(GetRenderDevice().BeginScene());
  const uint64_t before = device_->GetDrawCallCount();
  for (uint32_t i = 0; i < chunk.drawCount; ++i) {
    DrawMeshRecord(chunk, chunk.draws[i], chunk.draws[i].GetPrimitiveCount(), chunk.draws[i].vertexCount);
  }
  EXPECT_EQ(device_->GetDrawCallCount(), before + 2);
  ASSERT_TRUE(GetRenderDevice().EndScene());
  // The left quad spans x from -1 to 0, pixels 0 to 31, and the right one pixels 32 to 63. The
  // samples at x = 16 and x = 48 are the middles of the halves, away from any edge.
  EXPECT_EQ(Pixel(kWidth / 4, kHeight / 2), 0xFFFF0000u);
  EXPECT_EQ(Pixel(3 * kWidth / 4, kHeight / 2), 0xFF00FF00u);
}

}  // namespace
}  // namespace qv::test
