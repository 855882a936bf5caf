// The unit shapes drawn through the dynamic buffer manager on the GL device (EGL surfaceless,
// llvmpipe): the full-screen quad covers every pixel and faces the viewer (clockwise, so the
// default culling keeps it); each light-volume shape covers the same silhouette whichever side
// is culled (a hole would show a face wound the other way), and the box covers exactly its square.
// Skipped where no EGL display can be made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/render/device/GlDeviceBackend.h"
#include "tests/render/dynamic/DynamicBufferFixture.h"

namespace qv::test {
namespace {

using devicekit::RenderState;
namespace cull = devicekit::cull;

constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 48;

// Positions scaled to half the clip square, at depth 0.5.
const char* const kHalfScaleVertexShader = R"(
layout(location = QV_ATTR_POSITION0) in vec3 position;
void main() { gl_Position = vec4(position.xy * 0.5, 0.5, 1.0); }
)";
const char* const kQuadVertexShader = R"(
layout(location = QV_ATTR_POSITION0) in vec2 position;
void main() { gl_Position = vec4(position, 0.5, 1.0); }
)";
const char* const kWhiteFragmentShader = R"(
out vec4 result;
void main() { result = vec4(1.0); }
)";

class UnitShapesGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("LP_NUM_THREADS", "2", 0);
    std::string error;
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
    ASSERT_TRUE(manager_.Create());
    device_->SetRenderState(RenderState::ZEnable, 0);
  }
  void TearDown() override {
    manager_.ReleaseAll();
    for (devicekit::IShaderProgram* program : programs_) program->Release();
    GetRenderDevice().Release();
    UseDeviceBackend(DeviceBackendKind::kAutomatic);
  }

  void UseProgram(const char* vertexSource) {
    devicekit::ShaderProgramDesc desc;
    desc.name = "unit shapes";
    desc.vertexSource = vertexSource;
    desc.fragmentSource = kWhiteFragmentShader;
    devicekit::IShaderProgram* program = nullptr;
    char log[512] = {};
    ASSERT_EQ(device_->CreateShaderProgram(desc, &program, log, sizeof log), devicekit::kOk) << log;
    programs_.push_back(program);
    device_->SetShaderProgram(program);
  }

  void UseLayout(const EngineVertexElement& position) {
    auto* layout = new CVertexLayout();
    ASSERT_TRUE(layout->Create(1, &position));
    manager_.SetVertexLayout(layout);
    layout->Release();
  }

  // Clears to black, draws with the cull mode and counts the white pixels of the back buffer.
  uint32_t DrawAndCount(int32_t (CDynamicBufferManager::*draw)(), uint32_t cullMode) {
    device_->SetRenderState(RenderState::CullMode, cullMode);
    EXPECT_EQ(device_->Clear(0, nullptr, devicekit::clear::kTarget, 0xFF000000u, 1.0f, 0), devicekit::kOk);
    EXPECT_TRUE(GetRenderDevice().BeginScene());
    EXPECT_EQ((manager_.*draw)(), kDrawOk);
    EXPECT_TRUE(GetRenderDevice().EndScene());
    return CountWhite();
  }

  uint32_t CountWhite() {
    devicekit::ISurface* backBuffer = nullptr;
    devicekit::ISurface* copy = nullptr;
    EXPECT_EQ(device_->GetBackBuffer(&backBuffer), devicekit::kOk);
    EXPECT_EQ(device_->CreateOffscreenPlainSurface(kWidth, kHeight, devicekit::Format::A8R8G8B8,
                                                   devicekit::Pool::SystemMem, &copy),
              devicekit::kOk);
    EXPECT_EQ(device_->GetRenderTargetData(backBuffer, copy), devicekit::kOk);
    devicekit::LockedRect locked;
    EXPECT_EQ(copy->LockRect(&locked, nullptr, devicekit::lock::kReadOnly), devicekit::kOk);
    uint32_t white = 0;
    for (uint32_t y = 0; y < kHeight; ++y) {
      const auto* row = static_cast<const uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch;
      for (uint32_t x = 0; x < kWidth; ++x) white += row[4 * x] == 0xFF && row[4 * x + 1] == 0xFF ? 1 : 0;
    }
    copy->UnlockRect();
    copy->Release();
    backBuffer->Release();
    return white;
  }

  devicekit::IDevice* device_ = nullptr;
  CDynamicBufferManager manager_;
  std::vector<devicekit::IShaderProgram*> programs_;
};

TEST_F(UnitShapesGlTest, FullScreenQuadCoversEveryPixelAndFacesTheViewer) {
  UseProgram(kQuadVertexShader);
  UseLayout({0, 1, 0, 0});  // float2 positions
  EXPECT_EQ(DrawAndCount(&CDynamicBufferManager::DrawFullScreenQuad, cull::kCcw), kWidth * kHeight);
  EXPECT_EQ(DrawAndCount(&CDynamicBufferManager::DrawFullScreenQuad, cull::kCw), 0u);
}

TEST_F(UnitShapesGlTest, LightVolumesCoverTheirSilhouetteWhicheverSideIsCulled) {
  UseProgram(kHalfScaleVertexShader);
  UseLayout({0, 2, 0, 0});  // float3 positions
  struct Shape {
    const char* name;
    int32_t (CDynamicBufferManager::*draw)();
    uint32_t silhouette;  // 0: not known exactly
  };
  const Shape shapes[] = {
      {"sphere", &CDynamicBufferManager::DrawSphereShape, 0},
      {"box", &CDynamicBufferManager::DrawBoxShape, (kWidth / 2) * (kHeight / 2)},
      {"cylinder", &CDynamicBufferManager::DrawCylinderShape, 0},
      {"split box", &CDynamicBufferManager::DrawSplitBoxShape, (kWidth / 2) * (kHeight / 2)},
  };
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.name);
    const uint32_t all = DrawAndCount(s.draw, cull::kNone);
    EXPECT_GT(all, 0u);
    if (s.silhouette != 0) {
      EXPECT_EQ(all, s.silhouette);
    }
    EXPECT_EQ(DrawAndCount(s.draw, cull::kCw), all);
    EXPECT_EQ(DrawAndCount(s.draw, cull::kCcw), all);
  }
}

}  // namespace
}  // namespace qv::test
