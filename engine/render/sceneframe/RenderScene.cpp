#include "engine/render/sceneframe/RenderScene.h"

#include <cstring>

#include "engine/render/batch/EngineBatchBackend.h"
#include "engine/render/effect/ShaderEffect.h"
#include "engine/render/gather/GatherBatchSink.h"
#include "engine/render/gather/OpaqueGathering.h"
#include "engine/render/gather/SceneGathering.h"
#include "engine/render/overlay/OverlayDraw.h"
#include "engine/render/overlay/OverlayItem.h"
#include "engine/render/post/PostPass.h"
#include "engine/render/scene/SceneObject.h"
#include "engine/render/sceneframe/DrawShadowsSetting.h"
#include "engine/render/sceneframe/RenderMarker.h"
#include "engine/render/shader/StaticShaderConstants.h"
#include "engine/render/states/ClipPlanes.h"
#include "engine/render/world/RenderWorld.h"
#include "engine/render/worldclient/SectionRecords.h"
#include "engine/render/worldclient/WorldClientContent.h"

namespace qv {

namespace {

// The in-frame mark of listed parts and instances (their marks byte; the walks own bit 1).
constexpr uint8_t kContentInFrame = 0x04;

// The scene goes before the back end it draws through (members end in reverse order).
struct ProcessScene {
  CEngineBatchBackend backend;
  std::unique_ptr<CRenderScene> scene;
};

ProcessScene& GetProcessScene() {
  static ProcessScene process;
  return process;
}

void DrawOverlay(uint32_t layer) {
  static constexpr const char* kNames[kOverlayLayerCount] = {"Scene.Overlay0", "Scene.Overlay1", "Scene.Overlay2",
                                                            "Scene.Overlay3", "Scene.Overlay4", "Scene.Overlay5"};
  CRenderMarker marker(kNames[layer]);
  DrawOverlayLayer(GetOverlayList(), layer);
}

PixelRect MovedViewRect(const SceneViewSettings& settings) {
  const IntPair origin = GetTargetViewportOrigin(settings.target);
  PixelRect rect = settings.view.rect;
  rect.left += origin.x;
  rect.right += origin.x;
  rect.top += origin.y;
  rect.bottom += origin.y;
  return rect;
}

}  // namespace

CRenderScene::CRenderScene(IBatchDrawBackend& backend, CRenderWorld* world)
    : backend_(backend), fixedWorld_(world), queue_(backend) {}

CRenderScene::~CRenderScene() {
  queue_.Clear();
  ClearFrameLists();
  secondLists_.Clear();
}

CRenderWorld& CRenderScene::World() { return fixedWorld_ != nullptr ? *fixedWorld_ : GetRenderWorld(); }

CVisibilityWalker& CRenderScene::Walker() {
  CRenderWorld& world = World();
  if (walker_ == nullptr || walkerWorld_ != &world) {
    walker_ = std::make_unique<CVisibilityWalker>(world);
    walkerWorld_ = &world;
  }
  return *walker_;
}

void CRenderScene::Render(const SceneViewSettings& settings) {
  CRenderMarker marker("Scene.View");
  ResetShadowLights();
  {
    CRenderMarker gather("Scene.Gather");
    const GatherSceneResult result =
        GatherSceneObjects(MakeGatherView(settings, switches_.gather), Walker(), mainLists_);
    lastCountedSections_ = result.countedSections;
    lastGatherMode_ = static_cast<uint32_t>(result.mode);
  }
  RenderPipeline(settings, mainLists_);
  ClearFrameLists();
}

bool CRenderScene::RenderPipeline(const SceneViewSettings& settings, VisibilityFrameLists& lists) {
  const RenderSceneParams::ClipPlane& clip = settings.scene.clipPlane;
  if (clip.enable != 0) {
    const WorldPlane plane{{clip.plane[0], clip.plane[1], clip.plane[2]}, clip.plane[3]};
    EnableClipPlane(settings.view.worldToClip, 0, plane);
  }
  SetFrameMarks(lists, true);
  const bool fogOn = SetFogConstants(settings);
  backend_.MarkFrameMapStale();
  const uint8_t full = RenderOpaque(settings, lists);
  const OccluderPlaneSets* occluders = switches_.gather.occluders ? &lists.occluders : nullptr;
  if (!DrawGBufferDebugView(settings)) {
    ApplyAmbientOcclusion(settings);
    backend_.MarkFrameMapStale();
    if (full != 0) RenderTranslucentBeforeSubViews(settings, occluders, lists.objects);
    if (fogOn) DrawFogOverlay(settings);
    DrawOverlay(4);
    if (full != 0) {
      backend_.MarkFrameMapStale();
      RenderPlanarSubViews(settings, lists.sections);
      backend_.MarkFrameMapStale();
      RenderTranslucentAfterSubViews(settings, occluders, lists.objects);
    }
    DrawOverlay(5);
  }
  RenderPostChain(settings);
  if (full != 0) RenderTranslucentAfterPost(settings, occluders, lists.objects);
  SetFrameMarks(lists, false);
  return DisableClipPlane(0);
}

void CRenderScene::SetFrameMarks(VisibilityFrameLists& lists, bool on) {
  // Sections carry theirs in flag bit 3: the shadow walks list content only from sections with it
  // (or reached by a box query), so spot and box-light shadows through portals depend on it.
  CRenderWorld& world = World();
  for (const SectionRef& section : lists.sections) {
    SectionRecord* record = world.ResolveSection(section);
    if (record == nullptr) continue;
    record->flags = static_cast<uint8_t>(on ? record->flags | kSectionInFrame : record->flags & ~kSectionInFrame);
  }
  const auto mark = [on](uint8_t& marks) {
    marks = static_cast<uint8_t>(on ? marks | kContentInFrame : marks & ~kContentInFrame);
  };
  for (const VisiblePart& part : lists.parts) {
    if (part.item != nullptr) mark(part.item->marks);
  }
  for (const VisibleInstance& instance : lists.instances) {
    if (instance.instance != nullptr) mark(instance.instance->marks);
  }
  for (CSceneObject* object : lists.objects) {
    if (object != nullptr) object->SetInFrame(on);
  }
}

uint8_t CRenderScene::RenderOpaque(const SceneViewSettings& settings, VisibilityFrameLists& lists) {
  CRenderTargetSet* set = settings.target.set.Get();
  if (set == nullptr || (set->GetFlags() & target_flags::kSceneBuffers) == 0) return 1;
  const int32_t startLayout = set->GetBoundLayout();
  const PixelRect rect = MovedViewRect(settings);
  const GatherViewSettings gatherView = MakeGatherView(settings, switches_.gather);
  const OccluderPlaneSets* occluders = switches_.gather.occluders ? &lists.occluders : nullptr;
  {
    CRenderMarker marker("Scene.DepthPrepass");
    CQueueBatchSink sink(queue_);
    GatherOpaqueBatches(gatherView, lists, sink, occluders);
    BindTargetSetRect(settings.target, 2, rect, 6, 0);
    SetDeviceViewport(rect);
    queue_.Draw(settings.view, kPassGroupDepth, nullptr, nullptr);
    queue_.Clear();
    ForgetTargetSetBinding(settings.target);
  }
  uint8_t full = 1;
  {
    CRenderMarker marker("Scene.GBuffer");
    BindTargetSetRect(settings.target, 3, rect, 1, 0);
    SetDeviceViewport(rect);
    DrawOverlay(0);
    if (switches_.shadowCasterDebug) {
      RenderShadowCasterDebugView(settings);
      full = 0;
    } else {
      FillGBuffer(settings, lists, kPassGroupFullDeferred);
      ApplyDebugMaterialOverrides(settings);
    }
    DrawOverlay(1);
    ForgetTargetSetBinding(settings.target);
  }
  ComputeAmbientOcclusion(settings);
  LightList& firstList = GetFirstLightList();
  LightList& secondList = GetSecondLightList();
  BuildLightLists(settings, lists.objects, firstList, secondList);
  if (IsDrawShadowsOn() && switches_.shadows) {
    CRenderMarker marker("Scene.Shadows");
    const SceneDepthRange range = ComputeSceneDepthRange(settings);
    RenderShadowCascades(settings, range.nearZ, range.farZ, firstList);
    RenderShadowMask(settings);
  }
  BindTargetSetRect(settings.target, startLayout, rect, 0, 0);
  SetDeviceViewport(rect);
  if (BindTargetSetRect(settings.target, startLayout, rect, 0, 0)) SetDeviceViewport(rect);
  SetGlobalTextureConstant(set->GetTexture(target_kind::kSecondSceneBuffer7), shader_constants::tDeferredDiffuse);
  SetGlobalTextureConstant(set->GetTexture(target_kind::kSceneBuffer8), shader_constants::tDeferredSpecular);
  SetGlobalTextureConstant(set->GetTexture(target_kind::kSceneBuffer4), shader_constants::tDeferredNormals);
  DrawOverlay(2);
  RenderDeferredLights(settings, firstList, secondList, 3);
  DrawOverlay(3);
  return full;
}

void CRenderScene::FillGBuffer(const SceneViewSettings& settings, VisibilityFrameLists& lists, uint32_t passGroup) {
  const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  auto& colour = shader_constants::k_vObjectLightColor;
  std::memcpy(colour.GetValue(), black, sizeof(black));
  colour.Commit(sizeof(black));
  CQueueBatchSink sink(queue_);
  GatherOpaqueBatches(MakeGatherView(settings, switches_.gather), lists, sink,
                      switches_.gather.occluders ? &lists.occluders : nullptr);
  queue_.Draw(settings.view, passGroup, nullptr, nullptr);
  queue_.Clear();
  FillSubViewGBuffers(settings, lists.sections, passGroup);
}

bool CRenderScene::DrawGBufferDebugView(const SceneViewSettings& /*settings*/) { return false; }

void CRenderScene::ApplyDebugMaterialOverrides(const SceneViewSettings& /*settings*/) {}

void CRenderScene::RenderShadowCasterDebugView(const SceneViewSettings& /*settings*/) {}

void CRenderScene::ClearFrameLists() {
  mainLists_.Clear();
  lastCountedSections_ = 0;
  lastGatherMode_ = 0;
}

void CRenderScene::ResetShadowLights() { shadowLights_.count = 0; }

CRenderScene& GetRenderScene() {
  ProcessScene& process = GetProcessScene();
  if (process.scene == nullptr) process.scene = std::make_unique<CRenderScene>(process.backend);
  return *process.scene;
}

bool RenderSceneExists() { return GetProcessScene().scene != nullptr; }

}  // namespace qv
