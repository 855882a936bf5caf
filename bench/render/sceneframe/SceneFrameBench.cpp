// One scene frame of the two-rooms world (two 10 x 4 x 10 rooms joined by a door, written by the
// world writer and read through the "wldclnt" reader) on the renderer's device over the null
// back-end, with the renderer's services started inline (the engine materials and their effects
// loaded from the game's built content), a placed white point light in each room and a 320 x 240
// render-target set of the deferred layout:
//   BM_SceneFrame: per iteration one whole frame on the caller, which is the render thread here:
//     frame, target and a perspective view from room A towards the door, RenderSceneView,
//     then the machine unwound. The time is the render thread's CPU per frame.
// Counters (per frame, averaged over the run's frames from the null device's call log; the
// distinct counts are over the whole run):
//   program_sets against distinct_programs: shader programs set (each effect pass begun sets
//     its programs) against the programs drawn with, the least a frame can set;
//   uniform_commits against distinct_uniforms: constant uploads against the distinct
//     (program, constant) pairs uploaded, the least that commits every constant once (the log
//     holds no values, so equal values written twice count as two);
//   draws, and the G-buffer pass's technique begins plus material applies (gbuffer_state_changes).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/core/string/NameHash.h"
#include "engine/render/device/DeviceBackend.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/renderer/RenderSceneParams.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/scene/SceneContext.h"
#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/scene/SceneLights.h"
#include "engine/render/sceneframe/DrawShadowsSetting.h"
#include "engine/render/sceneframe/SceneView.h"
#include "engine/render/settings/RendererClientValues.h"
#include "engine/render/targets/RenderTargetSetCreation.h"
#include "engine/render/thread/InlineRenderServices.h"
#include "engine/render/thread/RendererRequest.h"
#include "engine/render/view/RenderStateMachine.h"
#include "engine/render/world/RenderWorld.h"
#include "engine/render/worldclient/WorldClientData.h"
#include "engine/render/worldclient/WorldClientStore.h"
#include "engine/resource/core/ResourceMgr.h"
#include "engine/resource/files/FileMgr.h"
#include "kits/device/null/NullDevice.h"
#include "tools/worldbuild/WorldGenerators.h"
#include "tools/worldbuild/WorldWriter.h"

namespace qv {
namespace {

constexpr char kWorldName[] = "worlds\\bench\\tworooms.wldclnt";

class BenchClientValues final : public IRendererClientValues {
 public:
  bool HasValue(const char* name) override { return values.count(name) != 0; }
  std::string GetValueString(const char* name) override {
    const auto found = values.find(name);
    return found != values.end() ? found->second : std::string();
  }
  bool IsValueTrue(const char* name) override { return GetValueString(name) == "True"; }
  void SetValueString(const char* name, const char* text) override { values[name] = text; }
  void SetValueFloat(const char* name, float value) override {
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    values[name] = text;
  }
  std::map<std::string, std::string> values;
};

std::string ContentFolder() {
  std::string path = QV_SCENE_CONTENT_DIR;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// Everything a frame needs, made once and torn down in reverse. The renderer's services are made
// as its start makes them, on this thread (InlineRenderServices.h).
struct SceneFrameSetup {
  bool ok = false;
  bool services = false;
  std::string why;
  BenchClientValues values;
  devicekit::null::INullControl* control = nullptr;
  FileMount* mount = nullptr;
  CScopedSceneContext* context = nullptr;
  CWorldClientData* data = nullptr;
  CRenderTargetSet* set = nullptr;
  uint32_t worldId = 0;
  std::vector<std::unique_ptr<CScenePointLight>> lights;

  SceneFrameSetup() {
    values.values["ShadowMapSize"] = "1024";
    values.values["DrawShadows"] = "1";
    SetRendererClientValues(&values);
    GetRenderCommandQueue().ClaimProducer();
    mount = GetFileMgr().Mount(ContentFolder().c_str());
    if (mount == nullptr) {
      Fail("the built content is missing (build SceneEffects)");
      return;
    }
    if (!GetResourceMgr().StartLoader()) {
      Fail("no resource loader");
      return;
    }
    UseNullDeviceBackend(devicekit::null::NullScript());
    RendererRequest request;
    request.settings.width = 640;
    request.settings.height = 480;
    DeviceSettings result;
    const char* missing = nullptr;
    services = StartInlineRenderServices(request, result, &missing);
    if (!services) {
      Fail("no null device");
      return;
    }
    if (missing != nullptr) {
      Fail("an engine material or its effect did not load");
      return;
    }
    control = devicekit::null::GetControl(GetRenderDevice().GetDevice());

    context = new CScopedSceneContext();
    const std::vector<uint8_t> bytes = tools::WriteWorld(tools::TwoRoomsAndDoor());
    IStreamIn* stream = CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size()));
    data = WorldClientStore::Read(*stream, nullptr);
    stream->Release();
    if (data == nullptr) {
      Fail("the world reader refused the world");
      return;
    }
    worldId = ComputeNameHash(kWorldName);
    GetRenderWorld().AddWorldRef(worldId);
    WorldClientStore::Resolve(*data, kWorldName);
    GetRenderWorld().SetWorldData(worldId, data);
    // A white point light in the middle of each room.
    for (const Vec3& at : {Vec3{-5.0f, 2.0f, 0.0f}, Vec3{5.0f, 2.0f, 0.0f}}) {
      ScenePointLightDescription description;
      description.transform.position = at;
      description.range = 6.0f;
      description.colour = 0xFFFFFFFFu;
      description.placed = true;  // gathering takes placed objects only
      lights.push_back(std::make_unique<CScenePointLight>(description));
      lights.back()->UpdateBounds();  // stores its range sphere and links it into the world
    }
    const uint32_t flags = target_flags::kDepth | target_flags::kSceneBuffers | target_flags::kLinearDepth |
                           target_flags::kShadowMaps;
    if (!CreateRenderTargetSet(320, 240, flags, devicekit::Format::A8R8G8B8, set)) {
      Fail("no target set");
      return;
    }
    SetDrawShadowsCopy(true);
    ok = true;
  }

  ~SceneFrameSetup() {
    if (set != nullptr) set->Release();
    for (const std::unique_ptr<CScenePointLight>& light : lights) GetRenderWorld().UnlinkObject(*light);
    lights.clear();
    if (data != nullptr) {
      GetRenderWorld().ClearWorldData(worldId, data);
      GetRenderWorld().UnlinkDataObjects(*data);
      GetRenderWorld().ReleaseWorldRef(worldId);
      WorldClientStore::Destroy(data);
    }
    delete context;
    if (services) StopInlineRenderServices();
    GetResourceMgr().Shutdown();
    if (mount != nullptr) GetFileMgr().Unmount(mount);
    GetRenderCommandQueue().ReleaseProducer();
    SetRendererClientValues(nullptr);
  }

  void Fail(const char* reason) { why = reason; }
};

// Ambient light, fog and bloom on, as the sample game's rooms have them.
RenderSceneParams Params() {
  RenderSceneParams params;
  params.ambientColour = Vec3{0.2f, 0.2f, 0.25f};
  params.fog.mode = 1;
  params.bloom.enable = 1;
  return params;
}

bool Frame(CRenderTargetSet* set) {
  CRenderStateMachine& machine = GetRenderStateMachine();
  const float half = 90.0f * 3.14159265f / 360.0f;
  const RigidTransform camera({-8.0f, 1.5f, 0.0f}, Quaternion{0.0f, std::sin(half), 0.0f, std::cos(half)});
  bool drawn = machine.BeginFrame(1.0) && machine.SetTarget(set, 0, 0, IntPair{}, 0) &&
               machine.SetPerspectiveView(camera, 1.5f, 1.2f, NormalisedRect{}, 0.1f, 1000.0f) &&
               RenderSceneView(nullptr, 0, nullptr, Params());
  if (machine.GetState() == RenderMachineState::kViewSet) drawn = machine.EndView() && drawn;
  if (machine.GetState() == RenderMachineState::kTargetBound) drawn = machine.EndTarget(0) && drawn;
  if (machine.GetState() == RenderMachineState::kInFrame) drawn = machine.EndFrame() && drawn;
  return drawn;
}

// The device calls of every frame so far; the distinct sets are over the whole run, so they are
// the least a frame could do were nothing cached between frames.
struct FrameCalls {
  double programSets = 0;
  double uniformCommits = 0;
  double draws = 0;
  std::set<const void*> programs;
  std::set<std::pair<const void*, uint32_t>> uniforms;

  void Add(const std::vector<devicekit::null::Call>& log) {
    using devicekit::null::CallKind;
    for (const devicekit::null::Call& call : log) {
      if (call.kind == CallKind::SetShaderProgram && call.object != nullptr) {
        ++programSets;
        programs.insert(call.object);
      } else if (call.kind == CallKind::SetUniform) {
        ++uniformCommits;
        uniforms.insert({call.object, call.args[0]});
      } else if (call.kind == CallKind::DrawPrimitive || call.kind == CallKind::DrawIndexedPrimitive) {
        ++draws;
      }
    }
  }
};

void BM_SceneFrame(benchmark::State& state) {
  SceneFrameSetup setup;
  if (!setup.ok) {
    state.SkipWithError(setup.why.c_str());
    return;
  }
  SceneFrameStats stats;
  SetFrameStatsTarget(&stats);
  FrameCalls calls;
  for (auto _ : state) {
    if (!Frame(setup.set)) {
      state.SkipWithError("the frame was refused");
      break;
    }
    calls.Add(setup.control->TakeLog());
  }
  SetFrameStatsTarget(nullptr);
  using benchmark::Counter;
  state.counters["program_sets"] = Counter(calls.programSets, Counter::kAvgIterations);
  state.counters["distinct_programs"] = static_cast<double>(calls.programs.size());
  state.counters["uniform_commits"] = Counter(calls.uniformCommits, Counter::kAvgIterations);
  state.counters["distinct_uniforms"] = static_cast<double>(calls.uniforms.size());
  state.counters["draws"] = Counter(calls.draws, Counter::kAvgIterations);
  state.counters["gbuffer_state_changes"] = stats.counts.gbufferStateChanges;  // of the last frame
}
BENCHMARK(BM_SceneFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
