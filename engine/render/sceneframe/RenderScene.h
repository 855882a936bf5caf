// CRenderScene: draws one view of the scene on the render thread. RenderSceneView (SceneView.h)
// builds the view's settings and calls Render; Render gathers what the view sees into the main
// frame lists and runs the pipeline in its fixed order: depth pre-pass and G-buffer, ambient
// occlusion, shadows, deferred lighting, the translucent lists, fog, planar sub-views and the
// post chain, with the six overlay layers drawn between them. Each pass is a member defined in the
// folder of the system it belongs to (lighting, shadows, post, translucent, subview); this header
// is the one place they all meet.
//
// Contract
// - One object for the process (GetRenderScene, made on first use and destroyed at exit); tests
//   make their own over a render world and a batch back end of their choice.
// - The main frame lists are filled by Render and emptied when it returns; the second lists and
//   the shared queue are borrowed by passes that walk the world again (planar sub-views, shadow
//   casters, the shadow-caster debug view), which empty them when done. The queue is cleared after
//   every pass that draws through it.
// - The shadow-light table (at most kMaxShadowLights entries) is emptied at the start of every
//   view and filled by the shadow pass; the lighting reads it.
//
// Threads: render thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/render/batch/RenderBatchQueue.h"
#include "engine/render/gather/GatherView.h"
#include "engine/render/lighting/DeferredLightsPass.h"
#include "engine/render/params/ParameterBlock.h"
#include "engine/render/sceneframe/SceneFrameSwitches.h"
#include "engine/render/sceneframe/SceneViewSettings.h"
#include "engine/render/visibility/VisibilityWalker.h"

namespace qv {

class CRenderWorld;
class CSceneObject;
class IBatchDrawBackend;
class ResourceHandle;

inline constexpr uint32_t kMaxShadowLights = 16;

// The lights that got a shadow map this view; a null light stands for the outdoor light's
// cascades.
struct ShadowLightTable {
  const CSceneObject* lights[kMaxShadowLights] = {};
  uint32_t count = 0;
};

class CRenderScene {
 public:
  // `world`: the render world to draw; null follows the current one (GetRenderWorld).
  explicit CRenderScene(IBatchDrawBackend& backend, CRenderWorld* world = nullptr);
  ~CRenderScene();
  CRenderScene(const CRenderScene&) = delete;
  CRenderScene& operator=(const CRenderScene&) = delete;

  // ---- The frame (sceneframe)
  // Resets the shadow lights, gathers into the main lists, runs the pipeline, empties the lists.
  void Render(const SceneViewSettings& settings);
  // The stages in order; answers the final DisableClipPlane's result.
  bool RenderPipeline(const SceneViewSettings& settings, VisibilityFrameLists& lists);
  // Depth pre-pass, G-buffer, shadows and lights: 0 when the shadow-caster debug view replaced the
  // G-buffer, else 1 (also when the target set has no deferred layout).
  uint8_t RenderOpaque(const SceneViewSettings& settings, VisibilityFrameLists& lists);
  void FillGBuffer(const SceneViewSettings& settings, VisibilityFrameLists& lists, uint32_t passGroup);
  // True when a G-buffer debug view was drawn (it then replaces everything up to the post chain).
  bool DrawGBufferDebugView(const SceneViewSettings& settings);
  void ApplyDebugMaterialOverrides(const SceneViewSettings& settings);
  void RenderShadowCasterDebugView(const SceneViewSettings& settings);
  void ClearFrameLists();
  void ResetShadowLights();

  // ---- Post effects and fog (post)
  // Sets the fog constants of the view; true when fog is on.
  bool SetFogConstants(const SceneViewSettings& settings);
  void SetFogConstantsOff(const SceneViewSettings& settings);
  void DrawFogOverlay(const SceneViewSettings& settings);
  void RenderPostChain(const SceneViewSettings& settings);
  // Members the post effects may add go here.

  // ---- Deferred lighting (lighting)
  void RenderDeferredLights(const SceneViewSettings& settings, LightList& firstList, LightList& secondList,
                            uint32_t selector);
  void RenderPointLight(const SceneViewSettings& settings, const CSceneObject& light, float intensity,
                        uint32_t selector);
  void RenderDirectionalLight(const SceneViewSettings& settings, const CSceneObject& light, float intensity,
                              uint32_t selector, bool shadowAllowed);
  void RenderSpotProjector(const SceneViewSettings& settings, const CSceneObject& light, float intensity,
                           uint32_t selector, bool shadowAllowed);
  void RenderCubeProjector(const SceneViewSettings& settings, const CSceneObject& light, float intensity,
                           uint32_t selector);
  void RenderStaticLightVolume(const SceneViewSettings& settings, const CSceneObject& light, float intensity,
                               uint32_t selector);
  void RenderOutdoorLight(const SceneViewSettings& settings);
  // Members the deferred lighting may add go here.

  // ---- Shadow maps (shadows)
  // Cascades over [depthMin, depthMax], then the shadowed lights of the first list.
  void RenderShadowCascades(const SceneViewSettings& settings, float depthMin, float depthMax,
                            LightList& firstList);
  void RenderShadowMask(const SceneViewSettings& settings);
  // Members the shadow maps may add go here.

  // ---- Translucent passes (translucent); `occluders` may be null (occluder culling off).
  void RenderTranslucentBeforeSubViews(const SceneViewSettings& settings, const OccluderPlaneSets* occluders,
                                       const std::vector<CSceneObject*>& objects);
  void RenderTranslucentAfterSubViews(const SceneViewSettings& settings, const OccluderPlaneSets* occluders,
                                      const std::vector<CSceneObject*>& objects);
  void RenderTranslucentAfterPost(const SceneViewSettings& settings, const OccluderPlaneSets* occluders,
                                  const std::vector<CSceneObject*>& objects);
  // Members the translucent passes may add go here.

  // ---- Planar sub-views (subview)
  void FillSubViewGBuffers(const SceneViewSettings& settings, const std::vector<SectionRef>& sections,
                           uint32_t passGroup);
  void RenderPlanarSubViews(const SceneViewSettings& settings, const std::vector<SectionRef>& sections);
  // Members the sub-views may add go here.

  // ---- State the passes share
  VisibilityFrameLists& MainLists() { return mainLists_; }
  VisibilityFrameLists& SecondLists() { return secondLists_; }
  CRenderBatchQueue& Queue() { return queue_; }
  // The walker over the world being drawn (made again when the current world changes).
  CVisibilityWalker& Walker();
  CRenderWorld& World();
  IBatchDrawBackend& Backend() { return backend_; }
  ShadowLightTable& ShadowLights() { return shadowLights_; }
  const ShadowLightTable& ShadowLights() const { return shadowLights_; }
  // Developer seams (no setting reaches them): the switches and selectors, and the materials
  // the G-buffer debug views and the material overrides draw with (null: those views are off).
  SceneFrameSwitches& Switches() { return switches_; }
  void SetDebugMaterials(ResourceHandle* debugView, ResourceHandle* overrides) {
    debugMaterial_ = debugView;
    overrideMaterial_ = overrides;
  }
  const SceneFrameSwitches& Switches() const { return switches_; }
  // The last gathering: sections counted in the frame and the gathering mode.
  uint32_t GetLastCountedSections() const { return lastCountedSections_; }
  uint32_t GetLastGatherMode() const { return lastGatherMode_; }

 private:
  // Sets or clears the in-frame mark of everything in the lists.
  void SetFrameMarks(VisibilityFrameLists& lists, bool on);

  IBatchDrawBackend& backend_;
  CRenderWorld* fixedWorld_;
  CRenderWorld* walkerWorld_ = nullptr;
  std::unique_ptr<CVisibilityWalker> walker_;
  VisibilityFrameLists mainLists_;
  uint32_t lastCountedSections_ = 0;
  uint32_t lastGatherMode_ = 0;
  ShadowLightTable shadowLights_;
  CRenderBatchQueue queue_;
  VisibilityFrameLists secondLists_;
  SceneFrameSwitches switches_;
  ResourceHandle* debugMaterial_ = nullptr;
  ResourceHandle* overrideMaterial_ = nullptr;
  CParameterBlock debugBlock_;
  std::optional<GatherViewSettings> frozenView_;
};

// The process's scene renderer (made on first use over the render world and the engine's batch
// back end; destroyed at exit). Render thread only.
CRenderScene& GetRenderScene();
// True once GetRenderScene has made it.
bool RenderSceneExists();

}  // namespace qv
