// The sample's frame drawn by the real renderer on GL (EGL surfaceless, llvmpipe), built from the
// game's sources: the renderer interface with its render thread, the draw primitives, and the
// sample archive's textures, draw-primitive effects and HUD panel material, loaded by the
// resource loader. The run report's probes read the back buffer before each present, as
// scripts/run.sh shows them, and the report counts the frame's draw calls. Skipped without an
// EGL display.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/render/device/DeviceBackend.h"
#include "engine/render/device/FrameReport.h"
#include "engine/render/drawprim/DrawPrimHandle.h"
#include "engine/render/scenereport/SceneFrameReport.h"
#include "engine/render/settings/RendererClientValues.h"
#include "engine/render/texture/manager/TextureManager.h"
#include "engine/render/thread/RendererStart.h"
#include "engine/resource/core/HandleTable.h"
#include "engine/resource/core/ResourceMgr.h"
#include "engine/resource/core/ResourceMgrInterface.h"
#include "engine/resource/files/FileMgr.h"
#include "game/GameCamera.h"
#include "game/GameFrame.h"
#include "game/GameHud.h"
#include "game/HudLayout.h"
#include "modules/console/ConsoleRepository.h"
#include "tests/render/renderer/TestRenderer.h"
#include "tests/render/thread/FakeClientValues.h"

namespace game {
namespace {

constexpr uint32_t kFrameColour = 0xff204060u;
// Enough frames for the loader to read every file and the render thread to finalise it; the
// frames stop as soon as the probes show the whole HUD.
constexpr int kMostFrames = 400;

std::string EnginePath(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// The probe line the report shows for the HUD with the bar filled to `full` or empty, up to the
// colour of the scene beside the HUD: the scene covers the back buffer, and with no world and no
// light it is black there (its alpha is the scene's own business).
std::string ExpectedProbes(bool full) {
  const std::string bar = full ? "R 48 G 192 B 80 A 255" : "R 32 G 32 B 32 A 255";
  return "[render] back buffer probes at frame 1: panel (300, 50) R 51 G 102 B 153 A 255; icon (44, 44) R "
         "255 G "
         "255 B 255 A 255; bar (31, 88) " +
         bar + "; barend (337, 88) " + bar + "; scene (600, 300) R 0 G 0 B 0 A ";
}

bool ShowsProbes(const std::vector<std::string>& report, bool full) {
  return report.size() == 2 && report[1].rfind(ExpectedProbes(full), 0) == 0;
}

// The frame's draw calls from the report, less those of its scene view (the run report's scene
// frame line): what the HUD and the box's lines drew.
int DrawsBesideTheScene(const std::vector<std::string>& report) {
  int all = -1;
  int scene = -1;
  // "... , N in the last frame"
  const size_t last = report.empty() ? std::string::npos : report[0].rfind(", ");
  if (last != std::string::npos) std::sscanf(report[0].c_str() + last + 2, "%d", &all);
  const std::string frame = qv::FormatSceneFrameReport();
  const size_t passes = frame.find(" passes, ");
  if (passes != std::string::npos) std::sscanf(frame.c_str() + passes + 9, "%d", &scene);
  return all >= 0 && scene >= 0 ? all - scene : -1;
}

class GameHudGlTest : public testing::Test {
 protected:
  void SetUp() override {
    // llvmpipe's rasteriser threads: few and fixed on a shared machine.
    setenv("LP_NUM_THREADS", "2", 0);
    values.values["Fullscreen"] = "False";
    qv::SetRendererClientValues(&values);
    mount = qv::GetFileMgr().Mount(EnginePath(QV_SAMPLE_ARCHIVE).c_str());
    ASSERT_NE(mount, nullptr) << QV_SAMPLE_ARCHIVE;
    ASSERT_TRUE(qv::GetResourceMgr().StartLoader());
    qv::UseDeviceBackend(qv::DeviceBackendKind::kGl);
    qv::DeviceSettings settings;
    settings.width = 640;
    settings.height = 480;
    settings.vsync = 0;
    if (renderer.SetVideoMode(settings) != 0) {
      GTEST_SKIP() << "no GL device here (no EGL surfaceless display, or a build without the GL back-end)";
    }
    SetProbes(HudProbeText() + " scene@600,300");
    // As the game's start-up does: the draws may ask for what they find missing.
    ASSERT_NE(resources.GetInterface(), nullptr);
    resources->SetAcceptRequests(true);
    hud.Start(&renderer, &qv::GetTextureMgr(), resources.GetInterface());
    // The game asks for its textures' loads itself (GameTextures.h); so does the test.
    for (const char* name : CGameHud::kIconTextures) {
      qv::ResourceHandleRef handle;
      ASSERT_TRUE(qv::GetResourceHandle(name, handle));
      handle->LockAndQueue();
      textures.push_back(handle.Get());
    }
  }

  void TearDown() override {
    hud.Stop();
    for (qv::ResourceHandle* handle : textures) handle->Unlock();
    textures.clear();
    renderer.ShutdownVideo();
    SetProbes("");
    qv::ClearFrameReport();
    qv::GetResourceMgr().SetAcceptRequests(false);
    qv::GetResourceMgr().Shutdown();
    if (mount != nullptr) qv::GetFileMgr().Unmount(mount);
    qv::UseDeviceBackend(qv::DeviceBackendKind::kAutomatic);
    qv::SetRendererClientValues(nullptr);
  }

  static void SetProbes(const std::string& text) {
    const char* argv[] = {text.c_str()};
    qv::GetConsoleRepository().Execute("Render.Report.Probes", 1, argv);
  }

  // One frame of the game's, presented; the report then holds this frame alone.
  std::vector<std::string> DrawFrame(float barShare) {
    qv::ClearFrameReport();
    const std::vector<ObjectBox> boxes{ObjectBox{qv::Vec3{0.0f, 0.0f, 0.0f}, qv::Vec3{20.0f, 20.0f, 20.0f}}};
    EXPECT_TRUE(frame.Draw(renderer, &qv::GetDrawPrimHandle(),
                           FollowCamera(qv::Vec3{}, qv::Vec3{0.0f, 0.0f, 1.0f}), boxes, hud, barShare,
                           kFrameColour));
    EXPECT_TRUE(renderer.Present(0));
    renderer.Sync();
    return qv::FormatFrameReport();
  }

  qv::test::FakeClientValues values;
  qv::TInterfaceHolder<qv::IResourceMgr> resources{qv::kResourceMgrInterfaceName};
  qv::test::TestRenderer renderer;
  qv::FileMount* mount = nullptr;
  std::vector<qv::ResourceHandle*> textures;
  CGameHud hud;
  CGameFrame frame;
};

TEST_F(GameHudGlTest, TheHudShowsAtItsProbesInOneFrameOfSixDrawCallsBesideTheScene) {
  std::vector<std::string> report;
  for (int i = 0; i < kMostFrames; ++i) {
    report = DrawFrame(1.0f);
    if (ShowsProbes(report, true)) break;
  }
  ASSERT_EQ(report.size(), 2u);
  EXPECT_TRUE(ShowsProbes(report, true)) << report[1];
  // The panel, the bar (both quads in one call), three icons and the box's lines.
  EXPECT_EQ(DrawsBesideTheScene(report), 6) << report[0] << "\n" << qv::FormatSceneFrameReport();

  // An empty bar draws its background alone.
  report = DrawFrame(0.0f);
  ASSERT_EQ(report.size(), 2u);
  EXPECT_TRUE(ShowsProbes(report, false)) << report[1];
}

}  // namespace
}  // namespace game
