// qv-scene trace: one frame of a world through the scene view entry on the null device, printed as
// the device saw it, with the renderer's services started on this thread and the engine materials
// loaded from the content mounted for the run.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/core/platform/Platform.h"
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
#include "engine/render/sceneframe/RenderScene.h"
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
#include "tools/scene/SceneCommand.h"
#include "tools/scene/SceneWorldFile.h"

namespace qv::tools {

namespace {

// Hashed for the world's id and passed to Resolve, so both steps use the same name.
constexpr const char* kWorldName = "qv-scene world";
constexpr uint32_t kTargetWidth = 320;
constexpr uint32_t kTargetHeight = 240;
// Shadow-map slots: the outdoor light's two cascades and the spot projector's own map.
constexpr uint32_t kShadowSlots = 3;

// The renderer's client values for the run: a plain map, so no engine client is needed.
class ToolClientValues final : public IRendererClientValues {
 public:
  bool HasValue(const char* name) override { return values_.count(name) != 0; }
  // An unknown name gives an empty string, the same answer as a value set to empty text; HasValue
  // tells the two apart.
  std::string GetValueString(const char* name) override {
    const auto found = values_.find(name);
    return found != values_.end() ? found->second : std::string();
  }
  // The comparison is exact, so "true" and "1" both answer false.
  bool IsValueTrue(const char* name) override { return GetValueString(name) == "True"; }
  void SetValueString(const char* name, const char* text) override { values_[name] = text; }
  void SetValueFloat(const char* name, float value) override {
    char text[64];
    // %f writes six decimals, so 0.5 is stored as "0.500000". Even the largest float needs only 47
    // characters with its sign, which fits the buffer.
    std::snprintf(text, sizeof text, "%f", value);
    values_[name] = text;
  }

 private:
  std::map<std::string, std::string> values_;
};

// The trace lines of one log: markers open a level of indentation and close it again.
void AppendTrace(const std::vector<devicekit::null::Call>& log, std::string& out) {
  using devicekit::null::CallKind;
  // Indentation starts empty for each log. A marker A around one draw gives "A" and then "  draw",
  // because the marker's own line is written before the indent grows.
  std::string indent;
  auto line = [&](const std::string& text) { out += indent + text + '\n'; };
  for (const devicekit::null::Call& call : log) {
    switch (call.kind) {
      case CallKind::BeginMarker:
        line(call.text);
        indent += "  ";
        break;
      case CallKind::EndMarker:
        // An end marker without a matching begin leaves the indent at zero, where an unchecked
        // subtraction would wrap round to a huge size.
        if (indent.size() >= 2) indent.resize(indent.size() - 2);
        break;
      case CallKind::Clear:
        line("clear " + std::to_string(call.args[1]));
        break;
      case CallKind::SetClipPlane:
        line("clip plane " + std::to_string(call.args[0]));
        break;
      case CallKind::SetRenderState:
        // Just these two render states are printed; others leave no line in the trace.
        if (call.args[0] == static_cast<uint32_t>(devicekit::RenderState::ClipPlaneEnable)) {
          line("clip enable " + std::to_string(call.args[1]));
        } else if (call.args[0] == static_cast<uint32_t>(devicekit::RenderState::FillMode)) {
          line("fill " + std::to_string(call.args[1]));
        }
        break;
      case CallKind::DrawPrimitive:
        line("draw");
        break;
      case CallKind::DrawIndexedPrimitive:
        line("draw indexed");
        break;
      default:
        break;
    }
  }
}

// Unwinds the state machine from wherever a frame stopped, back to the device state the
// services began.
void Unwind(CRenderStateMachine& machine) {
  // Goes from the innermost state outwards and reads the state again before each step, so a frame
  // that stopped with only its target bound skips EndView and still gets the other two.
  if (machine.GetState() == RenderMachineState::kViewSet) machine.EndView();
  if (machine.GetState() == RenderMachineState::kTargetBound) machine.EndTarget(0);
  if (machine.GetState() == RenderMachineState::kInFrame) machine.EndFrame();
}

// One frame's log, or false with `error`.
bool TraceFrame(const SceneTraceCommand& command, CRenderTargetSet* set, const RigidTransform& camera,
                ViewPair orthoHalf, devicekit::null::INullControl& control,
                std::vector<devicekit::null::Call>& log, std::string& error) {
  CRenderStateMachine& machine = GetRenderStateMachine();
  // The chain stops at the first refusal, so SetTarget is not tried on a frame that did not begin.
  // Unwind later closes however much was opened.
  bool bound = machine.BeginFrame(1.0) && machine.SetTarget(set, 0, 0, IntPair{}, 0);
  if (bound) {
    bound = command.ortho ? machine.SetOrthoView(camera, orthoHalf, NormalisedRect{}, 0.1f, 1000.0f)
                          : machine.SetPerspectiveView(camera, 1.5f, 1.2f, NormalisedRect{}, 0.1f, 1000.0f);
  }
  if (!bound) {
    Unwind(machine);
    error = "the render state machine refused the view";
    return false;
  }
  // Lit as the sample game's rooms are (ambient, fog and bloom), with an outdoor light of two
  // cascades besides the run's two lights.
  RenderSceneParams params;
  params.ambientColour = Vec3{0.2f, 0.2f, 0.25f};
  params.fog.mode = 1;
  params.bloom.enable = 1;
  params.outdoorLight.enable = 1;
  params.outdoorLight.cascadeCount = 2;
  // Already of unit length, as 0.36 + 0.64 = 1, and it points down and along +x.
  params.outdoorLight.direction = Vec3{0.6f, -0.8f, 0.0f};
  params.outdoorLight.shadowDistance = 50.0f;
  params.outdoorLight.colour = 0xFFFFFFFFu;
  if (command.clipPlane) params.clipPlane = {{0.0f, 1.0f, 0.0f, 0.5f}, 1};
  // Must follow the outdoor light's setup above, since it overrides the enable set there.
  if (command.noLights) {
    params.lightDetail = 3;
    params.outdoorLight.enable = 0;
  }
  // The result is dropped to discard calls logged so far, such as those that made the services and
  // bound the view, so the trace begins with the scene view.
  control.TakeLog();
  const bool drawn = RenderSceneView(nullptr, 0, nullptr, params);
  // Taken before Unwind, which keeps the calls that close the view, target and frame out of the
  // trace. The log is filled even when drawing failed, and the caller then ignores it.
  log = control.TakeLog();
  Unwind(machine);
  if (!drawn) error = "the scene view entry refused the view";
  return drawn;
}

// The frames of the world on the services the caller started: `bytes` read, handed to the render
// world, traced and taken back out.
SceneResult TraceWorld(const SceneTraceCommand& command, const std::vector<uint8_t>& bytes,
                       std::string& report, std::string& error) {
  SceneResult result = SceneResult::kDone;
  // Declared before the lights and the world data are set up, so it is destroyed after they are
  // gone.
  CScopedSceneContext context;
  IStreamIn* stream = CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size()));
  const char* why = nullptr;
  CWorldClientData* data = stream != nullptr ? WorldClientStore::Read(*stream, &why) : nullptr;
  if (stream != nullptr) stream->Release();
  devicekit::null::INullControl* control = devicekit::null::GetControl(GetRenderDevice().GetDevice());
  // The checks run from the most basic need upwards and the first failure sets the message. The
  // last one protects GetSection(0) below.
  if (control == nullptr) {
    error = "the null device could not be made";
    result = SceneResult::kRefused;
  } else if (data == nullptr) {
    error = "the world reader refused " + command.world + ": " + (why != nullptr ? why : "unreadable");
    result = SceneResult::kRefused;
  } else if (data->GetSectionCount() == 0) {
    error = command.world + " has no section to look from";
    result = SceneResult::kRefused;
  }
  if (data != nullptr && result == SceneResult::kDone) {
    CRenderWorld& world = GetRenderWorld();
    const uint32_t id = ComputeNameHash(kWorldName);
    world.AddWorldRef(id);
    WorldClientStore::Resolve(*data, kWorldName);
    world.SetWorldData(id, data);

    // From the centre of section 0, its +z turned to +x; the orthographic view spans the box.
    const SectionRecord& first = data->GetSection(0);
    const Vec3 centre = 0.5f * (first.boundsMin + first.boundsMax);
    // Sine and cosine of 45 degrees, half the 90-degree turn about y, as a quaternion needs.
    const float s = 0.70710678f;
    const RigidTransform camera(centre, Quaternion{0.0f, s, 0.0f, s});
    // Looking along x, the screen's width runs along z and its height along y, so the box (0 0
    // 0)-(10 4 6) gives halves of 3 and 2.
    const ViewPair orthoHalf{0.5f * (first.boundsMax.z - first.boundsMin.z),
                             0.5f * (first.boundsMax.y - first.boundsMin.y)};

    // The lights of the run: a white point light filling section 0 and a shadowed spot projector
    // looking along the view from its centre.
    const Vec3 extent = first.boundsMax - first.boundsMin;
    // Half the box diagonal, so a sphere around the centre just touches the corners: for extents
    // 10, 4 and 6 it is half of 12.33, about 6.16. The spot gets twice that.
    const float reach = 0.5f * std::sqrt(extent.x * extent.x + extent.y * extent.y + extent.z * extent.z);
    ScenePointLightDescription pointDescription;
    pointDescription.transform.position = centre;
    pointDescription.range = reach;
    pointDescription.placed = true;
    // The light lives on the stack and gets linked into the world, so it must be unlinked below
    // before this scope ends. The same holds for the spot.
    CScenePointLight point(pointDescription);
    point.UpdateBounds();  // stores its range sphere and links it into the world
    SceneSpotProjectorDescription spotDescription;
    spotDescription.transform.position = centre;
    spotDescription.transform.rotation = camera.rotation;
    spotDescription.range = 2.0f * reach;
    spotDescription.placed = true;
    spotDescription.shadowReceiver = 1;
    spotDescription.listSelector = 1;  // the first list: the one whose lights cast shadows
    spotDescription.coneAngles[0] = spotDescription.coneAngles[1] = 0.6f;
    spotDescription.nearDistance = 0.1f;
    CSceneSpotProjector spot(spotDescription);
    spot.UpdateBounds();

    const uint32_t flags = command.noDeferred ? target_flags::kDepth
                                              : target_flags::kDepth | target_flags::kSceneBuffers |
                                                    target_flags::kLinearDepth | target_flags::kShadowMaps |
                                                    target_flags::kBloom | target_flags::kVelocity |
                                                    target_flags::kAmbientOcclusion;
    CRenderTargetSet* set = nullptr;
    if (!CreateRenderTargetSet(kTargetWidth, kTargetHeight, flags, devicekit::Format::A8R8G8B8, set)) {
      error = "the null device refused the render-target set";
      result = SceneResult::kRefused;
    } else if (!command.noDeferred && !set->SetShadowMapSize(set->GetShadowMapSize(), kShadowSlots)) {
      error = "the null device refused the shadow maps";
      result = SceneResult::kRefused;
    } else {
      // These switches and the shadow setting are global and outlast the call, so they are put
      // back after the loop.
      GetRenderScene().Switches().shadowCasterDebug = command.casterDebug;
      SetDrawShadowsCopy(!command.noShadows);
      // A count of 0 still traces one frame.
      for (uint32_t frame = 0; frame < std::max<uint32_t>(command.frames, 1); ++frame) {
        std::vector<devicekit::null::Call> log;
        // A refused frame ends the loop with break rather than a return, so the resets and
        // releases below still run. Traces of earlier frames stay in the report.
        if (!TraceFrame(command, set, camera, orthoHalf, *control, log, error)) {
          result = SceneResult::kRefused;
          break;
        }
        if (command.frames > 1) report += "frame " + std::to_string(frame + 1) + '\n';
        AppendTrace(log, report);
      }
      // Resets to the defaults, not to whatever was set before the run.
      GetRenderScene().Switches() = SceneFrameSwitches();
      SetDrawShadowsCopy(true);
    }
    // The set exists here both after a successful run and after refused shadow maps, and is null
    // if creation left it unset.
    if (set != nullptr) set->Release();
    // The lights and the data's objects leave the world before their memory goes: the lights at
    // the end of this scope, the data in Destroy below.
    world.UnlinkObject(spot);
    world.UnlinkObject(point);
    world.ClearWorldData(id, data);
    world.UnlinkDataObjects(*data);
    world.ReleaseWorldRef(id);
  }
  // Outside the block above because data may have been read and then not used, as when the world
  // has no sections.
  if (data != nullptr) WorldClientStore::Destroy(data);
  return result;
}

}  // namespace

SceneResult TraceScene(const SceneTraceCommand& command, std::string& report, std::string& error) {
  report.clear();
  std::vector<uint8_t> bytes;
  // Nothing is claimed or mounted yet, so a plain return is enough. After the mount succeeds,
  // failures set result instead and fall through to the shared teardown.
  if (!ReadSceneWorldFile(command.world, bytes, error)) return SceneResult::kRefused;
  const std::string content =
      command.content.empty() ? LocateShippedDataFile(kDefaultSceneContent) : command.content;
  FileMount* mount = GetFileMgr().Mount(content.c_str());
  if (mount == nullptr) {
    error = "cannot mount " + content + " for the engine materials (a folder or an archive; see --content)";
    return SceneResult::kRefused;
  }

  ToolClientValues values;
  values.SetValueString("ShadowMapSize", "1024");
  values.SetValueString("DrawShadows", command.noShadows ? "0" : "1");
  // The renderer gets a pointer to a local object, so it must be reset to null before this
  // function returns.
  SetRendererClientValues(&values);
  GetRenderCommandQueue().ClaimProducer();
  CResourceMgr& resources = GetResourceMgr();
  // Notes whether the loader was already running, so that the shutdown at the end leaves a
  // caller's own loader alone.
  const bool ownLoader = !resources.IsLoaderRunning();
  SceneResult result = SceneResult::kDone;
  RendererRequest request;
  // This is the size requested for the renderer; the traced view draws into its own 320 x 240 set.
  request.settings.width = 1280;
  request.settings.height = 720;
  DeviceSettings settings;
  const char* missing = nullptr;
  if (ownLoader && !resources.StartLoader()) {
    error = "the resource loader could not be started";
    result = SceneResult::kRefused;
  } else if (!UseNullDeviceBackend(devicekit::null::NullScript()) ||
             !StartInlineRenderServices(request, settings, &missing)) {
    error = "the renderer's services could not start on the null device";
    result = SceneResult::kRefused;
  } else {
    // A start can succeed and still name a material that did not load. The services are running
    // then, so this refusal also passes through StopInlineRenderServices.
    if (missing != nullptr) {
      error = std::string("the engine material ") + missing + " or its effect did not load from " + content;
      result = SceneResult::kRefused;
    } else {
      result = TraceWorld(command, bytes, report, error);
    }
    StopInlineRenderServices();
  }
  // Runs after the services have stopped and before the content is unmounted, so the loader is not
  // left running over a mount that has gone.
  if (ownLoader) resources.Shutdown();
  GetFileMgr().Unmount(mount);
  GetRenderCommandQueue().ReleaseProducer();
  SetRendererClientValues(nullptr);
  return result;
}

}  // namespace qv::tools
