// The process's renderer drawing the sample arena through its interface, on the back-end a test
// chooses: the sample archive mounted with the loader running (the engine materials, the arena's
// world, meshes and surfaces), the south room's world referenced, and frames posted as the game
// posts them (the back buffer's set, a perspective view, the scene, the view's end). The frame
// statistics of each frame's scene views count into `stats`, set through the render thread after
// the frame's start and read once it has drawn the frame.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/core/string/NameHash.h"
#include "engine/render/device/DeviceBackend.h"
#include "engine/render/handles/OverlayHandle.h"
#include "engine/render/handles/SceneLightHandles.h"
#include "engine/render/handles/SceneObjectHandle.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/sceneframe/SceneView.h"
#include "engine/render/settings/RendererClientValues.h"
#include "engine/resource/core/HandleTable.h"
#include "engine/resource/core/ResourceMgr.h"
#include "engine/resource/files/FileMgr.h"
#include "tests/render/renderer/TestRenderer.h"
#include "tests/render/thread/FakeClientValues.h"

namespace qv::test {

inline constexpr char kArenaWorldClient[] = "worlds\\arena.wldclnt";

// The arena's outdoor light with three cascades, a white ambient tenth and nothing else on.
inline RenderSceneParams SunlitSceneParams() {
  RenderSceneParams params;
  params.ambientColour = Vec3{0.1f, 0.1f, 0.1f};
  params.outdoorLight.enable = 1;
  params.outdoorLight.cascadeCount = 3;
  params.outdoorLight.strength = 1.0f;
  params.outdoorLight.direction = Vec3{0.3f, -1.0f, 0.2f};
  params.outdoorLight.shadowDistance = 3000.0f;
  params.outdoorLight.colour = 0xFFFFFFFFu;
  params.outdoorLight.secondColour = 0xFFFFFFFFu;
  return params;
}

// In the south room's south-east corner, 100 units above the floor, looking north (+z) at the
// crate stack there (tools/scenegen/ArenaLayout.h).
inline RigidTransform SouthRoomCamera() {
  return RigidTransform(Vec3{900.0f, 100.0f, -1140.0f}, Quaternion{});
}

class ArenaSceneTest : public testing::Test {
 protected:
  static constexpr uint32_t kWidth = 160;
  static constexpr uint32_t kHeight = 120;
  // Frames the loader gets to read and finalise the arena before a test gives up on it.
  static constexpr int kMostLoadFrames = 400;

  // False (with a skip recorded) when the back-end cannot start here.
  bool StartRenderer(DeviceBackendKind backend, uint32_t width = kWidth, uint32_t height = kHeight) {
    // llvmpipe's rasteriser threads: few and fixed on a shared machine.
    setenv("LP_NUM_THREADS", "2", 0);
    values.values["Fullscreen"] = "False";
    values.values["DrawShadows"] = "1";
    values.values["ShadowMapSize"] = "256";
    SetRendererClientValues(&values);
    std::string path = QV_SAMPLE_ARCHIVE;
    for (char& c : path) c = c == '/' ? '\\' : c;
    mount = GetFileMgr().Mount(path.c_str());
    EXPECT_NE(mount, nullptr) << QV_SAMPLE_ARCHIVE;
    if (mount == nullptr || !GetResourceMgr().StartLoader()) return false;
    // As the game's start-up does: what the world and the draws find missing they ask for.
    GetResourceMgr().SetAcceptRequests(true);
    UseDeviceBackend(backend);
    DeviceSettings settings;
    settings.width = width;
    settings.height = height;
    settings.vsync = 0;
    if (renderer.SetVideoMode(settings) != 0) return false;
    started = true;
    return true;
  }

  void TearDown() override {
    for (CSceneLightHandle* light : lights) light->Release();
    for (COverlayHandle* overlay : overlays) overlay->Release();
    for (CSceneRenderableHandle* renderable : renderables) renderable->Release();
    lights.clear();
    overlays.clear();
    renderables.clear();
    if (started) {
      if (world) renderer.handle.SetSectionReference(ComputeNameHash(kArenaWorldClient), 0);
      renderer.Sync();
    }
    if (worldHandle) worldHandle->Unlock();
    worldHandle.Reset();
    renderer.ShutdownVideo();
    GetResourceMgr().SetAcceptRequests(false);
    GetResourceMgr().Shutdown();
    if (mount != nullptr) GetFileMgr().Unmount(mount);
    UseDeviceBackend(DeviceBackendKind::kAutomatic);
    SetRendererClientValues(nullptr);
  }

  // After the frame's start, which puts the built-in record back.
  static void PostStatsTarget(SceneFrameStats* target) {
    GetRenderCommandQueue().PostCall(&SetFrameStatsTarget, target);
    GetRenderCommandQueue().Kick();
  }

  // References and requests the arena's world; the frames that follow load it.
  void LoadArena() {
    renderer.handle.SetSectionReference(ComputeNameHash(kArenaWorldClient), 1);
    world = true;
    ASSERT_TRUE(GetResourceHandle(kArenaWorldClient, worldHandle));
    worldHandle->LockAndQueue();
  }

  // Frames until the G-buffer draws the rooms' meshes and `lights` lights draw (the world, its
  // meshes and the lights' materials, which the draws ask for, loaded).
  void DrawUntilLoaded(const RenderSceneParams& params, uint32_t lights) {
    for (int i = 0; i < kMostLoadFrames; ++i) {
      DrawSceneFrame(params);
      if (stats.counts.gbufferDrawn > 0 && stats.counts.lightsDrawn >= lights) return;
    }
    FAIL() << "the arena's rooms or lights never drew";
  }

  // One frame as the game posts it: the scene in a perspective view of the back buffer, then the
  // present; the render thread has drawn it when this returns, its views counted into `stats`.
  void DrawSceneFrame(const RenderSceneParams& params) {
    IRenderer& r = renderer;
    ASSERT_TRUE(r.BeginFrame());
    PostStatsTarget(&stats);
    r.BeginTarget(nullptr, 0, 0, nullptr, 0);
    r.BeginPerspectiveView(SouthRoomCamera(), 1.4f, 1.05f, NormalisedRect{}, 1.0f, 5000.0f);
    r.Clear(devicekit::clear::kTarget | devicekit::clear::kZBuffer, 0xff000000u);
    r.CRenderScene(params, nullptr);
    r.EndView();
    r.EndTarget(0);
    r.EndFrame();
    renderer.Present(0);
    renderer.Sync();
  }

  // A point light over the south room's floor and a shadowed spot projector over the crate stack,
  // both in view. The spot projector's caster search finds nothing here (the crates' prefab has no
  // shadow runs), so it takes no shadow slot: the tests' slot counts are the sun's cascades.
  void AddRoomLights() {
    ScenePointLightDescription point;
    point.transform.position = Vec3{700.0f, 120.0f, -800.0f};
    point.placed = true;
    point.listSelector = 1;
    point.range = 300.0f;
    CScenePointLightHandle* pointHandle = nullptr;
    renderer.handle.CreatePointLight(point, pointHandle);
    ASSERT_NE(pointHandle, nullptr);
    lights.push_back(pointHandle);

    SceneSpotProjectorDescription spot;
    // Turned about +x so that its +z looks down (-y).
    spot.transform.position = Vec3{900.0f, 180.0f, -900.0f};
    spot.transform.rotation = Quaternion{0.70710678f, 0.0f, 0.0f, 0.70710678f};
    spot.placed = true;
    spot.listSelector = 1;
    spot.shadowReceiver = 1;
    spot.sectionShadowLevel = 2;
    spot.objectShadowLevel = 2;
    spot.range = 400.0f;
    spot.coneAngles[0] = spot.coneAngles[1] = 0.6f;
    spot.nearDistance = 1.0f;
    CSceneSpotProjectorHandle* spotHandle = nullptr;
    renderer.handle.CreateSpotProjector(spot, spotHandle);
    ASSERT_NE(spotHandle, nullptr);
    lights.push_back(spotHandle);
  }

  FakeClientValues values;
  TestRenderer renderer;
  FileMount* mount = nullptr;
  bool started = false;
  bool world = false;
  ResourceHandleRef worldHandle;
  std::vector<CSceneLightHandle*> lights;
  // Other handles a test makes, released with the lights.
  std::vector<COverlayHandle*> overlays;
  std::vector<CSceneRenderableHandle*> renderables;
  // Written by the render thread's scene views, read here after each frame's sync.
  SceneFrameStats stats;
};

}  // namespace qv::test
