// The frame pipeline's planar sub-views: each enabled entry replaces the main view with its own
// camera over the rectangle its surfaces cover, walks the world from there into the second lists
// and draws them, once for the G-buffer (FillSubViewGBuffers) and once for the translucent lists
// (RenderPlanarSubViews). The main view is set again, exactly as it was, after any entry drew.
#include <vector>

#include "engine/render/gather/GatherBatchSink.h"
#include "engine/render/gather/OpaqueGathering.h"
#include "engine/render/gather/SceneGathering.h"
#include "engine/render/sceneframe/RenderMarker.h"
#include "engine/render/sceneframe/RenderScene.h"
#include "engine/render/subview/SavedViewRecord.h"
#include "engine/render/subview/SubViewGeometry.h"
#include "engine/render/subview/SubViewSettings.h"

namespace qv {

namespace {

constexpr uint32_t kSubViewEntries = 3;

// What every entry of one sub-view pass shares.
struct SubViewRun {
  PixelRect rect;
  ViewPair size;
  ViewPair offset;
  SavedViewRecord saved;
};

bool AnyEntryEnabled(const RenderSceneParams& scene) {
  for (const RenderSceneParams::Entry& entry : scene.subViews) {
    if (entry.enable != 0) return true;
  }
  return false;
}

// The rectangle, the fitted pairs and the saved main view; false when no entry can draw (a
// sub-view's own settings, no enabled entry, no surface seen, or no view set).
bool BeginSubViews(const SceneViewSettings& settings, const std::vector<SectionRef>& sections,
                   SubViewRun* run) {
  if (settings.subView != 0 || !AnyEntryEnabled(settings.scene)) return false;
  if (!ComputeSubViewRect(settings.view, sections.data(), static_cast<uint32_t>(sections.size()),
                          &run->rect)) {
    return false;
  }
  if (!run->saved.Capture(GetRenderStateMachine())) return false;
  FitSubViewProjection(settings.view.rect, settings.view.size, settings.view.offset, run->rect, &run->size,
                       &run->offset);
  return true;
}

// Ends the view that is set and sets the entry's; false when the machine refuses it.
bool SetSubView(const SceneViewSettings& settings, const SubViewRun& run,
                const RenderSceneParams::Entry& entry, SceneViewSettings* sub) {
  CRenderStateMachine& machine = GetRenderStateMachine();
  machine.EndView();
  const RigidTransform camera =
      SubViewCamera(entry.transform, entry.referencePoint, entry.scale, settings.view.camera);
  const CViewState& main = run.saved.view;
  if (!machine.SetView(camera, run.size, run.offset, run.rect, main.mode, main.nearZ, main.farZ))
    return false;
  BuildSubViewSettings(settings, machine.GetView(), sub);
  return true;
}

// Walks the world from the sub-view into the second lists.
GatherViewSettings GatherSubView(CRenderScene& scene, const SceneViewSettings& sub) {
  const GatherViewSettings view = MakeGatherView(sub, scene.Switches().gather);
  scene.SecondLists().Clear();
  GatherSceneObjects(view, scene.Walker(), scene.SecondLists());
  return view;
}

const OccluderPlaneSets* SecondOccluders(CRenderScene& scene) {
  return scene.Switches().gather.occluders ? &scene.SecondLists().occluders : nullptr;
}

const char* const kEntryNames[kSubViewEntries] = {"SubViews.Entry0", "SubViews.Entry1", "SubViews.Entry2"};

}  // namespace

void CRenderScene::FillSubViewGBuffers(const SceneViewSettings& settings,
                                       const std::vector<SectionRef>& sections, uint32_t passGroup) {
  SubViewRun run;
  if (!BeginSubViews(settings, sections, &run)) return;
  CRenderMarker marker("SubViews.GBuffer");
  bool ended = false;
  for (uint32_t k = 0; k < kSubViewEntries; ++k) {
    const RenderSceneParams::Entry& entry = settings.scene.subViews[k];
    if (entry.enable == 0) continue;
    CRenderMarker entryMarker(kEntryNames[k]);
    ended = true;
    SceneViewSettings sub;
    if (!SetSubView(settings, run, entry, &sub)) continue;
    const GatherViewSettings view = GatherSubView(*this, sub);
    CQueueBatchSink sink(Queue());
    if (GatherOpaqueBatches(view, SecondLists(), sink, SecondOccluders(*this))) {
      Queue().Draw(sub.view, passGroup, nullptr, nullptr);
    }
    Queue().Clear();
    SecondLists().Clear();
  }
  if (ended) run.saved.Restore(GetRenderStateMachine());
}

void CRenderScene::RenderPlanarSubViews(const SceneViewSettings& settings,
                                        const std::vector<SectionRef>& sections) {
  SubViewRun run;
  if (!BeginSubViews(settings, sections, &run)) return;
  CRenderMarker marker("SubViews.Translucent");
  bool ended = false;
  for (uint32_t k = 0; k < kSubViewEntries; ++k) {
    const RenderSceneParams::Entry& entry = settings.scene.subViews[k];
    if (entry.enable == 0) continue;
    CRenderMarker entryMarker(kEntryNames[k]);
    ended = true;
    SceneViewSettings sub;
    if (!SetSubView(settings, run, entry, &sub)) continue;
    GatherSubView(*this, sub);
    RenderTranslucentBeforeSubViews(sub, SecondOccluders(*this), SecondLists().objects);
    RenderTranslucentAfterSubViews(sub, SecondOccluders(*this), SecondLists().objects);
    SecondLists().Clear();
  }
  if (ended) run.saved.Restore(GetRenderStateMachine());
}

}  // namespace qv
