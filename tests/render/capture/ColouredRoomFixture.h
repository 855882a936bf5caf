// The six-coloured room drawn by the process's renderer on GL: a closed cube room (x and z in
// [-5, 5], y in [0, 10], so its centre is kRoomCentre) whose floor, ceiling and four walls each have
// their own flat colour, lit only by a white ambient light of 1, so every wall shows its material's
// colour as it stands. The content is written at the test's start into a private folder (the world
// from tools/worldbuild's SixColouredRoom, a world mesh of six slabs just outside the room, one per
// surface, and six materials of the arena's surface effect), mounted in front of the sample archive
// (which gives the engine's and the arena's effects). Tests post frames and captures through the
// renderer's interface once LoadRoom has drawn the room.
//
// Used by the capture tests and the light-volume bake's tests. Skips where no GL device can start.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/string/NameHash.h"
#include "engine/render/capture/AxesRotation.h"
#include "engine/render/device/DeviceBackend.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/sceneframe/SceneView.h"
#include "engine/render/settings/RendererClientValues.h"
#include "engine/resource/core/HandleTable.h"
#include "engine/resource/core/ResourceMgr.h"
#include "engine/resource/files/FileMgr.h"
#include "tests/core/platform/PlatformTestSupport.h"
#include "tests/render/renderer/TestRenderer.h"
#include "tests/render/thread/FakeClientValues.h"
#include "tools/material/MaterialDescription.h"
#include "tools/meshbuild/MeshContent.h"
#include "tools/scenegen/SceneParts.h"
#include "tools/worldbuild/WorldGenerators.h"

namespace qv::test {

inline constexpr char kColouredRoomWorld[] = "worlds\\generated\\six_coloured.wldclnt";
inline constexpr char kColouredRoomMesh[] = "worlds\\generated\\six_coloured.wldmsh";
inline constexpr float kRoomHalf = 5.0f;
inline constexpr float kRoomHeight = 10.0f;
inline const Vec3 kRoomCentre{0.0f, 5.0f, 0.0f};

struct RoomSurface {
  const char* colourName;  // the material is "materials\generated\<colourName>.mat"
  uint8_t red, green, blue;
};

// In the order of SixColouredRoom's parts: floor, ceiling, the walls at x = -5, x = 5, z = -5 and
// z = 5.
inline constexpr RoomSurface kRoomSurfaces[6] = {
    {"red", 255, 0, 0},      {"green", 0, 255, 0},  {"blue", 0, 0, 255},
    {"yellow", 255, 255, 0}, {"cyan", 0, 255, 255}, {"magenta", 255, 0, 255},
};
inline constexpr uint32_t kFloor = 0, kCeiling = 1, kWallMinX = 2, kWallMaxX = 3, kWallMinZ = 4,
                          kWallMaxZ = 5;

// The surface a look from the centre along each cube face (+X, -X, +Y, -Y, +Z, -Z) meets.
inline constexpr uint32_t kSurfaceOfCubeFace[6] = {kWallMaxX, kWallMinX, kCeiling,
                                                   kFloor,    kWallMaxZ, kWallMinZ};

// Writes the room's world, mesh and materials below `folder` as the archive would name them.
inline void WriteColouredRoomContent(const TempTestFolder& folder) {
  // Slabs half a unit thick outside each surface: the face of each that looks into the room is
  // the surface. The world's items take the slabs' bounds (a flat box culls as empty).
  const float h = kRoomHalf, t = kRoomHeight, d = 0.5f;
  const Vec3 slabs[6][2] = {
      {{-h - d, -d, -h - d}, {h + d, 0, h + d}},  {{-h - d, t, -h - d}, {h + d, t + d, h + d}},
      {{-h - d, -d, -h - d}, {-h, t + d, h + d}}, {{h, -d, -h - d}, {h + d, t + d, h + d}},
      {{-h - d, -d, -h - d}, {h + d, t + d, -h}}, {{-h - d, -d, h}, {h + d, t + d, h + d}},
  };
  tools::RoomStyle style;
  style.size = 2 * kRoomHalf;
  style.height = kRoomHeight;
  style.roomMesh = kColouredRoomMesh;
  tools::WorldDescription room = tools::SixColouredRoom(style);
  for (size_t part = 0; part < 6; ++part) {
    room.contents[0].items[part].boundsMin = slabs[part][0];
    room.contents[0].items[part].boundsMax = slabs[part][1];
  }
  room.sections[0].boundsMin = slabs[kWallMinX][0];
  room.sections[0].boundsMax = slabs[kWallMaxX][1];
  const std::vector<uint8_t> world = tools::WriteWorld(room);
  folder.WriteFile("worlds/generated/six_coloured.wldclnt", std::string(world.begin(), world.end()));

  tools::MeshContent mesh;
  mesh.worldMesh = true;
  for (uint16_t part = 0; part < 6; ++part) tools::AppendBoxPart(mesh, slabs[part][0], slabs[part][1], part);
  const std::vector<uint8_t> meshBytes = tools::WriteMesh(mesh);
  folder.WriteFile("worlds/generated/six_coloured.wldmsh", std::string(meshBytes.begin(), meshBytes.end()));

  for (const RoomSurface& surface : kRoomSurfaces) {
    const std::string text =
        std::string("effect shaders\\arena\\ArenaSurface.fxo\n") + "float4 vSurfaceColour " +
        std::to_string(surface.red / 255.0f) + " " + std::to_string(surface.green / 255.0f) + " " +
        std::to_string(surface.blue / 255.0f) + " 1\n" + "float4 vSurfaceSpecular 0 0 0 0\n";
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(tools::BuildMaterial(
        text, [](const std::string&, std::vector<uint8_t>&, std::string&) { return false; }, bytes, error))
        << error;
    folder.WriteFile(std::string("materials/generated/") + surface.colourName + ".mat",
                     std::string(bytes.begin(), bytes.end()));
  }
}

// A white ambient light of 1 and nothing else: each surface shows its albedo.
inline RenderSceneParams FlatRoomParams() {
  RenderSceneParams params;
  params.ambientColour = Vec3{1.0f, 1.0f, 1.0f};
  return params;
}

class ColouredRoomTest : public testing::Test {
 protected:
  static constexpr uint32_t kWidth = 128;
  static constexpr uint32_t kHeight = 72;
  static constexpr int kMostLoadFrames = 400;

  void SetUp() override {
    setenv("LP_NUM_THREADS", "2", 0);
    ASSERT_TRUE(content.Valid());
    WriteColouredRoomContent(content);
    if (HasFatalFailure()) return;
    user.MakeFolder("user");
    SetUserDirectoryOverride(user.Engine("user").c_str());
    values.values["Fullscreen"] = "False";
    values.values["DrawShadows"] = "0";
    values.values["ShadowMapSize"] = "256";
    SetRendererClientValues(&values);
    std::string archive = QV_SAMPLE_ARCHIVE;
    for (char& c : archive) c = c == '/' ? '\\' : c;
    archiveMount = GetFileMgr().Mount(archive.c_str());
    ASSERT_NE(archiveMount, nullptr) << QV_SAMPLE_ARCHIVE;
    contentMount = GetFileMgr().Mount(content.Engine().c_str());
    ASSERT_NE(contentMount, nullptr);
    ASSERT_TRUE(GetResourceMgr().StartLoader());
    GetResourceMgr().SetAcceptRequests(true);
    UseDeviceBackend(DeviceBackendKind::kGl);
    DeviceSettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.vsync = 0;
    if (renderer.SetVideoMode(settings) != 0) {
      GTEST_SKIP() << "no GL device here (no EGL surfaceless display, or a build without the GL back-end)";
    }
    started = true;
  }

  void TearDown() override {
    if (started) {
      if (world) renderer.handle.SetSectionReference(ComputeNameHash(kColouredRoomWorld), 0);
      renderer.Sync();
    }
    if (worldHandle) worldHandle->Unlock();
    worldHandle.Reset();
    renderer.ShutdownVideo();
    GetResourceMgr().SetAcceptRequests(false);
    GetResourceMgr().Shutdown();
    if (contentMount != nullptr) GetFileMgr().Unmount(contentMount);
    if (archiveMount != nullptr) GetFileMgr().Unmount(archiveMount);
    UseDeviceBackend(DeviceBackendKind::kAutomatic);
    SetRendererClientValues(nullptr);
    SetUserDirectoryOverride("");
  }

  static void PostStatsTarget(SceneFrameStats* target) {
    GetRenderCommandQueue().PostCall(&SetFrameStatsTarget, target);
    GetRenderCommandQueue().Kick();
  }

  // One frame of the back buffer: a perspective view from `camera` (90 x 60 degrees unless
  // given), presented.
  void DrawFrame(const RigidTransform& camera, float fovX = 1.5707964f, float fovY = 1.0471976f) {
    IRenderer& r = renderer;
    ASSERT_TRUE(r.BeginFrame());
    PostStatsTarget(&stats);
    r.BeginTarget(nullptr, 0, 0, nullptr, 0);
    r.BeginPerspectiveView(camera, fovX, fovY, NormalisedRect{}, 0.1f, 100.0f);
    r.Clear(devicekit::clear::kTarget | devicekit::clear::kZBuffer, 0xff000000u);
    r.CRenderScene(FlatRoomParams(), nullptr);
    r.EndView();
    r.EndTarget(0);
    r.EndFrame();
    renderer.Present(0);
    renderer.Sync();
  }

  // References the room and draws frames from its centre until every surface draws (a surface's
  // material loads when a draw first asks for it): one 90-degree view towards each surface in
  // turn, until a round of six has drawn something in every view.
  void LoadRoom() {
    renderer.handle.SetSectionReference(ComputeNameHash(kColouredRoomWorld), 1);
    world = true;
    ASSERT_TRUE(GetResourceHandle(kColouredRoomWorld, worldHandle));
    worldHandle->LockAndQueue();
    const Vec3 directions[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const Vec3 ups[6] = {{0, 1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};
    for (int round = 0; round < kMostLoadFrames / 6; ++round) {
      bool all = true;
      for (int face = 0; face < 6; ++face) {
        DrawFrame(RigidTransform(kRoomCentre, MakeRotationFromAxes(directions[face], ups[face])), 1.5707964f,
                  1.5707964f);
        all = all && stats.counts.gbufferDrawn > 0;
      }
      if (all) return;
    }
    FAIL() << "the room's surfaces never drew";
  }

  std::vector<uint8_t> ReadUserFile(const std::string& relative) const {
    const std::string text = user.ReadFile("user/" + relative);
    return std::vector<uint8_t>(text.begin(), text.end());
  }

  TempTestFolder content;
  TempTestFolder user;
  FakeClientValues values;
  TestRenderer renderer;
  FileMount* archiveMount = nullptr;
  FileMount* contentMount = nullptr;
  bool started = false;
  bool world = false;
  ResourceHandleRef worldHandle;
  SceneFrameStats stats;
};

}  // namespace qv::test
