/*
 * Draws one view: Render gathers the visible content into the main lists, takes their counts for
 * the statistics, passes them to RenderPipeline and empties them. RenderPipeline brackets its
 * passes with state it must undo (clip plane 0, in-frame marks, wireframe), and RenderOpaque does
 * the depth, G-buffer, shadow and light work inside that bracket. RenderOpaque's answer decides
 * whether the translucent lists and planar sub-views run. The batch queue is shared, so each user
 * here gathers, draws and clears before the next one starts. The process-wide scene is made lazily
 * at the end.
 */
#include "engine/render/sceneframe/RenderScene.h"

#include <cstring>

#include "engine/core/console/RenderConsoleVars.h"
#include "engine/render/batch/EngineBatchBackend.h"
#include "engine/render/drawprim/DrawPrimHandle.h"
#include "engine/render/drawprim/DrawPrimRenderer.h"
#include "engine/render/effect/ShaderEffect.h"
#include "engine/render/gather/GatherBatchSink.h"
#include "engine/render/gather/OpaqueGathering.h"
#include "engine/render/gather/SceneGathering.h"
#include "engine/render/overlay/OverlayDraw.h"
#include "engine/render/overlay/OverlayItem.h"
#include "engine/render/params/ParameterKey.h"
#include "engine/render/post/PostPass.h"
#include "engine/render/scene/SceneObject.h"
#include "engine/render/sceneframe/DrawShadowsSetting.h"
#include "engine/render/sceneframe/RenderMarker.h"
#include "engine/render/sceneframe/SceneView.h"
#include "engine/render/shader/StaticShaderConstants.h"
#include "engine/render/states/ClipPlanes.h"
#include "engine/render/states/DepthAndFillStates.h"
#include "engine/render/world/RenderWorld.h"
#include "engine/render/worldclient/SectionRecords.h"
#include "engine/render/worldclient/WorldClientContent.h"

namespace qv {

namespace {

// The in-frame mark of listed parts and instances (their marks byte; the walks own bit 1).
constexpr uint8_t kContentInFrame = 0x04;

// Debug drawing of volumes: registered with the scene renderer for the tools that draw them; the
// renderer itself never reads them.
constexpr const char* kVolumeDebugFile = "Engine\\Runtime\\render\\renderscene_debug";
CRenderConsoleVarString g_volumeRenderClient("VolSys.DoDebugRender.Client", "",
                                             "If Non-Blank do debug rendering of volumes", kVolumeDebugFile,
                                             0);
CRenderConsoleVarString g_volumeRenderServer("VolSys.DoDebugRender.Server", "",
                                             "If Non-Blank do debug rendering of volumes", kVolumeDebugFile,
                                             0);
CRenderConsoleVarBool g_volumeQueryServer("VolSys.DoDebugQuery.Server", false,
                                          "If true do debug rendering of volumes", kVolumeDebugFile, 0);
CRenderConsoleVarBool g_volumeQueryClient("VolSys.DoDebugQuery.Client", false,
                                          "If true do debug rendering of volumes", kVolumeDebugFile, 0);

// The scene goes before the back end it draws through (members end in reverse order).
struct ProcessScene {
  CEngineBatchBackend backend;
  std::unique_ptr<CRenderScene> scene;
};

// A function-local static, so the back end is built at the first call rather than during static
// initialisation. The scene pointer stays null until GetRenderScene fills it.
ProcessScene& GetProcessScene() {
  static ProcessScene process;
  return process;
}

SceneFrameCounts& Counts() { return GetFrameStatsTarget().counts; }

// The layer indexes kNames directly, so it must be below kOverlayLayerCount. The pipeline draws 0
// to 3 inside the opaque stage, 4 after the fog and 5 after the translucent lists.
void DrawOverlay(uint32_t layer) {
  static constexpr const char* kNames[kOverlayLayerCount] = {"Scene.Overlay0", "Scene.Overlay1",
                                                             "Scene.Overlay2", "Scene.Overlay3",
                                                             "Scene.Overlay4", "Scene.Overlay5"};
  CRenderMarker marker(kNames[layer]);
  DrawOverlayLayer(GetOverlayList(), layer);
}

// Shifts the view's rectangle by the target's viewport origin and keeps its size: left 0 and right
// 640 with an origin x of 100 become 100 and 740.
PixelRect MovedViewRect(const SceneViewSettings& settings) {
  const IntPair origin = GetTargetViewportOrigin(settings.target);
  PixelRect rect = settings.view.rect;
  rect.left += origin.x;
  rect.right += origin.x;
  rect.top += origin.y;
  rect.bottom += origin.y;
  return rect;
}

// The G-buffer debug views: which target each shows and the weights that pick its channels
// (red, green, blue, depth, emissive; each vector weighs the target's r, g, b, a).
struct DebugViewChoice {
  uint32_t targetKind;
  float weights[5][4];
};

// Picks a target and one of three weight tables. Row order matters, as DrawGBufferDebugView pairs
// rows with parameter names by index: kDepth fills only row 3 with {1, 0, 0, 0}, so depth comes
// from the target's r, while kEmissive fills only row 4 and reads the a channel.
DebugViewChoice ChooseDebugView(GBufferDebugView view) {
  using namespace target_kind;
  static constexpr float kRgb[5][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
  static constexpr float kDepth[5][4] = {
      {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}};
  static constexpr float kEmissive[5][4] = {
      {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}};
  DebugViewChoice choice{};
  const float(*weights)[4] = kRgb;
  switch (view) {
    case GBufferDebugView::kDiffuse:
      choice.targetKind = kSecondSceneBuffer6;
      break;
    case GBufferDebugView::kSpecular:
      choice.targetKind = kSceneBuffer8;
      break;
    case GBufferDebugView::kNormals:
      choice.targetKind = kSceneBuffer4;
      break;
    case GBufferDebugView::kDepth:
      choice.targetKind = kLinearDepth;
      weights = kDepth;
      break;
    case GBufferDebugView::kEmissive:
      choice.targetKind = kSecondSceneBuffer6;
      weights = kEmissive;
      break;
    case GBufferDebugView::kOff:
      break;
  }
  // The size comes from the destination array, 5 x 4 floats or 80 bytes; weights is only a
  // pointer, and its own size would copy too little.
  std::memcpy(choice.weights, weights, sizeof(choice.weights));
  return choice;
}

}  // namespace

// The back end is held by reference and must outlive the scene. The world may be null, in which
// case World() looks up the current one at each call.
CRenderScene::CRenderScene(IBatchDrawBackend& backend, CRenderWorld* world)
    : backend_(backend), fixedWorld_(world), queue_(backend) {}

CRenderScene::~CRenderScene() {
  queue_.Clear();
  ClearFrameLists();
  secondLists_.Clear();
}

CRenderWorld& CRenderScene::World() { return fixedWorld_ != nullptr ? *fixedWorld_ : GetRenderWorld(); }

// The walker is tied to the world it was built over, so it is remade when World() answers a
// different address. Don't keep the returned reference across a change of world: the old walker is
// destroyed here.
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
    CVisibilityWalker& walker = Walker();
    // Set for every view because the walker outlives the view and would otherwise keep the
    // previous state of the switch.
    walker.SetOccludersEnabled(switches_.gather.occluders);
    GatherViewSettings view = MakeGatherView(settings, switches_.gather);
    // Frozen culling keeps gathering from the view it was turned on in (a view that names its own
    // objects is never frozen: its list belongs to its caller), while drawing follows the camera.
    if (!switches_.frozenCulling || view.explicitObjects != nullptr) {
      // Turning the switch off, or drawing a view with explicit objects, drops the snapshot. With
      // the switch still on, the next ordinary view then becomes the new frozen one, so an
      // explicit-object view between two ordinary ones moves the frozen position.
      frozenView_.reset();
    } else if (frozenView_) {
      view = *frozenView_;
    } else {
      frozenView_ = view;
    }
    const GatherSceneResult result = GatherSceneObjects(view, walker, mainLists_);
    lastCountedSections_ = result.countedSections;
    lastGatherMode_ = static_cast<uint32_t>(result.mode);
  }
  SceneFrameCounts& counts = Counts();
  counts.sections = static_cast<uint32_t>(mainLists_.sections.size());
  counts.parts = static_cast<uint32_t>(mainLists_.parts.size());
  counts.instances = static_cast<uint32_t>(mainLists_.instances.size());
  counts.objects = static_cast<uint32_t>(mainLists_.objects.size());
  counts.countedSections = lastCountedSections_;
  RenderPipeline(settings, mainLists_);
  // Read after the pipeline, since the table was emptied at the top of this method and only the
  // shadow pass fills it.
  counts.shadowLights = shadowLights_.count;
  ClearFrameLists();
}

// The lists must keep the same entries from the first SetFrameMarks call to the last, because the
// second call finds what to unmark by walking them again. There is no early return for the same
// reason: one would leave marks, wireframe or the clip plane set for the next view.
bool CRenderScene::RenderPipeline(const SceneViewSettings& settings, VisibilityFrameLists& lists) {
  SceneFrameCounts& counts = Counts();
  const RenderSceneParams::ClipPlane& clip = settings.scene.clipPlane;
  if (clip.enable != 0) {
    const WorldPlane plane{{clip.plane[0], clip.plane[1], clip.plane[2]}, clip.plane[3]};
    // Only a plane that was really enabled is counted. Slot 0 is the one DisableClipPlane(0)
    // releases at the end, and that call is made whether or not this view had a plane.
    if (EnableClipPlane(settings.view.worldToClip, 0, plane)) ++counts.clipPlanes;
  }
  SetFrameMarks(lists, true);

  SetWireframe(switches_.wireframe);
  const bool fogOn = SetFogConstants(settings);
  backend_.MarkFrameMapStale();
  const uint8_t full = RenderOpaque(settings, lists);
  if (full != 0) ++counts.fullPipeline;
  const OccluderPlaneSets* occluders = switches_.gather.occluders ? &lists.occluders : nullptr;

  // A drawn debug view skips everything up to and including overlay 5, but the post chain still
  // runs over it, and so does the last translucent list when the opaque stage answered nonzero.
  if (DrawGBufferDebugView(settings)) {
    ++counts.debugViews;
  } else {
    {
      CRenderMarker marker("Scene.ApplyAmbientOcclusion");
      ApplyAmbientOcclusion(settings);
    }
    backend_.MarkFrameMapStale();
    if (full != 0 && switches_.translucentLists[0]) {
      CRenderMarker marker("Scene.TranslucentBeforeSubViews");
      RenderTranslucentBeforeSubViews(settings, occluders, lists.objects);
    }
    if (fogOn) {
      CRenderMarker marker("Scene.Fog");
      DrawFogOverlay(settings);
      ++counts.fogOverlays;
    }
    // Outside the check on full, like the fog: with the shadow-caster debug view the translucent
    // lists and sub-views are skipped while overlays 4 and 5 are still drawn.
    DrawOverlay(4);
    if (full != 0) {
      backend_.MarkFrameMapStale();
      {
        CRenderMarker marker("Scene.PlanarSubViews");
        RenderPlanarSubViews(settings, lists.sections);
      }
      backend_.MarkFrameMapStale();
      if (switches_.translucentLists[1]) {
        CRenderMarker marker("Scene.TranslucentAfterSubViews");
        RenderTranslucentAfterSubViews(settings, occluders, lists.objects);
      }
    }
    DrawOverlay(5);
  }
  {
    CRenderMarker marker("Scene.PostChain");
    RenderPostChain(settings);
  }
  if (full != 0 && switches_.translucentLists[2]) {
    CRenderMarker marker("Scene.TranslucentAfterPost");
    RenderTranslucentAfterPost(settings, occluders, lists.objects);
  }

  // The marks come off only after the last pass, as the sub-views and shadow walks above may
  // depend on them. A mark left behind would make content count as in frame for a later view that
  // does not see it.
  SetFrameMarks(lists, false);
  if (switches_.wireframe) SetWireframe(false);
  return DisableClipPlane(0);
}

// Sets or clears one bit and leaves the others alone: marks of 0x03 become 0x07 when on and 0x03
// again when off. Entries that are null or no longer resolve are skipped, and a duplicate entry
// does no harm because repeating either operation changes nothing.
void CRenderScene::SetFrameMarks(VisibilityFrameLists& lists, bool on) {
  // Sections carry theirs in flag bit 3: the shadow walks list content only from sections with it
  // (or reached by a box query), so spot and box-light shadows through portals depend on it.
  CRenderWorld& world = World();
  for (const SectionRef& section : lists.sections) {
    SectionRecord* record = world.ResolveSection(section);
    if (record == nullptr) continue;
    record->flags =
        static_cast<uint8_t>(on ? record->flags | kSectionInFrame : record->flags & ~kSectionInFrame);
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
  // A set without the scene buffers has no deferred layout: the stage draws nothing.
  if (set == nullptr || (set->GetFlags() & target_flags::kSceneBuffers) == 0) return 1;
  SceneFrameCounts& counts = Counts();
  ++counts.opaqueStages;
  // Remembered before the pre-pass and the G-buffer bind layouts 2 and 3, so that the lights can
  // be drawn in the layout the caller had bound.
  const int32_t startLayout = set->GetBoundLayout();
  const PixelRect rect = MovedViewRect(settings);
  const GatherViewSettings gatherView = MakeGatherView(settings, switches_.gather);
  const OccluderPlaneSets* occluders = switches_.gather.occluders ? &lists.occluders : nullptr;
  {
    CRenderMarker marker("Scene.DepthPrepass");
    CQueueBatchSink sink(queue_);
    GatherOpaqueBatches(gatherView, lists, sink, occluders);
    // The count must be taken before Clear empties the queue. Clearing here matters too:
    // FillGBuffer gathers the opaque batches again into the same queue, and leftovers would be
    // drawn twice.
    counts.depthBatches += queue_.GetBatchCount();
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
      ++counts.debugViews;
      // This zero travels back to RenderPipeline and switches off the translucent lists and planar
      // sub-views. Ambient occlusion, shadows and lights below still run.
      full = 0;
    } else {
      FillGBuffer(settings, lists, kPassGroupFullDeferred);
      // Has to follow the fill and come before the binding is forgotten, since it draws a screen
      // pass over the G-buffer targets bound above.
      ApplyDebugMaterialOverrides(settings);
    }
    DrawOverlay(1);
    ForgetTargetSetBinding(settings.target);
  }
  {
    CRenderMarker marker("Scene.ComputeAmbientOcclusion");
    ComputeAmbientOcclusion(settings);
  }
  LightList& firstList = GetFirstLightList();
  LightList& secondList = GetSecondLightList();
  BuildLightLists(settings, lists.objects, firstList, secondList);
  counts.firstListLights = static_cast<uint32_t>(firstList.size());
  counts.secondListLights = static_cast<uint32_t>(secondList.size());
  // Both the client setting's copy and the developer switch must be on. When either is off, the
  // shadow-light table keeps the zero count Render gave it, so the lighting finds no shadowed
  // lights.
  if (IsDrawShadowsOn() && switches_.shadows) {
    CRenderMarker marker("Scene.Shadows");
    ++counts.shadowStages;
    const SceneDepthRange range = ComputeSceneDepthRange(settings);
    RenderShadowCascades(settings, range.nearZ, range.farZ, firstList);
    RenderShadowMask(settings);
  }
  // Back to the layout the stage began in; the G-buffer becomes the lights' input.
  BindTargetSetRect(settings.target, startLayout, rect, 0, 0);
  SetDeviceViewport(rect);
  if (BindTargetSetRect(settings.target, startLayout, rect, 0, 0)) SetDeviceViewport(rect);
  SetGlobalTextureConstant(set->GetTexture(target_kind::kSecondSceneBuffer7),
                           shader_constants::tDeferredDiffuse);
  SetGlobalTextureConstant(set->GetTexture(target_kind::kSceneBuffer8), shader_constants::tDeferredSpecular);
  SetGlobalTextureConstant(set->GetTexture(target_kind::kSceneBuffer4), shader_constants::tDeferredNormals);
  DrawOverlay(2);
  {
    CRenderMarker marker("Scene.DeferredLights");
    RenderDeferredLights(settings, firstList, secondList, 3);
  }
  DrawOverlay(3);
  return full;
}

// Gathers the opaque batches, draws them with the given pass group, then lets the planar sub-views
// fill theirs. The sub-views come last because they may borrow the same queue, which must be empty
// by then.
void CRenderScene::FillGBuffer(const SceneViewSettings& settings, VisibilityFrameLists& lists,
                               uint32_t passGroup) {
  const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  auto& colour = shader_constants::k_vObjectLightColor;
  std::memcpy(colour.GetValue(), black, sizeof(black));
  // Commits the same 16 bytes that were copied, so the batches below are drawn with an object
  // light colour of (0, 0, 0, 1).
  colour.Commit(sizeof(black));
  CQueueBatchSink sink(queue_);
  GatherOpaqueBatches(MakeGatherView(settings, switches_.gather), lists, sink,
                      switches_.gather.occluders ? &lists.occluders : nullptr);
  SceneFrameCounts& counts = Counts();
  counts.gbufferBatches += queue_.GetBatchCount();
  queue_.Draw(settings.view, passGroup, nullptr, nullptr);
  // A reference into the queue's own counters, so it is read before the sub-views can draw through
  // the queue. Queued and drawn batches are counted separately, and a state change is either a
  // technique begin or a material apply: 3 begins and 10 applies add 13.
  const BatchDrawCounts& drawn = queue_.GetLastDrawCounts();
  counts.gbufferDrawn += drawn.batchesDrawn;
  counts.gbufferStateChanges += drawn.techniqueBegins + drawn.materialApplies;
  queue_.Clear();
  FillSubViewGBuffers(settings, lists.sections, passGroup);
}

bool CRenderScene::DrawGBufferDebugView(const SceneViewSettings& settings) {
  CRenderTargetSet* set = settings.target.set.Get();
  if (debugMaterial_ == nullptr || switches_.gbufferDebugView == GBufferDebugView::kOff || set == nullptr) {
    return false;
  }
  CRenderMarker marker("Scene.GBufferDebugView");
  const DebugViewChoice choice = ChooseDebugView(switches_.gbufferDebugView);
  static const char* const kWeightNames[5] = {"k_vRedWeights", "k_vGreenWeights", "k_vBlueWeights",
                                              "k_vDepthWeights", "k_vEmissive"};
  // All five vectors are written each time because debugBlock_ keeps its values between views.
  // Going from diffuse to depth, the red weights must drop from (1, 0, 0, 0) to zero, or the old
  // channel would still show.
  for (uint32_t i = 0; i < 5; ++i) {
    const float* w = choice.weights[i];
    debugBlock_.SetFloat4(GetParameterNameId(kWeightNames[i]), w[0], w[1], w[2], w[3]);
  }
  SetGlobalTextureConstant(set->GetTexture(choice.targetKind), shader_constants::tDeferredDebug);
  GetDrawPrimHandle().GetRenderer().DrawScreenPass(debugMaterial_, &debugBlock_, 0, 0, 0);
  // Unbinds the target as an input, so that a later pass can render into it without it also being
  // bound for reading.
  SetGlobalTextureConstant(nullptr, shader_constants::tDeferredDebug);
  return true;
}

void CRenderScene::ApplyDebugMaterialOverrides(const SceneViewSettings& /*settings*/) {
  if (overrideMaterial_ == nullptr || !(switches_.diffuseOverride || switches_.specularOverride)) return;
  CRenderMarker marker("Scene.DebugMaterialOverrides");
  // A neutral grey albedo and plain specular scales show the lighting alone.
  if (switches_.diffuseOverride)
    debugBlock_.SetFloat4(GetParameterNameId("k_vDiffuseColor"), 0.5f, 0.5f, 0.5f, 1.0f);
  if (switches_.specularOverride) {
    debugBlock_.SetFloat4(GetParameterNameId("k_vSpecularScales"), 1.0f, 1.0f, 1.0f, 1.0f);
  }
  GetDrawPrimHandle().GetRenderer().DrawScreenPass(overrideMaterial_, &debugBlock_, 0, 0, 0);
}

// Shows the casters found from the camera's own volume, not from a light's. It borrows the second
// lists, leaving the main lists intact for the passes that follow, and passes null occluders so
// that no caster is culled by them.
void CRenderScene::RenderShadowCasterDebugView(const SceneViewSettings& settings) {
  CRenderMarker marker("Scene.ShadowCasterDebugView");
  const GatherViewSettings view = MakeGatherView(settings, switches_.gather);
  const ViewVolume volume = ViewVolume::InitView(view.eye, view.axis, view.farDistance);
  secondLists_.Clear();
  Walker().VisitVisibleSections(volume, settings.cornerBox, kGatherWalkPlaneCount,
                                view.planes + kGatherWalkPlaneFirst, secondLists_.Targets(),
                                WalkMode::kShadow);
  // The shadow walk lists only the casting parts of the sections; drawn with the debug group.
  CQueueBatchSink sink(queue_);
  GatherOpaqueBatches(view, secondLists_, sink, nullptr);
  queue_.Draw(settings.view, kPassGroupShadowMapDebug, nullptr, nullptr);
  queue_.Clear();
  secondLists_.Clear();
}

void CRenderScene::ClearFrameLists() {
  mainLists_.Clear();
  lastCountedSections_ = 0;
  lastGatherMode_ = 0;
}

// Only the count is reset; the old light pointers stay in the array. Readers must stop at count
// and never test the entries, where null has a meaning of its own.
void CRenderScene::ResetShadowLights() { shadowLights_.count = 0; }

CRenderScene& GetRenderScene() {
  ProcessScene& process = GetProcessScene();
  // No world is passed, so this scene follows whatever GetRenderWorld answers. The check and the
  // creation are not locked, which relies on the render-thread rule.
  if (process.scene == nullptr) process.scene = std::make_unique<CRenderScene>(process.backend);
  return *process.scene;
}

// Asking never makes the scene, though the first call does construct the process's back end.
bool RenderSceneExists() { return GetProcessScene().scene != nullptr; }

}  // namespace qv
